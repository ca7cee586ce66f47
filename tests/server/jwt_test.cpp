// Token checks: a token whose signature was checked once is known by its text afterwards, and
// what is known of it must never outlast its expiry or pass under another secret.

#include "core/jwt.h"

#include <QTest>

using namespace vserver;

// Runs each token through jwt::verify twice: first as signed, to make it known, then under changed
// conditions, and it is the second answer that counts. One case varies the secret and the clock of
// the second call; the other swaps the payload under the old signature. The time is an argument of
// verify, so expiry is tested without waiting.
class JwtTest : public QObject {
    Q_OBJECT

private slots:
    void aCheckedTokenIsCheckedAgain_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<qint64>("secondsLater");
        QTest::addColumn<int>("error");
        const QByteArray own = "the server's own secret of sufficient length";
        QTest::newRow("same secret, still valid") << own << qint64(99) << int(jwt::VerifyError::None);
        // The expiry second itself is already too late: exp is now + 100, so the token passes 99
        // seconds later and is Expired at 100.
        QTest::newRow("same secret, at its expiry") << own << qint64(100) << int(jwt::VerifyError::Expired);
        QTest::newRow("another secret") << QByteArray("some other secret of sufficient length") << qint64(0)
                                        << int(jwt::VerifyError::BadSignature);
        // Both faults apply here and BadSignature has to win over Expired.
        QTest::newRow("another secret, expired") << QByteArray("some other secret of sufficient length")
                                                 << qint64(200) << int(jwt::VerifyError::BadSignature);
    }

    void aCheckedTokenIsCheckedAgain()
    {
        QFETCH(QByteArray, secret);
        QFETCH(qint64, secondsLater);
        QFETCH(int, error);
        const QByteArray own = "the server's own secret of sufficient length";
        const qint64 now = 1'800'000'000;
        const QString token = jwt::sign(
            QJsonObject{{"sub", "u-1"}, {"role", "authenticated"}, {"exp", double(now + 100)}}, own);
        // Checked once, as the first request with it does.
        QCOMPARE(int(jwt::verify(token, own, now).error), int(jwt::VerifyError::None));

        const jwt::Verified again = jwt::verify(token, secret, now + secondsLater);
        QCOMPARE(int(again.error), error);
        // An Expired result still carries its claims, so the subject is compared for both outcomes
        // with a good signature.
        if (again.error != jwt::VerifyError::BadSignature)
            QCOMPARE(again.claims.value("sub").toString(), QStringLiteral("u-1"));
    }

    void aTamperedTokenIsRefusedAfterTheGenuineOne()
    {
        const QByteArray secret = "the server's own secret of sufficient length";
        const qint64 now = 1'800'000'000;
        const QString token = jwt::sign(
            QJsonObject{{"sub", "u-1"}, {"role", "authenticated"}, {"exp", double(now + 100)}}, secret);
        QCOMPARE(int(jwt::verify(token, secret, now).error), int(jwt::VerifyError::None));
        QStringList parts = token.split(QLatin1Char('.'));
        // Header and signature stay those of the genuine token, and sub, role and exp keep their
        // values, so only the signature check can tell the two apart.
        parts[1] = QString::fromLatin1(jwt::base64UrlEncode(
            R"({"sub":"u-1","role":"authenticated","exp":1800000100,"app_metadata":{"role":"admin"}})"));
        QCOMPARE(int(jwt::verify(parts.join(QLatin1Char('.')), secret, now).error),
                 int(jwt::VerifyError::BadSignature));
    }
};

QTEST_GUILESS_MAIN(JwtTest)
#include "jwt_test.moc"
