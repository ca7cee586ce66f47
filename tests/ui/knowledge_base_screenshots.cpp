// Screenshots of the knowledge base section inside the home shell, against velora-server with the
// demo market, each at 1280 and at 700 wide: the list, a search that finds some entries and one
// that finds none, the entry dialog new (as opened, then with its checks failed) and for an edit,
// the delete question, and an empty knowledge base. Run under a real X server
// (scripts/screenshots does, with Xvfb).
// Usage: knowledge_base_screenshots OUTPUT_DIR

#include "app/my_app.h"
#include "common/section_context.h"
#include "knowledge_base/knowledge_base_screen.h"
#include "knowledge_base/knowledge_base_service.h"
#include "ui/section_screenshots.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

QObject *popup(QObject *screen, const char *name)
{
    return screen->findChild<QObject *>(QLatin1String(name));
}

bool settled(KnowledgeBaseScreenState *state)
{
    auto *service = MyApp::instance()->sections()->shared<KnowledgeBaseService>();
    return QTest::qWaitFor([&] { return !state->loading() && !service->isLoading(); }, 30000);
}

} // namespace

int main(int argc, char *argv[])
{
    return screenshots::run(argc, argv, [](const QDir &out) {
        screenshots::DemoConsole demo;
        if (!demo.start())
            return false;
        auto *service = MyApp::instance()->sections()->shared<KnowledgeBaseService>();

        bool ok = true;
        for (const int width : {1280, 700}) {
            const auto shown = SignedInConsole::showView(QSize(width, 900));
            if (!shown)
                return false;
            screenshots::Shots shots(*shown, out);
            // The screen's first load starts with its first frame: until it has come and gone,
            // the list is the one the service kept from the last visit.
            bool loadStarted = false;
            const QMetaObject::Connection watch = QObject::connect(
                service, &KnowledgeBaseService::changed, [&] { loadStarted |= service->isLoading(); });
            auto *state = shots.open<KnowledgeBaseScreenState>(1, QStringLiteral("knowledgeBaseState"));
            QObject *screen = shots.find(QStringLiteral("KnowledgeBaseScreen"));
            const bool loaded = state && screen && QTest::qWaitFor([&] { return loadStarted; }, 10000);
            QObject::disconnect(watch);
            if (!loaded || !settled(state))
                return false;
            const auto shot = [&](const QString &name) {
                ok &= shots.save(QStringLiteral("knowledge_base_%1_%2.png").arg(name).arg(width));
            };
            const auto closePopups = [&] {
                for (const char *name : {"entryDialog", "deleteDialog"})
                    QMetaObject::invokeMethod(popup(screen, name), "close");
                ok &= QTest::qWaitFor([&] {
                    return !popup(screen, "entryDialog")->property("visible").toBool() &&
                           !popup(screen, "deleteDialog")->property("visible").toBool();
                });
                ok &= settled(state);
            };

            shot(QStringLiteral("list"));

            state->setSearchText(QStringLiteral("envio"));
            shot(QStringLiteral("search"));
            state->setSearchText(QStringLiteral("no existe"));
            shot(QStringLiteral("no_results"));
            state->setSearchText(QString());

            QMetaObject::invokeMethod(screen, "openEntryDialog", Q_ARG(QVariant, QString()));
            shot(QStringLiteral("new_entry"));
            state->entryDialog()->setPriority(QStringLiteral("abc"));
            state->entryDialog()->save();
            shot(QStringLiteral("new_entry_checks"));
            closePopups();

            const QString firstId = state->shownEntries().first().id();
            QMetaObject::invokeMethod(screen, "openEntryDialog", Q_ARG(QVariant, firstId));
            shot(QStringLiteral("edit_entry"));
            closePopups();

            QMetaObject::invokeMethod(popup(screen, "deleteDialog"), "ask", Q_ARG(QVariant, firstId));
            shot(QStringLiteral("delete_question"));
            closePopups();

            if (width == 700) {
                // Last: an empty knowledge base.
                demo.server.server().context().db->exec(QStringLiteral("DELETE FROM knowledge_base_velora"));
                state->loadEntries();
                ok &= settled(state);
                shot(QStringLiteral("empty"));
            }
        }
        return ok;
    });
}
