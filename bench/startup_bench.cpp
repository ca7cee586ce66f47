// Time from process start to the first frame of the splash screen, and resident memory at
// that frame, for the console and for a bare Qt Quick window built the same way (same binary,
// same QApplication, same flags), in the same run. Run it where there is a display:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/startup_bench [rounds]
//
// The parent starts itself as a child once per round and per kind, alternating; the child
// prints "FRAME <monotonic ns> <VmRSS kB>" when its window has shown its first frame.

#include "app/console_startup.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <ctime>
#include <vector>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

// The splash's drawing alone (its picture and the ring of dots, each painted into a texture)
// in a bare window: on a software renderer each kind of scene-graph material costs a shader
// compiled at the first frame, which a window that draws nothing never pays.
const char *splashDrawing = R"(
import QtQuick
import QtQuick.Controls
import Velora
ApplicationWindow {
    width: 1280; height: 800; visible: true; color: "#128C7E"
    Column {
        x: Math.floor((parent.width - width) / 2); y: Math.floor((parent.height - height) / 2)
        spacing: 48
        SplashArtwork { id: artwork; title: "Velora"; subtitle: "Panel de Administración" }
        DotRing { x: Math.round((artwork.width - width) / 2); width: 50; height: 50; color: "white" }
    }
})";

int runChild(int argc, char *argv[], const QByteArray &kind)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora-admin"));
    QApplication::setOrganizationName(QStringLiteral("velora"));
    ConsoleStartup startup;
    QQmlApplicationEngine engine;
    if (kind == "console") {
        if (!startup.prepare().ok())
            return 2;
        if (!startup.showWindow(engine))
            return 1;
    } else {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        if (kind == "drawing")
            engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData(kind == "drawing" ? QByteArray(splashDrawing)
                                          : QByteArray("import QtQuick\nimport QtQuick.Controls\n"
                                                       "ApplicationWindow { width: 1280; height: 800; "
                                                       "visible: true; color: \"#128C7E\" }"));
        if (engine.rootObjects().isEmpty())
            return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            QTextStream(stdout) << "FRAME " << monotonicNs() << ' ' << residentKb() << Qt::endl;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        },
        Qt::SingleShotConnection);
    return app.exec();
}

struct Sample {
    double ms;
    double rssMb;
};

bool runOnce(const QString &self, const QString &kind, const QProcessEnvironment &env, Sample *sample)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = monotonicNs();
    child.start(self, {QStringLiteral("--child"), kind});
    if (!child.waitForFinished(60000))
        return false;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("FRAME "))
            continue;
        const QList<QByteArray> parts = line.split(' ');
        sample->ms = double(parts.value(1).toLongLong() - started) / 1e6;
        sample->rssMb = double(parts.value(2).toLongLong()) / 1024.0;
        return true;
    }
    QTextStream(stderr) << kind << " child printed no frame: " << child.readAllStandardError() << Qt::endl;
    return false;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QByteArray(argv[2]));

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 9;

    // The console reads its settings as always: here a backend that is not running, since the
    // first frame needs no network; no saved session and no keychain.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("config/velora")));
    QFile ini(home.filePath(QStringLiteral("config/velora/admin.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("BackendUrl=http://127.0.0.1:9\nAnonKey=bench-key\n");
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));

    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> consoleMs, consoleMb, bareMs, bareMb, drawingMs, drawingMb;
    // One unmeasured start of each warms the page cache.
    Sample sample{};
    runOnce(self, QStringLiteral("bare"), env, &sample);
    runOnce(self, QStringLiteral("drawing"), env, &sample);
    runOnce(self, QStringLiteral("console"), env, &sample);
    for (int i = 0; i < rounds; ++i) {
        if (!runOnce(self, QStringLiteral("bare"), env, &sample))
            return 1;
        bareMs.push_back(sample.ms);
        bareMb.push_back(sample.rssMb);
        if (!runOnce(self, QStringLiteral("drawing"), env, &sample))
            return 1;
        drawingMs.push_back(sample.ms);
        drawingMb.push_back(sample.rssMb);
        if (!runOnce(self, QStringLiteral("console"), env, &sample))
            return 1;
        consoleMs.push_back(sample.ms);
        consoleMb.push_back(sample.rssMb);
    }

    // On a shared machine the fastest start shows what the program costs; the median shows
    // what a user waits on a busy one.
    const auto fastest = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    QTextStream out(stdout);
    out << "rounds: " << rounds << "\n";
    out << "                        first frame ms (median / fastest)   RSS MB (median)\n";
    out << "bare Qt Quick window    " << QString::number(median(bareMs), 'f', 1) << " / "
        << QString::number(fastest(bareMs), 'f', 1) << "                      "
        << QString::number(median(bareMb), 'f', 1) << "\n";
    out << "splash drawing alone    " << QString::number(median(drawingMs), 'f', 1) << " / "
        << QString::number(fastest(drawingMs), 'f', 1) << "                      "
        << QString::number(median(drawingMb), 'f', 1) << "\n";
    out << "console (splash)        " << QString::number(median(consoleMs), 'f', 1) << " / "
        << QString::number(fastest(consoleMs), 'f', 1) << "                      "
        << QString::number(median(consoleMb), 'f', 1) << "\n";
    out << "ratio console / bare    " << QString::number(median(consoleMs) / median(bareMs), 'f', 2) << " / "
        << QString::number(fastest(consoleMs) / fastest(bareMs), 'f', 2) << "                        "
        << QString::number(median(consoleMb) / median(bareMb), 'f', 2) << "\n";
    out << "ratio console / drawing " << QString::number(median(consoleMs) / median(drawingMs), 'f', 2)
        << " / " << QString::number(fastest(consoleMs) / fastest(drawingMs), 'f', 2)
        << "                        " << QString::number(median(consoleMb) / median(drawingMb), 'f', 2)
        << Qt::endl;
    return 0;
}
