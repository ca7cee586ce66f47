// The saved session with a keyring that has to be made first, behind a prompt the person has not
// answered yet (a Secret Service of the test's own on a session bus of its own): the session
// goes to the owner-only file meanwhile, the log says why, and it is there for the next run
// also when the console closes before the prompt is answered.

#include "backend/session_store_keychain.h"
#include "support/fake_secret_service.h"
#include "support/log_capture.h"
#include "support/private_session_bus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray session = "{\"refresh_token\":\"r1\"}";
const QByteArray refreshed = "{\"refresh_token\":\"r2\"}";

} // namespace

class KeychainPromptTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void promptNobodyAnswers();

private:
    QString overdueLine() const
    {
        return QStringLiteral("Session keychain has not answered in 5 s (is it waiting for a prompt to be "
                              "answered?); keeping the session in %1 until it does")
            .arg(m_path);
    }

    PrivateSessionBus m_bus;
    std::unique_ptr<FakeSecretService> m_keyring;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<LogCapture> m_log;
};

void KeychainPromptTest::initTestCase()
{
    QVERIFY2(m_bus.install(), "dbus-daemon did not start");
    // One service for the whole run: libsecret follows its owner on the bus, and counts a
    // prompt whose owner went away as dismissed. (QtKeychain runs one job at a time in a
    // process: the write left waiting keeps every later job waiting too, as a prompt would.)
    m_keyring = std::make_unique<FakeSecretService>(QString::fromUtf8(m_bus.address()));
    QVERIFY(m_keyring->registered());
}

void KeychainPromptTest::cleanupTestCase()
{
    m_keyring.reset();
}

void KeychainPromptTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("velora/session.json"));
    m_log = std::make_unique<LogCapture>();
}

void KeychainPromptTest::cleanup()
{
    m_log.reset();
    m_dir.reset();
}

void KeychainPromptTest::promptNobodyAnswers()
{
    {
        KeychainSessionStore store(QStringLiteral("velora-admin-test"), QStringLiteral("sb-test"), m_path);
        QVERIFY(store.load().value().isEmpty());
        store.save(session);
        // The write waits on the keyring's prompt.
        QTRY_VERIFY(m_keyring->calls().contains(QStringLiteral("org.freedesktop.Secret.Prompt.Prompt")));
    } // the console closes before anyone answered it
    QCOMPARE(fileContent(m_path), session);
    QCOMPARE(m_log->lines(), QStringList{overdueLine()});

    // The next run finds it without the keyring's help, and carries on while the prompt waits:
    // the file follows the session, and a sign-out leaves nothing in it.
    KeychainSessionStore next(QStringLiteral("velora-admin-test"), QStringLiteral("sb-test"), m_path);
    QCOMPARE(next.load().value(), session);
    next.save(refreshed);
    QTRY_COMPARE_WITH_TIMEOUT(fileContent(m_path), refreshed, 10000);
    QCOMPARE(m_log->lines(), (QStringList{overdueLine(), overdueLine()}));
    next.clear();
    QVERIFY(!QFile::exists(m_path));
}

QTEST_GUILESS_MAIN(KeychainPromptTest)
#include "keychain_prompt_test.moc"
