/*
 * Holds the entry dialog's fields as typed and turns them into an entry when saved. The
 * constructor fills the fields from the edited entry, or leaves the defaults for a new one, and
 * the setters signal real changes only. A save checks the texts, builds the entry, and adds or
 * updates it through the shared service. The outcome comes back to a callback that reports it and
 * ends the saving state, unless the dialog has been closed meanwhile.
 */
#include "knowledge_base/knowledge_base_dialog.h"

#include "common/iso_date_time.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "knowledge_base/knowledge_base_service.h"

#include <limits>

KnowledgeBaseDialogState::KnowledgeBaseDialogState(std::optional<KnowledgeBaseEntry> entry,
                                                   SectionContext *context, QObject *parent)
    : QObject(parent)
    , m_edited(std::move(entry))
    , m_context(context)
    , m_now(&IsoDateTime::nowMicros)
    , m_priority(QString::number(KnowledgeBaseEntry::defaultPriority))
{
    if (m_edited) {
        m_keywords = m_edited->keywords();
        m_answer = m_edited->answer();
        m_priority = m_edited->priorityText();
        m_category = m_edited->categoryText();
        m_active = m_edited->active();
    }
}

QString KnowledgeBaseDialogState::requiredFieldError(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("Este campo es requerido") : QString();
}

QString KnowledgeBaseDialogState::priorityFieldError(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Requerido");
    // A text of blanks gets this message and not "Requerido", because only the reader trims.
    if (!readWholeNumber(text))
        return QStringLiteral("Debe ser un número");
    return QString();
}

std::optional<qint64> KnowledgeBaseDialogState::readWholeNumber(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    // One sign at most is taken off; in "+-5" the second fails the digit check below.
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Counted on the negative side, which reaches one further than the positive.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. Division rounds towards
        // zero, which gives the exact bound: at -922337203685477580 a further 8 still fits and
        // reaches the lowest value, while a 9 is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 is refused without a
    // minus sign and accepted with one.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

QString KnowledgeBaseDialogState::title() const
{
    return editing() ? QStringLiteral("Editar Entrada") : QStringLiteral("Nueva Entrada");
}

QString KnowledgeBaseDialogState::saveLabel() const
{
    return editing() ? QStringLiteral("Guardar") : QStringLiteral("Crear");
}

void KnowledgeBaseDialogState::setKeywords(const QString &text)
{
    if (text == m_keywords)
        return;
    m_keywords = text;
    emit keywordsChanged();
}

void KnowledgeBaseDialogState::setAnswer(const QString &text)
{
    if (text == m_answer)
        return;
    m_answer = text;
    emit answerChanged();
}

void KnowledgeBaseDialogState::setPriority(const QString &text)
{
    if (text == m_priority)
        return;
    m_priority = text;
    emit priorityChanged();
}

void KnowledgeBaseDialogState::setCategory(const QString &text)
{
    if (text == m_category)
        return;
    m_category = text;
    emit categoryChanged();
}

void KnowledgeBaseDialogState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}

KnowledgeBaseEntry KnowledgeBaseDialogState::entryToSave(qint64 nowMicros) const
{
    const QString category = m_category.trimmed();
    // The default priority stands in only when the text is no whole number, which validate has
    // ruled out before a save gets here.
    return KnowledgeBaseEntry(m_edited ? m_edited->id() : QString(), m_keywords.trimmed(), m_answer.trimmed(),
                              readWholeNumber(m_priority).value_or(KnowledgeBaseEntry::defaultPriority),
                              m_active, category.isEmpty() ? std::nullopt : std::optional<QString>(category),
                              m_edited ? m_edited->createdAtMicros() : nowMicros);
}

bool KnowledgeBaseDialogState::validate()
{
    // All three checks run before the signal, so every faulty field shows its message at once and
    // messages from an earlier try are cleared.
    m_keywordsError = requiredFieldError(m_keywords);
    m_answerError = requiredFieldError(m_answer);
    m_priorityError = priorityFieldError(m_priority);
    emit errorsChanged();
    return m_keywordsError.isEmpty() && m_answerError.isEmpty() && m_priorityError.isEmpty();
}

void KnowledgeBaseDialogState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void KnowledgeBaseDialogState::save()
{
    // The order matters: validate changes the messages shown, so it is not reached during a save
    // or after closing, yet it still runs without a context.
    if (m_saving || !m_open || !validate() || !m_context)
        return;
    setSaving(true);
    const KnowledgeBaseEntry entry = entryToSave(m_now());
    // Taken now and captured by value, so the callback words its message for the kind of save that
    // was started.
    const bool adding = !m_edited;
    auto saved = [this, adding](const Result<void> &outcome) {
        // After closing, the outcome is dropped whole: no message, no close request, and the
        // saving flag stays set.
        if (!m_open)
            return;
        if (outcome.ok()) {
            emit closeRequested();
            m_context->messages().show(SnackMessage::Success, adding ? QStringLiteral("Entrada creada")
                                                                     : QStringLiteral("Entrada actualizada"));
        } else {
            m_context->messages().show(SnackMessage::Error, QStringLiteral("Error: ") + outcome.error());
        }
        // Comes last on success and failure alike; after a failure it lets save run again with the
        // fields as typed.
        setSaving(false);
    };
    KnowledgeBaseService *service = m_context->shared<KnowledgeBaseService>();
    if (adding)
        service->addEntry(entry, this, std::move(saved));
    else
        service->updateEntry(m_edited->id(), entry, this, std::move(saved));
}
