#include "realtime/change_binding.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

namespace vserver {

namespace {

QString stringField(const QJsonObject &entry, const char *name)
{
    return entry.value(QLatin1String(name)).toString();
}

// A stable id from the parameters, so that the same binding gets the same id on every join and
// in every process (clients match events to bindings by it). 27 bits, like the ids clients see
// from hosted projects, keeps it well inside a JSON-safe integer.
qint64 bindingId(const QString &event, const QString &schema, const QString &table, const QString &filter)
{
    const QByteArray key =
        event.toUtf8() + '\0' + schema.toUtf8() + '\0' + table.toUtf8() + '\0' + filter.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    return qint64(qFromBigEndian<quint32>(digest.constData()) & 0x7ffffff);
}

bool valueEquals(const QJsonValue &value, const QString &text)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString() == text;
    case QJsonValue::Double: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && number == value.toDouble();
    }
    case QJsonValue::Bool: {
        const QString lower = text.toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("t"))
            return value.toBool();
        if (lower == QLatin1String("false") || lower == QLatin1String("f"))
            return !value.toBool();
        return false;
    }
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact) == text.toUtf8();
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact) == text.toUtf8();
    default:
        // SQL's '=' never holds for NULL, and an absent column cannot be compared.
        return false;
    }
}

} // namespace

ChangeBinding ChangeBinding::fromJson(const QJsonObject &entry)
{
    // A socket may hold many channels of many bindings: the texts every binding repeats are
    // shared, not copied.
    static const QString kinds[] = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                    QStringLiteral("DELETE")};
    static const QString publicSchema = QStringLiteral("public");
    ChangeBinding binding;
    const QString event = stringField(entry, "event");
    // Any other value listens to every kind of change, as hosted projects treat it.
    for (const QString &kind : kinds) {
        if (event.compare(kind, Qt::CaseInsensitive) == 0)
            binding.m_event = kind;
    }
    binding.m_schema = stringField(entry, "schema");
    if (binding.m_schema == publicSchema)
        binding.m_schema = publicSchema;
    const QString table = stringField(entry, "table");
    if (table != QLatin1String("*"))
        binding.m_table = table;

    const QString filter = stringField(entry, "filter");
    if (!filter.isEmpty()) {
        const qsizetype eq = filter.indexOf(QLatin1Char('='));
        const QString column = eq < 0 ? QString() : filter.left(eq);
        const QString condition = eq < 0 ? QString() : filter.mid(eq + 1);
        if (column.isEmpty() || !condition.startsWith(QLatin1String("eq."))) {
            binding.m_filterError = QStringLiteral("Error parsing `filter` params: %1").arg(filter);
        } else {
            binding.m_filterColumn = column;
            binding.m_filterValue = condition.mid(3);
        }
    }
    binding.m_id = bindingId(event, binding.m_schema, table, filter);
    return binding;
}

bool ChangeBinding::matches(const RowChange &change) const
{
    if (!m_filterError.isEmpty())
        return false;
    if (!m_event.isEmpty() && m_event != change.type)
        return false;
    if (m_schema != change.schema)
        return false;
    if (!m_table.isEmpty() && m_table != change.table)
        return false;
    if (m_filterColumn.isEmpty())
        return true;
    // A deleted row is known by its old values only (usually its primary key).
    const QJsonObject &row = change.type == QLatin1String("DELETE") ? change.oldRecord : change.record;
    return valueEquals(row.value(m_filterColumn), m_filterValue);
}

} // namespace vserver
