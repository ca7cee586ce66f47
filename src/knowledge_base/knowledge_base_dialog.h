#pragma once

#include "knowledge_base/knowledge_base_entry.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class KnowledgeBaseService;
class SectionContext;

// The state of the entry dialog: the four fields and the switch as typed, the messages under
// the fields after a save was tried, and the saving flag. Opened for a new entry or for one
// to edit; it saves through the service its section's context shares and, on success, asks its
// view to close.
// A failed save leaves everything as typed, so it can be tried again.
class KnowledgeBaseDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by KnowledgeBaseScreenState.showAddEditDialog")
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    Q_PROPERTY(QString keywords READ keywords WRITE setKeywords NOTIFY keywordsChanged)
    Q_PROPERTY(QString answer READ answer WRITE setAnswer NOTIFY answerChanged)
    Q_PROPERTY(QString priority READ priority WRITE setPriority NOTIFY priorityChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // Empty while the field passed (or no save was tried yet).
    Q_PROPERTY(QString keywordsError READ keywordsError NOTIFY errorsChanged)
    Q_PROPERTY(QString answerError READ answerError NOTIFY errorsChanged)
    Q_PROPERTY(QString priorityError READ priorityError NOTIFY errorsChanged)

public:
    // `entry` is the one to edit, none for a new entry. Without a context nothing is saved.
    KnowledgeBaseDialogState(std::optional<KnowledgeBaseEntry> entry, SectionContext *context,
                             QObject *parent = nullptr);

    // "Este campo es requerido" for the empty text; a text of blanks passes.
    static QString requiredFieldError(const QString &text);
    // "Requerido" for the empty text, "Debe ser un número" for one that is no whole number.
    static QString priorityFieldError(const QString &text);
    // Decimal digits with an optional sign that fit 64 bits, blanks around them ignored.
    static std::optional<qint64> readWholeNumber(QStringView text);

    bool editing() const { return m_edited.has_value(); }
    QString title() const;
    QString saveLabel() const;
    const QString &keywords() const { return m_keywords; }
    const QString &answer() const { return m_answer; }
    const QString &priority() const { return m_priority; }
    const QString &category() const { return m_category; }
    bool active() const { return m_active; }
    bool saving() const { return m_saving; }
    const QString &keywordsError() const { return m_keywordsError; }
    const QString &answerError() const { return m_answerError; }
    const QString &priorityError() const { return m_priorityError; }

    void setKeywords(const QString &text);
    void setAnswer(const QString &text);
    void setPriority(const QString &text);
    void setCategory(const QString &text);
    void setActive(bool active);

    // The entry the fields describe, once they pass the checks: texts without their outer
    // blanks (the keywords are not split), no category when that leaves nothing, the edited
    // entry's id and creation time or, for a new one, no id and the given instant.
    KnowledgeBaseEntry entryToSave(qint64 nowMicros) const;

    // Runs the checks; when they pass, sends the entry and waits for the reload that follows.
    // Does nothing while a save runs.
    Q_INVOKABLE void save();

    // The view has closed the dialog: what a save in flight reports from now on shows nothing.
    void markClosed() { m_open = false; }
    bool isOpen() const { return m_open; }

    // The clock of a new entry's creation time; the system clock by default.
    void setClock(std::function<qint64()> nowMicros) { m_now = std::move(nowMicros); }

signals:
    void keywordsChanged();
    void answerChanged();
    void priorityChanged();
    void categoryChanged();
    void activeChanged();
    void savingChanged();
    void errorsChanged();
    // A save succeeded: the view closes the dialog.
    void closeRequested();

private:
    bool validate();
    void setSaving(bool saving);

    std::optional<KnowledgeBaseEntry> m_edited;
    SectionContext *m_context;
    std::function<qint64()> m_now;
    QString m_keywords;
    QString m_answer;
    QString m_priority;
    QString m_category;
    bool m_active = true;
    bool m_saving = false;
    bool m_open = true;
    QString m_keywordsError;
    QString m_answerError;
    QString m_priorityError;
};
