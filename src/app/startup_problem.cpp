/*
 * Builds the message boxes for start-up trouble and, for a refused configuration, runs the whole
 * stop. Both public builders go through window() for the shared layout and hand the box to the
 * caller unshown; stopForBadConfiguration() opens its box itself. A QApplication has to exist
 * first, as QMessageBox is a widget.
 */
#include "app/startup_problem.h"

#include "app/console_command_line.h"
#include "app/my_app.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace {

std::unique_ptr<QMessageBox> window(QMessageBox::Icon icon, const QString &text, const QString &details,
                                    const QString &button)
{
    auto box = std::make_unique<QMessageBox>(icon, MyApp::title(), text);
    box->setInformativeText(details);
    // A path or a command may be copied from it.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The only button added, made the default so that Enter presses it.
    box->setDefaultButton(box->addButton(button, QMessageBox::AcceptRole));
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> StartupProblem::badConfigurationWindow(const QString &reason)
{
    return window(QMessageBox::Critical,
                  QStringLiteral("La consola no puede iniciarse: su configuración no es válida."),
                  reason + QStringLiteral("\n\nCorrige el archivo y vuelve a abrir la consola."),
                  QStringLiteral("Cerrar"));
}

std::unique_ptr<QMessageBox> StartupProblem::missingAnonKeyWindow(const QString &path)
{
    auto box = window(
        QMessageBox::Warning,
        QStringLiteral("Falta AnonKey en ") + path +
            QStringLiteral(": el servidor rechazará todas las llamadas."),
        QStringLiteral(
            "Escribe el archivo con «velora-server --data DIR --write-console-config %1» o pon en AnonKey "
            "la clave anónima del proyecto, y vuelve a abrir la consola.")
            .arg(path),
        QStringLiteral("Aceptar"));
    box->setWindowModality(Qt::NonModal);
    // Qt leaves this window out when it decides whether the last one has closed.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    return box;
}

int StartupProblem::stopForBadConfiguration(const QString &reason, QTextStream &err)
{
    err << "velora-admin: " << reason << Qt::endl;
    // exec() blocks until the window is closed. Qt::endl has already flushed the reason, so a
    // terminal shows it while the box is open.
    badConfigurationWindow(reason)->exec();
    return ConsoleCommandLine::exitBadConfiguration;
}
