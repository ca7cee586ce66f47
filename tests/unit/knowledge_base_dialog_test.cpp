// The entry dialog without a window: what it shows when it opens, the checks of its fields,
// and the entry it builds from what was typed.

#include "knowledge_base/knowledge_base_dialog.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

namespace {

// Priority 80 and inactive differ from what a new entry starts with (50 and active), so a dialog
// that ignored the given entry would fail. The creation time 1234 is likewise far from the time
// passed in buildsEntry().
const KnowledgeBaseEntry kEdited("k7", "envio, entrega", "En 48 horas", 80, false, std::nullopt, 1234);

} // namespace

// Every dialog here is built with a null service. That works because the slots stay with the
// fields, the static checks and entryToSave(), and the one call to save() is stopped by its
// checks. A test of a successful save needs a real service object.
class KnowledgeBaseDialogTest : public QObject {
    Q_OBJECT

private slots:
    void opensWith_data();
    void opensWith();
    void checksPriority_data();
    void checksPriority();
    void checksRequiredFields_data();
    void checksRequiredFields();
    void failedChecksSendNothing();
    void buildsEntry_data();
    void buildsEntry();
};

void KnowledgeBaseDialogTest::opensWith_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("saveLabel");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("active");

    QTest::newRow("new entry") << false << "Nueva Entrada"
                               << "Crear"
                               << ""
                               << "50"
                               << "" << true;
    // An entry without category opens with an empty field; buildsEntry() covers the way back, from
    // an empty field to no category.
    QTest::newRow("edited entry without category") << true << "Editar Entrada"
                                                   << "Guardar"
                                                   << "envio, entrega"
                                                   << "80"
                                                   << "" << false;
}

void KnowledgeBaseDialogTest::opensWith()
{
    QFETCH(bool, editing);
    QFETCH(QString, title);
    QFETCH(QString, saveLabel);
    QFETCH(QString, keywords);
    QFETCH(QString, priority);
    QFETCH(QString, category);
    QFETCH(bool, active);

    KnowledgeBaseDialogState dialog(editing ? std::optional(kEdited) : std::nullopt, nullptr);
    QCOMPARE(dialog.editing(), editing);
    QCOMPARE(dialog.title(), title);
    QCOMPARE(dialog.saveLabel(), saveLabel);
    QCOMPARE(dialog.keywords(), keywords);
    QCOMPARE(dialog.priority(), priority);
    QCOMPARE(dialog.category(), category);
    QCOMPARE(dialog.active(), active);
    // Opening runs no checks: the new entry has empty keywords, which requiredFieldError() would
    // refuse, yet no error is shown before a save is tried.
    QVERIFY(!dialog.saving());
    QVERIFY(dialog.keywordsError().isEmpty());
    QVERIFY(dialog.priorityError().isEmpty());
}

void KnowledgeBaseDialogTest::checksPriority_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<qint64>("value");

    const QString notANumber = QStringLiteral("Debe ser un número");
    // An empty field has a message of its own, while blanks alone count as a wrong number. In rows
    // with an error the value 0 is only a filler and is not compared.
    QTest::newRow("empty") << ""
                           << "Requerido" << qint64(0);
    QTest::newRow("letters") << "abc" << notANumber << qint64(0);
    QTest::newRow("blanks only") << "   " << notANumber << qint64(0);
    QTest::newRow("negative") << "-3"
                              << "" << qint64(-3);
    QTest::newRow("plus sign") << "+12"
                               << "" << qint64(12);
    QTest::newRow("blanks around") << " 7 "
                                   << "" << qint64(7);
    QTest::newRow("tab and newline around") << "\t70\n"
                                            << "" << qint64(70);
    QTest::newRow("leading zeros") << "007"
                                   << "" << qint64(7);
    // The four rows around the limits of a signed 64-bit integer must be exact, so overflow has to
    // be refused instead of wrapping or being clamped.
    QTest::newRow("largest") << "9223372036854775807"
                             << "" << std::numeric_limits<qint64>::max();
    QTest::newRow("one past the largest") << "9223372036854775808" << notANumber << qint64(0);
    // The smallest value has no positive counterpart in 64 bits: reading 9223372036854775808 first
    // and negating it afterwards would overflow.
    QTest::newRow("smallest") << "-9223372036854775808"
                              << "" << std::numeric_limits<qint64>::min();
    QTest::newRow("one past the smallest") << "-9223372036854775809" << notANumber << qint64(0);
    QTest::newRow("far past") << "99999999999999999999999" << notANumber << qint64(0);
    // The text must be a whole number in form, not just in value, so "7.0" is refused although it
    // equals 7.
    QTest::newRow("decimal point") << "7.0" << notANumber << qint64(0);
    QTest::newRow("sign alone") << "-" << notANumber << qint64(0);
    QTest::newRow("two signs") << "--3" << notANumber << qint64(0);
    QTest::newRow("blank after the sign") << "- 3" << notANumber << qint64(0);
    QTest::newRow("inner blank") << "1 000" << notANumber << qint64(0);
    QTest::newRow("grouping") << "1,000" << notANumber << qint64(0);
    QTest::newRow("hexadecimal") << "0x1F" << notANumber << qint64(0);
    QTest::newRow("exponent") << "1e3" << notANumber << qint64(0);
    // A digit of another script is refused, so a check such as QChar::isDigit(), which accepts it,
    // is not enough.
    QTest::newRow("other digits") << "٣" << notANumber << qint64(0);
}

void KnowledgeBaseDialogTest::checksPriority()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(qint64, value);

    QCOMPARE(KnowledgeBaseDialogState::priorityFieldError(text), error);
    const std::optional<qint64> read = KnowledgeBaseDialogState::readWholeNumber(text);
    // The check and the reader must agree: a number is read exactly when there is no error.
    // Otherwise a priority could pass the check and have no value to save.
    QCOMPARE(read.has_value(), error.isEmpty());
    if (read)
        QCOMPARE(*read, value);
}

void KnowledgeBaseDialogTest::checksRequiredFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << ""
                           << "Este campo es requerido";
    // The check looks at the text before trimming, so blanks pass here and end up as an empty text
    // in the built entry, as the "blanks only" row of buildsEntry_data() expects.
    QTest::newRow("blanks pass") << "   "
                                 << "";
    QTest::newRow("text") << "envio"
                          << "";
}

void KnowledgeBaseDialogTest::checksRequiredFields()
{
    QFETCH(QString, text);
    QFETCH(QString, error);

    QCOMPARE(KnowledgeBaseDialogState::requiredFieldError(text), error);
}

void KnowledgeBaseDialogTest::failedChecksSendNothing()
{
    // No service at all: a save that got past the checks would crash here.
    KnowledgeBaseDialogState dialog(std::nullopt, nullptr);
    // The spy is connected before save(), so even a brief switch to saving and back would be
    // counted.
    QSignalSpy saving(&dialog, &KnowledgeBaseDialogState::savingChanged);
    // Keywords stay empty, the answer is valid and the priority is wrong. Errors are expected on
    // the first and the last field, so save() must run all checks and not stop at the first
    // failure.
    dialog.setAnswer(QStringLiteral("Respuesta"));
    dialog.setPriority(QStringLiteral("abc"));
    dialog.save();
    QCOMPARE(dialog.keywordsError(), "Este campo es requerido");
    QCOMPARE(dialog.answerError(), "");
    QCOMPARE(dialog.priorityError(), "Debe ser un número");
    QCOMPARE(saving.count(), 0);
    // What was typed stays.
    QCOMPARE(dialog.answer(), "Respuesta");
    QCOMPARE(dialog.priority(), "abc");
}

void KnowledgeBaseDialogTest::buildsEntry_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("category");
    QTest::addColumn<KnowledgeBaseEntry>("expected");

    // Must be the same number that buildsEntry() passes to entryToSave(), as new entries are
    // expected to carry it as their creation time.
    const qint64 now = 1772738531123000;
    // Only the outer blanks go: the comma and the double blank inside the keywords stay as typed.
    // A new entry has an empty id and is active.
    QTest::newRow("new, trimmed, keywords not split")
        << false << "  envio ,entrega  delivery "
        << "\n Respuesta \n"
        << " -3 "
        << "  shipping  "
        << KnowledgeBaseEntry("", "envio ,entrega  delivery", "Respuesta", -3, true, "shipping", now);
    // Blank text is treated differently by field: keywords become an empty text, while the
    // category becomes no value at all.
    QTest::newRow("blanks only: empty keywords, no category")
        << false << "   "
        << "a"
        << "50"
        << "   " << KnowledgeBaseEntry("", "", "a", 50, true, std::nullopt, now);
    // The id k7 and the time 1234 come from the edited entry, not from the fields or from now. The
    // entry also stays inactive, because the test never touches that switch.
    QTest::newRow("edited keeps id and creation time")
        << true << "envio"
        << "b"
        << "+9"
        << "" << KnowledgeBaseEntry("k7", "envio", "b", 9, false, std::nullopt, 1234);
}

void KnowledgeBaseDialogTest::buildsEntry()
{
    QFETCH(bool, editing);
    QFETCH(QString, keywords);
    QFETCH(QString, answer);
    QFETCH(QString, priority);
    QFETCH(QString, category);
    QFETCH(KnowledgeBaseEntry, expected);

    KnowledgeBaseDialogState dialog(editing ? std::optional(kEdited) : std::nullopt, nullptr);
    dialog.setKeywords(keywords);
    dialog.setAnswer(answer);
    dialog.setPriority(priority);
    dialog.setCategory(category);
    // Builds the entry without saving it. The time is an argument, so the result is the same on
    // every run.
    const KnowledgeBaseEntry built = dialog.entryToSave(1772738531123000);
    // Compared field by field, so a failure names the value that differs.
    QCOMPARE(built.id(), expected.id());
    QCOMPARE(built.keywords(), expected.keywords());
    QCOMPARE(built.answer(), expected.answer());
    QCOMPARE(built.priority(), expected.priority());
    QCOMPARE(built.active(), expected.active());
    QCOMPARE(built.category(), expected.category());
    QCOMPARE(built.createdAtMicros(), expected.createdAtMicros());
}

QTEST_GUILESS_MAIN(KnowledgeBaseDialogTest)
#include "knowledge_base_dialog_test.moc"
