// Another program on the server's SQLite file, as a backup or the sqlite3 shell is: it opens the
// file for reading and writing, runs one query (by default a look at the schema), prints the first
// value of its first row, and closes the file again.

#include <cstdio>
#include <sqlite3.h>

namespace {

int printFirstValue(void *, int columns, char **values, char **)
{
    if (columns > 0)
        std::printf("%s\n", values[0] ? values[0] : "");
    return 1; // the first row is enough
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 1;
    }
    const char *query = argc == 3 ? argv[2] : "SELECT count(*) FROM sqlite_master";
    const int read = sqlite3_exec(db, query, printFirstValue, nullptr, nullptr);
    const bool closed = sqlite3_close(db) == SQLITE_OK;
    return closed && (read == SQLITE_OK || read == SQLITE_ABORT) ? 0 : 1;
}
