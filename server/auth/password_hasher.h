#pragma once

#include <QString>

namespace vserver {

// Salted scrypt hashes, stored as one self-describing text so that the work factor can be
// raised later without invalidating existing passwords:
//   scrypt$<log2 N>$<r>$<p>$<salt, base64>$<key, base64>
class PasswordHasher {
public:
    struct Params {
        int logN = 15; // N = 32768: about 32 MiB and tens of milliseconds per guess
        int r = 8;
        int p = 1;
    };

    // Empty when the hash could not be computed (out of memory, no randomness).
    static QString hash(const QString &password, Params params);
    static QString hash(const QString &password) { return hash(password, Params{}); }

    // Constant-time comparison; a malformed stored text never matches.
    static bool verify(const QString &password, const QString &stored);

    // Spends the same effort as verify() against a real hash, so that an unknown account
    // answers as slowly as a wrong password and cannot be told apart by timing.
    static void burnVerifyTime(const QString &password);
};

} // namespace vserver
