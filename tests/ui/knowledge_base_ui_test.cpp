// The knowledge base section in a window against velora-server: the cards and their labels,
// filtering as the user types and the two empty views, the entry dialog (new and edit, its
// checks, "Cancelar"), the delete question, the switch, and the controls reached by keyboard.

#include "app/console_startup.h"
#include "common/palette.h"
#include "common/section_context.h"
#include "knowledge_base/knowledge_base_service.h"
#include "support/console_fixture.h"
#include "ui/accessibility_audit.h"
#include "ui/qml_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>

// Each test gets a server-backed console of its own, puts any rows it needs in the table, shows
// the screen, then acts on it with simulated clicks and key events. What the user would see is
// read back from item properties through find and findAll, which leave out hidden items and cards
// the list no longer shows. Loads, saves and popup transitions finish later, so a test first waits
// with a QTRY macro for a visible sign of the change and only then makes plain comparisons. The
// tests that delete or switch an entry also read the stored rows, so a change on screen alone does
// not pass.
Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

// The service's own constant, so the seeded rows and the rows read back belong to the table the
// service names.
const QString kTable = KnowledgeBaseService::table;

// The category is a QJsonValue so that a test can pass QJsonValue(), which is JSON null, for an
// entry without one. Every row gets the same creation time, so that field cannot decide the order
// of two rows; the tests with two entries give them different priorities and expect the higher one
// first.
QJsonObject entryRow(const QString &id, const QString &keywords, const QString &answer, qint64 priority,
                     bool active, const QJsonValue &category)
{
    return QJsonObject{{"id", id},
                       {"keywords", keywords},
                       {"answer", answer},
                       {"priority", priority},
                       {"active", active},
                       {"category", category},
                       {"created_at", "2026-01-10T08:00:00+00:00"}};
}

} // namespace

class KnowledgeBaseUiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cardsShowTheirLabels();
    void markupShowsAsWritten();
    void searchFiltersAsTyped();
    void emptyBaseThenFirstEntry();
    void editThenCancelReloads();
    void deleteAsksFirst();
    void switchOffShowsInactive();
    void keyboardReachesEveryControl();

private:
    bool showScreen(int width = 1280, int height = 800);
    // The cards the list shows now; a card it no longer shows may wait in its pool for reuse.
    QSet<QQuickItem *> liveCards() const
    {
        // Asks the list for the item at each model index instead of walking its children, because
        // a pooled card is still a child but belongs to no index. With no view or no visible list
        // the set is simply empty or unused.
        QSet<QQuickItem *> cards;
        for (QQuickItem *list :
             qmlwindow::itemsNamed(m_view ? m_view->contentItem() : nullptr, "entriesList")) {
            for (int i = 0; i < list->property("count").toInt(); ++i) {
                QQuickItem *card = nullptr;
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card),
                                          Q_ARG(int, i));
                // itemAtIndex gives null for an index whose card has not been created, such as one
                // far below the visible part.
                if (card)
                    cards.insert(card);
            }
        }
        return cards;
    }
    static QQuickItem *cardOf(QQuickItem *item)
    {
        // Climbs from the item itself to the nearest card, or returns null for an item outside any
        // card, such as a dialog's button. The class of a QML type may carry a generated suffix
        // after an underscore, so both the bare name and that prefix are accepted; keeping the
        // underscore in the prefix stops a type whose longer name merely begins the same way from
        // matching.
        for (; item; item = item->parentItem()) {
            if (qstrcmp(item->metaObject()->className(), "KnowledgeBaseCard") == 0 ||
                QByteArray(item->metaObject()->className()).startsWith("KnowledgeBaseCard_"))
                return item;
        }
        return nullptr;
    }
    // Visible items of that name, top to bottom (dialogs live in the window's overlay).
    QList<QQuickItem *> findAll(const QString &name) const
    {
        QList<QQuickItem *> found = qmlwindow::itemsNamed(m_view ? m_view->contentItem() : nullptr, name);
        const QSet<QQuickItem *> cards = liveCards();
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](QQuickItem *i) {
                                       // An item outside any card only has to be visible; one
                                       // inside a card must also belong to a card the list holds
                                       // now. Without the second test, a label in a reused card
                                       // could be counted twice or show an old entry.
                                       QQuickItem *card = cardOf(i);
                                       return !i->isVisible() || (card && !cards.contains(card));
                                   }),
                    found.end());
        // The tests rely on this order: at(0) and first() mean the topmost card, last() the
        // lowest.
        qmlwindow::sortTopToBottom(found);
        return found;
    }
    QQuickItem *find(const QString &name) const
    {
        // Gives the topmost match, or null when nothing of that name is shown. Callers that read a
        // property straight away must first have waited for the item to appear.
        const QList<QQuickItem *> found = findAll(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList texts(const QString &name) const
    {
        QStringList list;
        for (QQuickItem *item : findAll(name))
            list.append(item->property("text").toString());
        return list;
    }
    // A popup is a QObject but not an item, so it is looked up in the object tree by its object
    // name and not among the visual items.
    QObject *popup(const QString &name) const { return m_view->rootObject()->findChild<QObject *>(name); }
    // Open once its entrance has run; closed once it has left the screen, dimmer and all.
    bool popupOpen(const QString &name) const
    {
        return popup(name) && popup(name)->property("opened").toBool();
    }
    bool popupGone(const QString &name) const
    {
        // Not the opposite of popupOpen: while the popup is entering or leaving, both are false. A
        // popup that cannot be found also gives false, so a wrong name cannot pass as a closed
        // dialog.
        return popup(name) && !popup(name)->property("visible").toBool();
    }
    void type(const QString &field, const QString &text)
    {
        // Text goes in at the cursor and nothing is cleared first, so a second call adds to what
        // the field holds. A failed check here returns from this helper only, and the calling test
        // carries on.
        QQuickItem *input = qmlwindow::itemsNamed(find(field), "input").value(0);
        QVERIFY(input);
        input->forceActiveFocus();
        // One key press per character, as a person types (QTest offers keyClicks for widgets only).
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_view.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QString fieldText(const QString &field) const { return find(field)->property("text").toString(); }
    QString errorOf(const QString &field) const { return find(field)->property("errorText").toString(); }
    QString focusedName() const { return AccessibilityAudit::focusedName(m_view.get()); }
    KnowledgeBaseService *service() const
    {
        return m_console->app()->sections()->shared<KnowledgeBaseService>();
    }
    bool listShown() const { return find("entriesList") != nullptr; }

    // The view is built on the console's context, so the console must outlive it. Members are
    // destroyed in reverse order, which keeps that true even without cleanup().
    std::unique_ptr<ConsoleFixture> m_console;
    std::unique_ptr<QQuickView> m_view;
};

void KnowledgeBaseUiTest::initTestCase()
{
    ConsoleStartup::prepareToolkit();
}

void KnowledgeBaseUiTest::init()
{
    // A new console for every test, so rows and snack messages from one cannot reach the counts
    // and comparisons of the next.
    m_console = std::make_unique<ConsoleFixture>();
    QVERIFY(m_console->start());
}

void KnowledgeBaseUiTest::cleanup()
{
    // The view goes first, while the context and service its bindings use still exist.
    m_view.reset();
    m_console.reset();
}

bool KnowledgeBaseUiTest::showScreen(int width, int height)
{
    // Replaces any earlier view. Tests insert their rows before calling this, so that the screen's
    // first load finds them.
    m_view = qmlwindow::showSectionFile(QStringLiteral("knowledge_base/KnowledgeBaseScreen.qml"),
                                        m_console->context(), width, height);
    return m_view != nullptr;
}

void KnowledgeBaseUiTest::cardsShowTheirLabels()
{
    // 25 characters repeated 40 times make 1000, too many for three lines at the default width.
    const QString longAnswer = QStringLiteral("Enviamos a todo el país. ").repeated(40);
    QVERIFY(
        m_console->insert(kTable, {entryRow("a", "envio, entrega", longAnswer, 90, true, "shipping"),
                                   entryRow("b", "pago", "Tarjeta o efectivo", 40, false, QJsonValue())}));
    QVERIFY(showScreen());
    QTRY_COMPARE(texts("keywordsText").size(), 2);

    QCOMPARE(texts("keywordsText"), (QStringList{"Keywords: envio, entrega", "Keywords: pago"}));
    QCOMPARE(texts("stateLabel"), (QStringList{"ACTIVO", "INACTIVO"}));
    QCOMPARE(findAll("stateLabel").at(0)->property("color").value<QColor>(), Palette::green());
    QCOMPARE(findAll("stateLabel").at(1)->property("color").value<QColor>(), Palette::grey());
    QCOMPARE(texts("priorityLabel"), (QStringList{"Prioridad: 90", "Prioridad: 40"}));
    // Only the entry with a category has its label.
    QCOMPARE(texts("categoryLabel"), QStringList{"shipping"});
    QCOMPARE(findAll("activeSwitch").at(1)->property("checked").toBool(), false);
    // The answer stops at three lines.
    QQuickItem *answer = findAll("answerText").first();
    QCOMPARE(answer->property("lineCount").toInt(), 3);
    // A line count of three would also fit an answer that just fills three lines; this shows that
    // text was really cut.
    QVERIFY(answer->property("truncated").toBool());
    QCOMPARE(findAll("answerText").at(1)->property("text").toString(), "Tarjeta o efectivo");
    QVERIFY_READABLE(m_view.get());
}

void KnowledgeBaseUiTest::markupShowsAsWritten()
{
    // Text left on automatic format would take these tags for rich text. Its text property would
    // still return the source string, so the comparisons below are not enough and each label is
    // also checked with notLiteral, which returns the reason when it fails.
    const QString markup = QStringLiteral(R"(<b>x</b><img src="none.png"><a href="x">y</a>)");
    QVERIFY(m_console->insert(kTable, {entryRow("a", markup, markup, 90, true, markup)}));
    QVERIFY(showScreen());
    QTRY_COMPARE(texts("answerText"), QStringList{markup});
    QCOMPARE(texts("keywordsText"), QStringList{"Keywords: " + markup});
    QCOMPARE(texts("categoryLabel"), QStringList{markup});
    for (const char *name : {"answerText", "keywordsText", "categoryLabel"}) {
        const QString why = qmlwindow::notLiteral(find(QLatin1String(name)));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
}

void KnowledgeBaseUiTest::searchFiltersAsTyped()
{
    // The first entry has the category "pagos" while the second has the keyword "pago", which does
    // not contain "pagos". The last search can therefore find something only if categories are
    // searched.
    QVERIFY(m_console->insert(kTable, {entryRow("a", "envio, entrega", "En 48 horas", 90, true, "pagos"),
                                       entryRow("b", "pago", "Tarjeta o efectivo", 40, true, QJsonValue())}));
    QVERIFY(showScreen(700, 800));
    QTRY_COMPARE(texts("keywordsText").size(), 2);

    type("searchField", "EN");
    // Capitals match lower case: "EN" is found in "envio, entrega", and in neither text of the
    // other entry.
    QTRY_COMPARE(texts("keywordsText"), (QStringList{"Keywords: envio, entrega"}));
    type("searchField", "vío");
    // The field now holds "ENvío". Its accented í does not match the plain i of "envio", so
    // nothing is left to show.
    QTRY_VERIFY(find("emptyText"));
    QCOMPARE(find("emptyText")->property("text").toString(), "No se encontraron resultados");
    QVERIFY_READABLE(m_view.get());
    QVERIFY(!listShown());

    // Deleting every character brings every entry back, in the service's order.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(m_view.get(), Qt::Key_Backspace);
    // Five backspaces for the five characters of "ENvío"; changing the typed text means changing
    // that count.
    QCOMPARE(fieldText("searchField"), "");
    QTRY_COMPARE(texts("keywordsText"), (QStringList{"Keywords: envio, entrega", "Keywords: pago"}));

    // The category alone is not searched.
    type("searchField", "pagos");
    QTRY_VERIFY(find("emptyText"));
}

void KnowledgeBaseUiTest::emptyBaseThenFirstEntry()
{
    QVERIFY(showScreen());
    // Waits for the load to end as well, so that the empty view is the answer to a finished load.
    QTRY_VERIFY(find("emptyText") && !service()->isLoading());
    QCOMPARE(find("emptyText")->property("text").toString(), "No hay entradas");
    QVERIFY_READABLE(m_view.get());

    QVERIFY_CLICK(find("addButton"));
    QTRY_VERIFY(popupOpen("entryDialog"));
    QCOMPARE(find("dialogTitle")->property("text").toString(), "Nueva Entrada");
    QCOMPARE(fieldText("priorityField"), "50");
    QCOMPARE(fieldText("keywordsField"), "");
    QVERIFY(findAll("activeSwitch").last()->property("checked").toBool());
    QCOMPARE(find("saveButton")->property("text").toString(), "Crear");

    // Checked only when saving: the two required fields, and a priority that is no number.
    QQuickItem *priority = qmlwindow::itemsNamed(find("priorityField"), "input").value(0);
    QVERIFY(priority);
    // The field opens with "50" and type() only adds, so without clearing it the text would mix
    // digits and letters.
    priority->setProperty("text", QString());
    type("priorityField", "abc");
    QCOMPARE(errorOf("priorityField"), "");
    QVERIFY_CLICK(find("saveButton"));
    QCOMPARE(errorOf("keywordsField"), "Este campo es requerido");
    QCOMPARE(errorOf("answerField"), "Este campo es requerido");
    QCOMPARE(errorOf("priorityField"), "Debe ser un número");
    QVERIFY_READABLE(m_view.get());
    // A refused save leaves the dialog open, with what was typed, for correction.
    QVERIFY(popupOpen("entryDialog"));

    type("keywordsField", "envio, entrega");
    type("answerField", "Llega en 48 horas");
    priority->setProperty("text", QString());
    // The spaces here and around the category are deliberate: the card must show "Prioridad: 70"
    // and "shipping" without them.
    type("priorityField", " 70 ");
    type("categoryField", "  shipping ");
    QVERIFY_CLICK(find("saveButton"));
    QTRY_VERIFY(popupGone("entryDialog"));
    QVERIFY(m_console->snacks->waitFor(1));
    QCOMPARE(m_console->snacks->texts(), QStringList{"Entrada creada"});
    // The first entry shows as soon as the reload ends.
    QTRY_COMPARE(texts("keywordsText"), QStringList{"Keywords: envio, entrega"});
    QCOMPARE(texts("priorityLabel"), QStringList{"Prioridad: 70"});
    QCOMPARE(texts("categoryLabel"), QStringList{"shipping"});
}

void KnowledgeBaseUiTest::editThenCancelReloads()
{
    QVERIFY(m_console->insert(kTable, {entryRow("a", "envio", "En 48 horas", 80, true, QJsonValue())}));
    QVERIFY(showScreen());
    QTRY_COMPARE(texts("keywordsText").size(), 1);
    // The first load has to be over before the spy is attached further down, or its notifications
    // would be counted as the reload's.
    QTRY_VERIFY(!service()->isLoading());

    QVERIFY_CLICK(find("editButton"));
    QTRY_VERIFY(popupOpen("entryDialog"));
    QCOMPARE(find("dialogTitle")->property("text").toString(), "Editar Entrada");
    QCOMPARE(fieldText("keywordsField"), "envio");
    QCOMPARE(fieldText("answerField"), "En 48 horas");
    QCOMPARE(fieldText("priorityField"), "80");
    // A null category appears as an empty field, not as some word for null.
    QCOMPARE(fieldText("categoryField"), "");
    QCOMPARE(find("saveButton")->property("text").toString(), "Guardar");

    // Counts the notifications from here on. Waiting for two of them before looking at isLoading
    // matters, since that flag is also false before the reload has begun and would pass at once.
    QSignalSpy notified(service(), &KnowledgeBaseService::changed);
    type("keywordsField", " cambiado");
    QVERIFY_CLICK(find("cancelButton"));
    QTRY_VERIFY(popupGone("entryDialog"));
    // Closing without saving still reloads; nothing was written.
    QTRY_VERIFY(notified.count() >= 2);
    QTRY_VERIFY(!service()->isLoading());
    QCOMPARE(texts("keywordsText"), QStringList{"Keywords: envio"});
    QVERIFY(m_console->snacks->texts().isEmpty());

    // Escape closes it too.
    QVERIFY_CLICK(find("editButton"));
    QTRY_VERIFY(popupOpen("entryDialog"));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(popupGone("entryDialog"));
}

void KnowledgeBaseUiTest::deleteAsksFirst()
{
    QVERIFY(m_console->insert(kTable, {entryRow("a", "envio", "En 48 horas", 80, true, QJsonValue()),
                                       entryRow("b", "pago", "Tarjeta", 10, true, QJsonValue())}));
    QVERIFY(showScreen());
    QTRY_COMPARE(texts("keywordsText").size(), 2);

    // "Cancelar" on the first card, then "Eliminar" on the second: only the second goes.
    QVERIFY_CLICK(findAll("deleteButton").first());
    // One dialog serves both cards, so cancelling on the first and confirming on the second also
    // shows that the earlier entry is not remembered.
    QTRY_VERIFY(popupOpen("deleteDialog"));
    QCOMPARE(find("confirmDeleteButton")->property("text").toString(), "Eliminar");
    QVERIFY_READABLE(m_view.get());
    QVERIFY_CLICK(find("cancelDeleteButton"));
    QTRY_VERIFY(popupGone("deleteDialog"));

    QVERIFY_CLICK(findAll("deleteButton").last());
    QTRY_VERIFY(popupOpen("deleteDialog"));
    QVERIFY_CLICK(find("confirmDeleteButton"));
    QVERIFY(m_console->snacks->waitFor(1));
    QCOMPARE(m_console->snacks->texts(), QStringList{"Entrada eliminada"});
    QCOMPARE(m_console->snacks->messages().first().background, Palette::green());
    QTRY_COMPARE(texts("keywordsText"), QStringList{"Keywords: envio"});
    QTRY_VERIFY(!service()->isLoading());
    QCOMPARE(m_console->rows(kTable).size(), 1);
    QCOMPARE(m_console->rows(kTable).first().value("id").toString(), "a");
    // Repeated once the reload is over, to catch a second message arriving after the first.
    QCOMPARE(m_console->snacks->texts().size(), 1);
}

void KnowledgeBaseUiTest::switchOffShowsInactive()
{
    QVERIFY(m_console->insert(kTable, {entryRow("a", "envio", "En 48 horas", 80, true, QJsonValue())}));
    QVERIFY(showScreen());
    QTRY_COMPARE(texts("stateLabel"), QStringList{"ACTIVO"});

    QVERIFY_CLICK(find("activeSwitch"));
    QTRY_COMPARE(texts("stateLabel"), QStringList{"INACTIVO"});
    QCOMPARE(find("stateLabel")->property("color").value<QColor>(), Palette::grey());
    // Looks the switch up again at each try, so the check still holds if the reload gives the
    // entry another card.
    QTRY_VERIFY(!find("activeSwitch")->property("checked").toBool());
    QCOMPARE(m_console->rows(kTable).first().value("active").toBool(), false);
}

void KnowledgeBaseUiTest::keyboardReachesEveryControl()
{
    QVERIFY(m_console->insert(kTable, {entryRow("a", "envio", "En 48 horas", 80, true, QJsonValue())}));
    QVERIFY(showScreen());
    QTRY_COMPARE(texts("keywordsText").size(), 1);
    QTRY_VERIFY(!service()->isLoading());

    // Six Tab presses for six stops: the search field, the add button, the card and its three
    // controls. A new control on the screen changes both the count and the list.
    QStringList reached;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        reached << focusedName();
    }
    // The list hands its focus to the card in view, which reads out its keywords.
    QCOMPARE(reached, (QStringList{"Buscar en Knowledge Base...", "Nueva Entrada", "Keywords: envio",
                                   "Activo", "Editar", "Eliminar"}));

    // Enter on "Editar" opens the dialog with the keywords field focused; Escape closes it.
    QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    // The last Tab stopped on "Eliminar", so one step back is "Editar".
    QCOMPARE(focusedName(), "Editar");
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY(popupOpen("entryDialog"));
    QTRY_COMPARE(focusedName(), "Keywords (separados por comas)");
    // Seven presses for six other stops and the return to the keywords field, which shows that
    // focus goes round inside the dialog and does not escape to the screen behind.
    QStringList dialogOrder;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        dialogOrder << focusedName();
    }
    QCOMPARE(dialogOrder, (QStringList{"Respuesta", "Prioridad", "Categoría (opcional)", "Activo", "Cancelar",
                                       "Guardar", "Keywords (separados por comas)"}));
    // Enter flips the switch, as a click does.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
    // Four steps on from the keywords field: answer, priority, category, switch.
    QCOMPARE(focusedName(), "Activo");
    // Taken from the focus and not by name, because the card behind the dialog has an
    // "activeSwitch" too.
    QQuickItem *active = m_view->activeFocusItem();
    const bool wasActive = active->property("checked").toBool();
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QCOMPARE(active->property("checked").toBool(), !wasActive);
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(popupGone("entryDialog"));
}

// The class with Q_OBJECT is declared in this source file, so its generated moc code is included
// after it.
QTEST_MAIN(KnowledgeBaseUiTest)
#include "knowledge_base_ui_test.moc"
