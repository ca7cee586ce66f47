#include "storage/sql_dialect.h"

namespace vserver {

QString SqlDialect::defaultExpression(const ColumnDef &column) const
{
    if (isPostgres())
        return QStringLiteral("DEFAULT");
    // SQLite has no DEFAULT inside VALUES: the column's default is spelled out instead.
    switch (column.defaultKind) {
    case ColumnDefault::None:
    case ColumnDefault::Identity: // NULL makes SQLite assign the next rowid
        return QStringLiteral("NULL");
    case ColumnDefault::Now:
        return QStringLiteral("(strftime('%Y-%m-%d %H:%M:%f','now') || '000')");
    case ColumnDefault::Uuid:
        return QStringLiteral(
            "(lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || "
            "substr(lower(hex(randomblob(2))), 2) || '-' || "
            "substr('89ab', 1 + (abs(random()) % 4), 1) || substr(lower(hex(randomblob(2))), 2) "
            "|| '-' || lower(hex(randomblob(6))))");
    case ColumnDefault::Value:
        if (column.type == ColumnType::Bool)
            return column.defaultValue == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
        return column.defaultValue;
    }
    return QStringLiteral("NULL");
}

QString SqlDialect::patternTerm(const QString &column, RowFilter::Op op) const
{
    const bool like = op == RowFilter::Op::Like || op == RowFilter::Op::ILike;
    const bool insensitive = op == RowFilter::Op::ILike || op == RowFilter::Op::IMatch;
    if (isPostgres()) {
        return column + QLatin1Char(' ') +
               (like ? (insensitive ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"))
                     : patternOperator(op)) +
               QStringLiteral(" ?::text");
    }
    // SQLite's stand-ins, registered on every connection the server opens.
    return QStringLiteral("%1(%2, ?, %3)")
        .arg(like ? QStringLiteral("velora_like") : QStringLiteral("velora_regex"), column,
             insensitive ? QStringLiteral("1") : QStringLiteral("0"));
}

QString SqlDialect::offsetWithoutLimit() const
{
    return isPostgres() ? QString() : QStringLiteral(" LIMIT -1");
}

QString SqlDialect::beginReadSnapshot() const
{
    // PostgreSQL gives each statement a snapshot of its own unless asked for REPEATABLE READ;
    // SQLite keeps a read transaction's snapshot to its end.
    return isPostgres() ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                        : QStringLiteral("BEGIN");
}

QString SqlDialect::sqlState(const QString &nativeCode, const QString &text) const
{
    if (isPostgres())
        return nativeCode;
    return text.contains(QLatin1String("UNIQUE constraint failed")) ? QStringLiteral("23505") : QString();
}

QString SqlDialect::patternOperator(RowFilter::Op op)
{
    switch (op) {
    case RowFilter::Op::Like:
        return QStringLiteral("~~");
    case RowFilter::Op::ILike:
        return QStringLiteral("~~*");
    case RowFilter::Op::Match:
        return QStringLiteral("~");
    default:
        return QStringLiteral("~*");
    }
}

} // namespace vserver
