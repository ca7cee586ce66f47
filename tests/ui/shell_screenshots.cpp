// Drives the console as a user would and saves a PNG of each screen of the shell. Run by
// scripts/screenshots under Xvfb against a seeded velora-server; the console reads its settings
// from $XDG_CONFIG_HOME/velora/admin.ini as always.
//
//   shell_screenshots --out DIR --email E --password P

#include "app/console_startup.h"
#include "app/diagnostic_log.h"
#include "app/my_app.h"
#include "app/snack_queue.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

class Driver {
public:
    Driver(QQuickWindow *window, QString out)
        : m_window(window)
        , m_out(std::move(out))
    {
    }

    bool ok() const { return m_ok; }

    // By object name among the window's objects and every visual item (screens made by the
    // stack and Repeater delegates have only a visual parent).
    QQuickItem *find(const QString &name) const
    {
        if (auto *item = m_window->findChild<QQuickItem *>(name))
            return item;
        return findIn(m_window->contentItem(), name);
    }

    static QQuickItem *findIn(QQuickItem *root, const QString &name)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }

    static void dump(QQuickItem *item, int depth)
    {
        if (depth > 12)
            return;
        QTextStream(stderr) << QString(depth * 2, QLatin1Char(' ')) << item->metaObject()->className() << ' '
                            << item->objectName() << Qt::endl;
        for (QQuickItem *child : item->childItems())
            dump(child, depth + 1);
    }

    QString currentScreen() const
    {
        auto *stack = find(QStringLiteral("screens"));
        auto *item = stack ? stack->property("currentItem").value<QObject *>() : nullptr;
        return item ? item->objectName() : QString();
    }

    bool waitFor(const std::function<bool()> &condition, int ms, const char *what)
    {
        if (QTest::qWaitFor(condition, ms))
            return true;
        QTextStream(stderr) << "shell_screenshots: gave up waiting for " << what << Qt::endl;
        m_ok = false;
        return false;
    }

    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        if (!item) {
            QTextStream(stderr) << "shell_screenshots: no item " << name << " among:" << Qt::endl;
            dump(m_window->contentItem(), 1);
            m_ok = false;
            return;
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }

    void type(const QString &field, const QString &text)
    {
        if (QQuickItem *item = find(field))
            item->setProperty("text", text);
    }

    void resize(int width, int height)
    {
        m_window->resize(width, height);
        waitFor([&] { return m_window->width() == width; }, 3000, "the window to resize");
        QTest::qWait(600);
    }

    void shoot(const QString &name)
    {
        QTest::qWait(250);
        const QImage image = m_window->grabWindow();
        const QString path = QDir(m_out).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            QTextStream(stderr) << "shell_screenshots: cannot write " << path << Qt::endl;
            m_ok = false;
            return;
        }
        QTextStream(stdout) << path << Qt::endl;
    }

private:
    QQuickWindow *m_window;
    QString m_out;
    bool m_ok = true;
};

} // namespace

int main(int argc, char *argv[])
{
    DiagnosticLog::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora-admin"));
    QApplication::setOrganizationName(QStringLiteral("velora"));

    QCommandLineParser parser;
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Folder of the PNGs."),
                                    QStringLiteral("dir"));
    const QCommandLineOption emailOpt(QStringLiteral("email"), QStringLiteral("Account to sign in with."),
                                      QStringLiteral("email"));
    const QCommandLineOption passwordOpt(QStringLiteral("password"), QStringLiteral("Its password."),
                                         QStringLiteral("password"));
    parser.addOptions({outOpt, emailOpt, passwordOpt});
    parser.process(app);
    const QString out = parser.value(outOpt);
    QDir().mkpath(out);

    ConsoleStartup startup;
    const Result<void> prepared = startup.prepare();
    if (!prepared.ok()) {
        QTextStream(stderr) << "shell_screenshots: " << prepared.error() << Qt::endl;
        return 2;
    }
    QQmlApplicationEngine engine;
    if (!startup.showWindow(engine))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    Driver driver(window, out);

    QTest::qWait(1200);
    driver.shoot(QStringLiteral("splash"));

    driver.waitFor([&] { return driver.currentScreen() == QLatin1String("loginScreen"); }, 8000,
                   "the login screen");
    QTest::qWait(400);
    driver.shoot(QStringLiteral("login_empty"));

    driver.click(QStringLiteral("loginButton"));
    driver.shoot(QStringLiteral("login_required"));

    driver.type(QStringLiteral("emailField"), QStringLiteral("correo-invalido"));
    driver.type(QStringLiteral("passwordField"), QStringLiteral("12345"));
    driver.click(QStringLiteral("loginButton"));
    driver.shoot(QStringLiteral("login_invalid"));

    SnackQueue *snacks = startup.app()->snacks();
    driver.type(QStringLiteral("emailField"), parser.value(emailOpt));
    driver.type(QStringLiteral("passwordField"), QStringLiteral("clave-equivocada"));
    driver.click(QStringLiteral("loginButton"));
    driver.shoot(QStringLiteral("login_loading"));
    driver.waitFor([&] { return snacks->showing(); }, 15000, "the failure message");
    QTest::qWait(300);
    driver.shoot(QStringLiteral("login_failed"));

    driver.type(QStringLiteral("passwordField"), parser.value(passwordOpt));
    driver.click(QStringLiteral("loginButton"));
    driver.waitFor([&] { return driver.currentScreen() == QLatin1String("homeScreen"); }, 15000,
                   "the home shell");
    snacks->dismiss();
    QTest::qWait(800);
    driver.shoot(QStringLiteral("home_1280"));

    driver.click(QStringLiteral("logoutButton"));
    QTest::qWait(500);
    driver.shoot(QStringLiteral("home_logout_dialog"));
    QTest::keyClick(window, Qt::Key_Escape);

    driver.resize(700, 800);
    driver.shoot(QStringLiteral("home_700"));

    return driver.ok() ? 0 : 1;
}
