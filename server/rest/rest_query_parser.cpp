/*
 * Turns the query items of a request into a RestQuery, or into the first error met. parse() takes
 * the items in order: reserved names have their own handling, and any other name is taken as a
 * column with a filter. Filters share one path: or=(…) is cut into single conditions, which
 * parseTreeFilter() brings into the op.value form that parseFilter() reads, and the lists of in go
 * on to parseList(). No table is known here, so whether a column exists is not checked.
 */
#include "rest/rest_query_parser.h"

namespace vserver {

namespace {

// PostgREST reports grammar faults with the failing input, its position and what was expected.
StoreError parseError(const QString &what, const QString &input, qsizetype position, const QString &expected)
{
    // position counts from 0 and may equal the input's size, which stands for a fault at its end.
    // The message counts columns from 1, hence the + 1 below.
    const QString unexpected = position < input.size()
                                   ? QStringLiteral("unexpected \"%1\"").arg(input.at(position))
                                   : QStringLiteral("unexpected end of input");
    StoreError e = StoreError::make(
        400, QStringLiteral("PGRST100"),
        QStringLiteral("\"failed to parse %1 (%2)\" (line 1, column %3)").arg(what, input).arg(position + 1));
    e.details = unexpected + QStringLiteral(" expecting ") + expected;
    return e;
}

// Shares its code with the grammar faults but has no position, since the request is well formed
// and only too large.
StoreError tooMany(const QString &what, int limit)
{
    return StoreError::make(400, QStringLiteral("PGRST100"),
                            QStringLiteral("too many %1 (at most %2)").arg(what).arg(limit));
}

// parseFilter() tests against this list before it looks the operator up in its own table, so a new
// operator has to be entered in both.
const QStringList &supportedOperators()
{
    static const QStringList ops = {
        QStringLiteral("eq"),   QStringLiteral("neq"),   QStringLiteral("gt"),    QStringLiteral("gte"),
        QStringLiteral("lt"),   QStringLiteral("lte"),   QStringLiteral("is"),    QStringLiteral("in"),
        QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("match"), QStringLiteral("imatch")};
    return ops;
}

// Operators of the grammar this server does not evaluate: refused rather than misread.
const QStringList &otherOperators()
{
    static const QStringList ops = {
        QStringLiteral("isdistinct"), QStringLiteral("fts"), QStringLiteral("plfts"), QStringLiteral("phfts"),
        QStringLiteral("wfts"),       QStringLiteral("cs"),  QStringLiteral("cd"),    QStringLiteral("ov"),
        QStringLiteral("sl"),         QStringLiteral("sr"),  QStringLiteral("nxr"),   QStringLiteral("nxl"),
        QStringLiteral("adj")};
    return ops;
}

// Takes 0 and above. Text that is no number, is negative or overflows qint64 gives nullopt, which
// parse() turns into a 400.
std::optional<qint64> parseCount(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        return std::nullopt;
    return v;
}

// Splits on commas that are outside double quotes and parentheses.
QStringList splitTopLevel(const QString &text)
{
    // The text a,b(c,d),"e,f" gives three parts: a, b(c,d) and "e,f". Quotes and backslashes stay
    // in the parts, for the next parser to remove. There is at least one part: empty text gives a
    // single empty one.
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current.append(c);
            // An escaped character is copied together with its backslash, so that \" does not end
            // the quoted stretch.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current.append(text.at(++i));
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        // The parentheses themselves are kept in the part; they only move depth, which has to be
        // back at 0 for a comma to split.
        if (c == QLatin1Char(',') && depth == 0) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    return parts;
}

// Inside a quoted name a doubled quote stands for one: "a""b" becomes a"b. The size test keeps a
// lone quote, which both starts and ends the text, from being cut.
QString unquoteName(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

} // namespace

std::optional<QStringList> RestQueryParser::parseList(const QString &text, bool parenthesised,
                                                      ListFault *fault)
{
    const qsizetype size = text.size();
    // Positions count within the list's own text, so a caller that cut the list out of something
    // longer must add its start. fault may be null when the caller does not need the place.
    const auto fail = [&](qsizetype at, const QString &expected) -> std::optional<QStringList> {
        if (fault)
            *fault = ListFault{at, expected};
        return std::nullopt;
    };
    qsizetype i = 0;
    if (parenthesised) {
        if (!text.startsWith(QLatin1Char('(')))
            return fail(0, QStringLiteral("\"(\""));
        i = 1;
    }
    QStringList items;
    // An empty list is caught here, because the loop below adds at least one item and would give a
    // list with one empty string. A trailing comma does give an empty last item: "(a,)" is a and
    // an empty string.
    if ((parenthesised && size == 2 && text.at(1) == QLatin1Char(')')) || (!parenthesised && size == 0))
        return items;
    // An item ends at a comma, or at the ")" that closes the list; nothing may follow that.
    const auto ends = [&](qsizetype at) {
        // Reads text.at(at) without a bounds test, so it may be called only with a position inside
        // the text.
        return text.at(at) == QLatin1Char(',') || (parenthesised && text.at(at) == QLatin1Char(')'));
    };
    static const QString nextItem = QStringLiteral("\",\" or \")\"");
    while (true) {
        QString item;
        // Quotes count only at the start of an item. In there commas and parentheses are plain
        // text and a backslash takes the next character as it is; in an unquoted item quotes and
        // backslashes are ordinary characters.
        if (i < size && text.at(i) == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < size) {
                const QChar c = text.at(i++);
                if (c == QLatin1Char('\\') && i < size) {
                    item.append(text.at(i++));
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    item.append(c);
                }
            }
            if (!closed)
                return fail(size, QStringLiteral("\"\\\"\""));
            // After the closing quote the item must be over: in ("a"b) the fault is at the b,
            // position 4.
            if (i < size && !ends(i))
                return fail(i, nextItem);
        } else {
            while (i < size && !ends(i))
                item.append(text.at(i++));
        }
        items.append(item);
        // Running out of text is the normal end of a bare list, but in a parenthesised one it
        // means that the closing ")" is missing.
        if (i >= size) {
            if (parenthesised)
                return fail(size, nextItem);
            break;
        }
        // i stands on a comma or on the closing ")" and moves past it. After the ")" any further
        // text is a fault, so "(a)b" fails at position 3.
        if (text.at(i++) == QLatin1Char(','))
            continue;
        if (i < size)
            return fail(i, QStringLiteral("end of input"));
        break;
    }
    return items;
}

// Reads [not.]op.value into filter. For "not.in.(1,2)" pos is 4 and the next dot is at 6, so op is
// "in" and the operand is "(1,2)". Only the dot after the operator separates: "eq.1.5" has the
// operand 1.5. negated is set but not cleared, so callers pass a fresh filter.
std::optional<StoreError> RestQueryParser::parseFilter(const QString &column, const QString &text,
                                                       RowFilter *filter)
{
    static const QString expectedOperator = QStringLiteral("\"not\" or operator (eq, gt, ...)");
    filter->column = column;
    qsizetype pos = 0;
    if (text.startsWith(QLatin1String("not."))) {
        filter->negated = true;
        pos = 4;
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'), pos);
    // Without a dot the whole remainder is taken as the operator. An unknown word is then reported
    // as such, and a missing dot is reported only for an operator that is known.
    const QString op = text.mid(pos, dot < 0 ? -1 : dot - pos);
    if (!supportedOperators().contains(op)) {
        StoreError e = parseError(QStringLiteral("filter"), text, pos, expectedOperator);
        if (otherOperators().contains(op))
            e.hint = QStringLiteral(
                "This server evaluates eq, neq, gt, gte, lt, lte, like, ilike, match, imatch, is and in.");
        return e;
    }
    if (dot < 0)
        return parseError(QStringLiteral("filter"), text, text.size(), QStringLiteral("\".\""));
    const QString operand = text.mid(dot + 1);
    static const QHash<QString, RowFilter::Op> ops = {
        {QStringLiteral("eq"), RowFilter::Op::Eq},       {QStringLiteral("neq"), RowFilter::Op::Neq},
        {QStringLiteral("gt"), RowFilter::Op::Gt},       {QStringLiteral("gte"), RowFilter::Op::Gte},
        {QStringLiteral("lt"), RowFilter::Op::Lt},       {QStringLiteral("lte"), RowFilter::Op::Lte},
        {QStringLiteral("is"), RowFilter::Op::Is},       {QStringLiteral("in"), RowFilter::Op::In},
        {QStringLiteral("like"), RowFilter::Op::Like},   {QStringLiteral("ilike"), RowFilter::Op::ILike},
        {QStringLiteral("match"), RowFilter::Op::Match}, {QStringLiteral("imatch"), RowFilter::Op::IMatch}};
    // value() would quietly give a zero Op for a name missing from the table above, which is why
    // that table has to cover each name in supportedOperators().
    filter->op = ops.value(op);
    if (filter->op == RowFilter::Op::In) {
        ListFault fault;
        const auto list = parseList(operand, true, &fault);
        // The list's fault is moved to its place in the whole text: for "in.(1,2" the dot is at 2
        // and the list ends at 4, so the position is 2 + 1 + 4 = 7, the end of the input.
        if (!list)
            return parseError(QStringLiteral("filter"), text, dot + 1 + fault.position, fault.expected);
        filter->values = *list;
        return std::nullopt;
    }
    if (filter->op == RowFilter::Op::Is) {
        static const QStringList values = {QStringLiteral("null"), QStringLiteral("not_null"),
                                           QStringLiteral("true"), QStringLiteral("false"),
                                           QStringLiteral("unknown")};
        // The word is compared without regard to case but kept as the client wrote it.
        if (!values.contains(operand.toLower())) {
            return parseError(QStringLiteral("filter"), text, dot + 1,
                              QStringLiteral("null or trilean value (unknown, true, false)"));
        }
    }
    // Operators other than in use value; in fills values and has already returned.
    filter->value = operand;
    // PostgREST takes '*' for '%' in LIKE patterns, which a URL carries more easily.
    if (filter->op == RowFilter::Op::Like || filter->op == RowFilter::Op::ILike)
        filter->value.replace(QLatin1Char('*'), QLatin1Char('%'));
    return std::nullopt;
}

// Adds one item for each field. offset follows the start of the current part in the full text,
// counting the comma after each part, so that errors can name a position there.
std::optional<StoreError> RestQueryParser::parseSelect(const QString &text, QList<SelectItem> *select)
{
    const QStringList parts = splitTopLevel(text);
    qsizetype offset = 0;
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        // "a,,b" or a trailing comma: the grammar wants a field between every two commas.
        if (part.isEmpty() && parts.size() > 1)
            return parseError(QStringLiteral("select parameter"), text, offset,
                              QStringLiteral("field name (* or [a..z0..9_$])"));
        // An empty select adds no item, which leaves the whole row selected. A star is kept as an
        // item, since its columns are known only once the table has been found.
        if (part.isEmpty() || part == QLatin1String("*")) {
            offset += raw.size() + 1;
            if (part == QLatin1String("*"))
                select->append(SelectItem{QStringLiteral("*"), {}});
            continue;
        }
        if (part.contains(QLatin1Char('('))) {
            // An embedded resource: these tables have no relationships to follow.
            const QString name =
                part.left(part.indexOf(QLatin1Char('('))).section(QLatin1Char(':'), -1).trimmed();
            StoreError e = StoreError::make(
                400, QStringLiteral("PGRST200"),
                QStringLiteral("Could not find a relationship between the table and '%1' in the schema cache")
                    .arg(name));
            return e;
        }
        // Casts and JSON paths are refused here, before the search for a single colon: "id::text"
        // would otherwise be read as the alias id for a column called ":text".
        if (part.contains(QLatin1String("::")) || part.contains(QLatin1String("->"))) {
            const qsizetype at = part.contains(QLatin1String("::")) ? part.indexOf(QLatin1String("::"))
                                                                    : part.indexOf(QLatin1String("->"));
            return parseError(QStringLiteral("select parameter"), text, offset + at,
                              QStringLiteral("a column name"));
        }
        SelectItem item;
        // The alias comes first: "total:price" selects price and names it total in the reply.
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            item.alias = unquoteName(part.left(colon));
            item.column = unquoteName(part.mid(colon + 1));
        } else {
            item.column = unquoteName(part);
        }
        select->append(item);
        offset += raw.size() + 1;
    }
    return std::nullopt;
}

// Adds one key for each comma-separated term, in the order given. An empty text is a fault here,
// unlike in parseSelect(), since its single empty term names no column.
std::optional<StoreError> RestQueryParser::parseOrder(const QString &text, QList<OrderKey> *order)
{
    static const QString expected = QStringLiteral("\"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"");
    qsizetype offset = 0;
    for (const QString &term : splitTopLevel(text)) {
        const QStringList pieces = term.split(QLatin1Char('.'));
        OrderKey key;
        key.column = unquoteName(pieces.at(0));
        if (key.column.isEmpty())
            return parseError(QStringLiteral("order"), text, offset, QStringLiteral("a column name"));
        // Steps past the column and its dot to the first modifier. In "price.desc" this is 0 + 5 +
        // 1 = 6.
        qsizetype at = offset + pieces.at(0).size() + 1;
        bool directionSeen = false;
        bool nullsSeen = false;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString &p = pieces.at(i);
            // A direction may come once, and only before the nulls rule. "price.desc.nullslast"
            // passes, while "price.nullslast.desc" fails at the word desc, position 16.
            if (!directionSeen && !nullsSeen && (p == QLatin1String("asc") || p == QLatin1String("desc"))) {
                key.descending = p == QLatin1String("desc");
                directionSeen = true;
            } else if (!nullsSeen && (p == QLatin1String("nullsfirst") || p == QLatin1String("nullslast"))) {
                key.nulls = p == QLatin1String("nullsfirst") ? OrderKey::Nulls::First : OrderKey::Nulls::Last;
                nullsSeen = true;
            } else {
                return parseError(QStringLiteral("order"), text, at, expected);
            }
            at += p.size() + 1;
        }
        order->append(key);
        offset += term.size() + 1;
    }
    return std::nullopt;
}

namespace {

// A value in a logic tree, which may be quoted so that commas, dots and parentheses stay in it.
QString treeValue(const QString &text)
{
    // The text must have an opening and a separate closing quote to be unquoted. A list for in
    // starts with a parenthesis and passes unchanged, so parseList() still finds the quotes of its
    // items.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString value;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        // The bound stops a backslash just before the closing quote from taking that quote into
        // the value; there the backslash itself is kept.
        if (text.at(i) == QLatin1Char('\\') && i + 2 < text.size())
            ++i;
        value.append(text.at(i));
    }
    return value;
}

} // namespace

std::optional<StoreError> RestQueryParser::parseTreeFilter(const QString &text, RowFilter *filter)
{
    // column.op.value, or column.not.op.value
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // This covers both a text without a dot and one that starts with a dot and so names no column.
    if (dot <= 0)
        return parseError(QStringLiteral("logic tree"), text, 0, QStringLiteral("a filter"));
    const QString column = text.left(dot).trimmed();
    QString rest = text.mid(dot + 1);
    const bool negated = rest.startsWith(QLatin1String("not."));
    // The dot that ends the operator is searched for after "not.", if that is there. For
    // "price.not.gt.10" rest is "not.gt.10" and opEnd is 6, so only the 10 goes through
    // treeValue().
    const qsizetype opEnd = rest.indexOf(QLatin1Char('.'), negated ? 4 : 0);
    // Without a second dot rest stays as it is, and parseFilter() reports what is wrong with it.
    if (opEnd > 0)
        rest = rest.left(opEnd + 1) + treeValue(rest.mid(opEnd + 1));
    return parseFilter(column, rest, filter);
}

// The outer list holds the alternatives and each inner list the filters that must hold together.
// So (a.eq.1,and(b.gt.2,c.lt.3)) gives two entries, the first with one filter and the second with
// two. An empty "()" is refused, as its one empty item is not a filter.
std::optional<StoreError> RestQueryParser::parseAlternatives(const QString &text, FilterAlternatives *out)
{
    const QString tree = text.trimmed();
    if (!tree.startsWith(QLatin1Char('(')) || !tree.endsWith(QLatin1Char(')')))
        return parseError(QStringLiteral("logic tree"), text, 0, QStringLiteral("\"(\""));
    for (const QString &raw : splitTopLevel(tree.mid(1, tree.size() - 2))) {
        const QString item = raw.trimmed();
        QList<RowFilter> all;
        if (item.startsWith(QLatin1String("and(")) && item.endsWith(QLatin1Char(')'))) {
            // The 4 skips "and(" and the 5 also takes off the closing parenthesis.
            for (const QString &part : splitTopLevel(item.mid(4, item.size() - 5))) {
                RowFilter filter;
                if (auto e = parseTreeFilter(part.trimmed(), &filter))
                    return e;
                all.append(filter);
            }
        } else {
            RowFilter filter;
            if (auto e = parseTreeFilter(item, &filter))
                return e;
            all.append(filter);
        }
        out->append(all);
    }
    return std::nullopt;
}

// Repeated select, order, or= and column parameters add up, while a repeated limit, offset,
// columns or on_conflict replaces the earlier one. The first fault ends the parse, and what was
// gathered until then is dropped.
StoreResult<RestQuery> RestQueryParser::parse(const QList<QPair<QString, QString>> &items)
{
    RestQuery rest;
    // Adds up the in lists of the column parameters, so that many short lists meet the same limit
    // as one long one.
    qsizetype listValues = 0;
    for (const auto &[name, value] : items) {
        if (name == QLatin1String("select")) {
            rest.hasSelect = true;
            QList<SelectItem> select;
            if (auto e = parseSelect(value, &select))
                return *e;
            rest.query.select.append(select);
        } else if (name == QLatin1String("order")) {
            if (auto e = parseOrder(value, &rest.query.order))
                return *e;
        } else if (name == QLatin1String("limit") || name == QLatin1String("offset")) {
            const auto n = parseCount(value);
            if (!n) {
                return StoreError::make(
                    400, QStringLiteral("PGRST100"),
                    QStringLiteral("\"failed to parse %1 parameter (%2)\"").arg(name, value));
            }
            if (name == QLatin1String("limit"))
                rest.query.limit = *n;
            else
                rest.query.offset = *n;
        } else if (name == QLatin1String("columns")) {
            // A bare list has no parentheses to miss, so it can fail only over its quotes. The
            // exact place is not asked for, and the error names the start of the value.
            const auto list = parseList(value, false);
            if (!list)
                return parseError(QStringLiteral("columns parameter"), value, 0,
                                  QStringLiteral("a column name"));
            QStringList columns;
            for (const QString &c : *list)
                columns.append(c.trimmed());
            rest.columns = columns;
        } else if (name == QLatin1String("on_conflict")) {
            rest.onConflict = value.trimmed();
        } else if (name == QLatin1String("apikey")) {
            // Without this branch the key would reach the last one and be parsed as a filter on a
            // column called apikey.
            continue; // the gateway's key, when sent in the URL
        } else if (name == QLatin1String("or")) {
            FilterAlternatives alternatives;
            if (auto e = parseAlternatives(value, &alternatives))
                return *e;
            rest.query.anyOf.append(alternatives);
        } else if (name == QLatin1String("and") || name == QLatin1String("not.or") ||
                   name == QLatin1String("not.and")) {
            // Refused by name, because the last branch would otherwise take "and" or "not.or" for
            // a column.
            StoreError e = parseError(QStringLiteral("logic tree"), QStringLiteral("%1=%2").arg(name, value),
                                      0, QStringLiteral("a filter"));
            e.hint = QStringLiteral("This server takes or=(…) with plain filters and and(…) of them; give "
                                    "other conditions each as its own parameter.");
            return e;
        } else {
            // The name is a column and the value its condition, as in price=gte.10. The same
            // column may come more than once, which is how a lower and an upper bound are given.
            RowFilter filter;
            if (auto e = parseFilter(name.trimmed(), value, &filter))
                return *e;
            listValues += filter.values.size();
            rest.query.filters.append(filter);
        }
    }
    // Each of these becomes SQL: a request may not make a statement of any size it likes.
    if (rest.query.select.size() > kMaxSelectItems)
        return tooMany(QStringLiteral("columns in select"), kMaxSelectItems);
    if (rest.query.filters.size() > kMaxFilters)
        return tooMany(QStringLiteral("filters"), kMaxFilters);
    if (listValues > kMaxListValues)
        return tooMany(QStringLiteral("values in in.(…) lists"), kMaxListValues);
    return rest;
}

} // namespace vserver
