#include "backend/session_store_file.h"
#include "backend/session_store_keychain.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

} // namespace

// Where the saved session lives: an owner-only file, and the keychain that falls back to it.
class SessionStoreTest : public QObject {
    Q_OBJECT

private slots:
    void fileIsOwnerOnlyFromTheStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("velora/session.json");
        const mode_t previous = ::umask(0); // the most permissive umask a user can have
        FileSessionStore store(path);
        const Result<void> written = store.write("{\"refresh_token\":\"r1\"}");
        ::umask(previous);
        QVERIFY2(written.ok(), qPrintable(written.error()));

        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(dir.filePath("velora")), mode_t(0700));
        QCOMPARE(store.load().value(), QByteArray("{\"refresh_token\":\"r1\"}"));
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
    }

    void rewritingAWideOpenFileTightensIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ::chmod(QFile::encodeName(path).constData(), 0644);

        FileSessionStore store(path);
        store.save("new");
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(store.load().value(), QByteArray("new"));
    }

    void missingFileIsNoSessionAndClearRemovesIt()
    {
        QTemporaryDir dir;
        FileSessionStore store(dir.filePath("none.json"));
        QVERIFY(store.load().ok());
        QVERIFY(store.load().value().isEmpty());
        store.save("x");
        store.clear();
        QVERIFY(!QFileInfo::exists(dir.filePath("none.json")));
        QVERIFY(store.load().value().isEmpty());
    }

    void unreadableFileIsAFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        FileSessionStore store(path);
        store.save("x");
        // What holds for every user, root included: the session is saved for its owner alone.
        QCOMPARE(modeOf(path), mode_t(0600));
        ::chmod(QFile::encodeName(path).constData(), 0);
        QCOMPARE(modeOf(path), mode_t(0));
        // Root reads every file, so only another user can see the refusal.
        if (::geteuid() != 0)
            QVERIFY(!store.load().ok());
    }

    void keychainFallsBackToTheFileWhereNoKeychainAnswers()
    {
        // No session bus: the state of a headless machine.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velora-test-bus");
        QTemporaryDir dir;
        const QString path = dir.filePath("velora/sb-test-auth-token.json");
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Session keychain unavailable"));
        {
            KeychainSessionStore store("velora-admin-test", "sb-test-auth-token", path);
            QVERIFY(store.load().value().isEmpty());
            store.save("{\"refresh_token\":\"r1\"}");
        } // the destructor lets the queued write finish
        QCOMPARE(modeOf(path), mode_t(0600));

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Session keychain unavailable"));
        {
            KeychainSessionStore store("velora-admin-test", "sb-test-auth-token", path);
            QCOMPARE(store.load().value(), QByteArray("{\"refresh_token\":\"r1\"}"));
            store.save("second");
            store.clear(); // queued after the save: the end state is "no session"
        }
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_GUILESS_MAIN(SessionStoreTest)
#include "session_store_test.moc"
