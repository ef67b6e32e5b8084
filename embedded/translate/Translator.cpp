#include "Translator.h"

#include "PackageFunctions.h"

#include "embedded/OraError.h"
#include "embedded/sql/Parser.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

namespace nevdb {

namespace {
// The event attributes that system triggers read (ORA_SYSEVENT ...): their names in the
// session's NEVRAL$EVENT context, empty for any other name.
QString eventAttribute(const QString &name) {
    static const QHash<QString, QString> attributes{
        {QStringLiteral("ORA_SYSEVENT"), QStringLiteral("SYSEVENT")},
        {QStringLiteral("ORA_DICT_OBJ_OWNER"), QStringLiteral("OBJ_OWNER")},
        {QStringLiteral("ORA_DICT_OBJ_NAME"), QStringLiteral("OBJ_NAME")},
        {QStringLiteral("ORA_DICT_OBJ_TYPE"), QStringLiteral("OBJ_TYPE")},
        {QStringLiteral("ORA_LOGIN_USER"), QStringLiteral("LOGIN_USER")}};
    return attributes.value(name);
}
} // namespace

namespace {

QString upperOutsideQuotes(const QString &text) {
    QString out;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        out += quoted ? c : c.toUpper();
    }
    return out;
}

ColumnInfo unknownType() {
    ColumnInfo c;
    c.dataType.clear();
    return c;
}

// The AND-ed parts of a condition.
void conjuncts(const Expr *e, std::vector<const Expr *> &out) {
    if (e->kind == ExprKind::Binary && e->text == QLatin1String("AND")) {
        conjuncts(e->args[0].get(), out);
        conjuncts(e->args[1].get(), out);
    } else {
        out.push_back(e);
    }
}

// The conditions AND-ed, in a balanced tree of parentheses: SQLite takes a flat chain as one
// level per AND and refuses one deeper than 1,000 levels.
QString allOf(const QStringList &parts, qsizetype from = 0, qsizetype to = -1) {
    if (to < 0)
        to = parts.size();
    if (to - from <= 16)
        return parts.mid(from, to - from).join(QStringLiteral(" AND "));
    const qsizetype middle = from + (to - from) / 2;
    return QLatin1Char('(') + allOf(parts, from, middle) + QStringLiteral(") AND (") +
           allOf(parts, middle, to) + QLatin1Char(')');
}

// Oracle's functions that map one to one onto a SQL function of the engine.
using SimpleFunction = PackageFunction; // a name, its SQLite function, type and arguments
const SimpleFunction kSimpleFunctions[] = {
    {"SUBSTR", "ora_substr", "VARCHAR2", 2, 3},
    {"SUBSTRB", "ora_substr", "VARCHAR2", 2, 3},
    {"INSTR", "ora_instr", "NUMBER", 2, 4},
    {"INSTRB", "ora_instr", "NUMBER", 2, 4},
    {"LENGTH", "ora_length", "NUMBER", 1, 1},
    {"LENGTHB", "ora_length", "NUMBER", 1, 1},
    {"UPPER", "ora_upper", "VARCHAR2", 1, 1},
    {"LOWER", "ora_lower", "VARCHAR2", 1, 1},
    {"INITCAP", "ora_initcap", "VARCHAR2", 1, 1},
    {"LTRIM", "ora_ltrim", "VARCHAR2", 1, 2},
    {"RTRIM", "ora_rtrim", "VARCHAR2", 1, 2},
    {"REPLACE", "ora_replace", "VARCHAR2", 2, 3},
    {"TRANSLATE", "ora_translate", "VARCHAR2", 3, 3},
    {"LPAD", "ora_lpad", "VARCHAR2", 2, 3},
    {"RPAD", "ora_rpad", "VARCHAR2", 2, 3},
    {"CHR", "ora_chr", "VARCHAR2", 1, 1},
    {"ASCII", "ora_ascii", "NUMBER", 1, 1},
    {"TO_CHAR", "ora_to_char", "VARCHAR2", 1, 3},
    {"TO_DATE", "ora_to_date", "DATE", 1, 3},
    {"TO_NUMBER", "ora_to_number", "NUMBER", 1, 3},
    {"MOD", "ora_mod", "NUMBER", 2, 2},
    {"SIGN", "ora_sign", "NUMBER", 1, 1},
    {"ABS", "ora_abs", "NUMBER", 1, 1},
    {"FLOOR", "ora_floor", "NUMBER", 1, 1},
    {"CEIL", "ora_ceil", "NUMBER", 1, 1},
    {"POWER", "ora_power", "NUMBER", 2, 2},
    {"SQRT", "ora_sqrt", "NUMBER", 1, 1},
    {"ADD_MONTHS", "ora_add_months", "DATE", 2, 2},
    {"MONTHS_BETWEEN", "ora_months_between", "NUMBER", 2, 2},
    {"LAST_DAY", "ora_last_day", "DATE", 1, 1},
    {"SYS_CONTEXT", "ora_sys_context", "VARCHAR2", 2, 2},
};

const SimpleFunction *simpleFunction(const QString &name) {
    for (const SimpleFunction &f : kSimpleFunctions)
        if (name == QLatin1String(f.oracle))
            return &f;
    return nullptr;
}

bool isRownum(const Expr &e) {
    return e.kind == ExprKind::Column && e.parts.size() == 1 &&
           e.parts[0] == QLatin1String("ROWNUM");
}

bool mentionsRownum(const Expr &e) {
    if (isRownum(e))
        return true;
    for (const ExprPtr &a : e.args)
        if (a && mentionsRownum(*a))
            return true;
    return false;
}

} // namespace

void checkArgs(const Expr &e, int min, int max) {
    const int n = int(e.args.size());
    if (n < min)
        throw OraError(938, QStringLiteral("not enough arguments for function"));
    if (max >= 0 && n > max)
        throw OraError(939, QStringLiteral("too many arguments for function"));
}

ColumnInfo typeNamed(const char *name) {
    ColumnInfo c;
    c.dataType = QString::fromLatin1(name);
    if (c.dataType == QLatin1String("VARCHAR2"))
        c.length = 4000;
    else if (c.dataType == QLatin1String("NUMBER"))
        c.length = 22;
    else if (c.dataType == QLatin1String("DATE"))
        c.length = 7;
    else if (c.dataType == QLatin1String("TIMESTAMP")) {
        c.length = 11;
        c.scale = 6;
    } else if (c.dataType == QLatin1String("INTERVAL DAY TO SECOND")) {
        c.length = 11;
        c.precision = 2;
        c.scale = 6;
    } else if (c.dataType == QLatin1String("INTERVAL YEAR TO MONTH")) {
        c.length = 5;
        c.precision = 2;
        c.scale = 0;
    }
    return c;
}

bool isDateType(const ColumnInfo &c) {
    return c.dataType == QLatin1String("DATE");
}
bool isTextType(const ColumnInfo &c) {
    return c.dataType == QLatin1String("VARCHAR2") || c.dataType == QLatin1String("CHAR") ||
           c.dataType == QLatin1String("CLOB") || c.dataType == QLatin1String("LONG");
}

bool isNumberType(const ColumnInfo &c) {
    return c.dataType == QLatin1String("NUMBER") || c.dataType == QLatin1String("FLOAT") ||
           c.dataType == QLatin1String("INTEGER");
}

QString Translator::quoteText(const QString &text) {
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    // SQLite's tokenizer ends a statement at a NUL byte: one inside a literal is kept as
    // char(0), as Oracle keeps it.
    if (t.contains(QChar(0)))
        return QStringLiteral("('") + t.replace(QChar(0), QStringLiteral("' || char(0) || '")) +
               QStringLiteral("')");
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString Translator::quoteName(const QString &name) {
    QString t = name;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    t.replace(QChar(0), QLatin1Char(' ')); // SQLite's names cannot hold one (a heading can)
    return QLatin1Char('"') + t + QLatin1Char('"');
}

void Translator::invalidIdentifier(const QStringList &parts) {
    QStringList quoted;
    for (const QString &p : parts)
        quoted.append(QLatin1Char('"') + p + QLatin1Char('"'));
    throw OraError(904,
                   QStringLiteral("%1: invalid identifier").arg(quoted.join(QLatin1Char('.'))));
}

// ---- queries ----

Translation Translator::query(const Select &select) {
    contexts_ = {host_.defaultContext()};
    writes_ = false;
    Translation t;
    t.sql = queryText(select, nullptr, &t.columns);
    // FOR UPDATE locks: the query runs in a transaction that holds the write lock.
    t.writes = writes_ || select.forUpdate;
    return t;
}

std::vector<ResultColumn> Translator::columnsOf(const Select &select) {
    return query(select).columns;
}

// " [DESC] NULLS FIRST|LAST": Oracle's default order of NULLs (last ascending, first
// descending) written out, since SQLite's is the other way round.
QString Translator::orderDirection(const OrderItem &o) {
    return (o.descending ? QStringLiteral(" DESC") : QString()) +
           ((o.nulls == 1 || (o.nulls == 0 && o.descending)) ? QStringLiteral(" NULLS FIRST")
                                                             : QStringLiteral(" NULLS LAST"));
}

QString Translator::queryText(const Select &s, Scope *outer, std::vector<ResultColumn> *columns,
                              const QStringList *names) {
    // The query's WITH names are seen by its blocks and their subqueries.
    if (!s.with.empty())
        withScopes_.push_back({&s.with, s.with.size()});
    const auto leave = qScopeGuard([&] {
        if (!s.with.empty())
            withScopes_.pop_back();
    });
    if (s.compound.empty())
        return blockText(s, outer, columns, names, true);
    if (s.orderSiblings)
        raise(30929);
    // A member of a compound query must be a plain block in SQLite: others are wrapped.
    auto member = [&](const Select &m, std::vector<ResultColumn> *cols, const QStringList *n) {
        if (!m.compound.empty() || !m.orderBy.empty())
            return QStringLiteral("SELECT * FROM (") + queryText(m, outer, cols, n) +
                   QLatin1Char(')');
        bool limited = false;
        const QString text = blockText(m, outer, cols, n, false, &limited);
        return limited ? QStringLiteral("SELECT * FROM (") + text + QLatin1Char(')') : text;
    };
    // The first block is this query's own, without the compound parts that follow it.
    bool firstLimited = false;
    QString sql = blockText(s, outer, columns, names, false, &firstLimited);
    if (firstLimited)
        sql = QStringLiteral("SELECT * FROM (") + sql + QLatin1Char(')');
    for (const auto &[op, next] : s.compound) {
        std::vector<ResultColumn> cols;
        const QString text = member(*next, &cols, nullptr);
        if (cols.size() != columns->size())
            raise(1789);
        sql += QLatin1Char(' ') + (op == QLatin1String("MINUS") ? QStringLiteral("EXCEPT") : op) +
               QLatin1Char(' ') + text;
    }
    if (!s.orderBy.empty()) {
        QStringList items;
        for (const OrderItem &o : s.orderBy) {
            int position = 0;
            if (o.expr->kind == ExprKind::Number) {
                position = o.expr->text.toInt();
            } else if (o.expr->kind == ExprKind::Column && o.expr->parts.size() == 1) {
                for (size_t i = 0; i < columns->size(); ++i)
                    if ((*columns)[i].name == o.expr->parts[0])
                        position = int(i) + 1;
            }
            if (position < 1 || position > int(columns->size()))
                raise(1785);
            items.append(QString::number(position) + orderDirection(o));
        }
        sql += QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
    }
    return sql;
}

Translator::ScopeTable Translator::tableOf(const ObjectInfo &info, const QString &alias) {
    ScopeTable t;
    t.owner = info.owner;
    t.name = info.name;
    t.aliased = !alias.isEmpty();
    t.qualifier = alias.isEmpty() ? info.name : alias;
    t.sqlAlias = QStringLiteral("q%1").arg(++aliasCounter_);
    t.columns = info.columns;
    t.hasRowid = info.type == TableObject;
    return t;
}

// A view of the programs' own is expanded from its text, as its owner would read it.
QString Translator::objectSource(const ObjectInfo &info) {
    if (info.type != ViewObject || info.native)
        return info.sqlName();
    const QString viewName = info.owner + QLatin1Char('.') + info.name;
    if (!info.valid || ++viewDepth_ > 32) {
        --viewDepth_;
        raise(4063, {viewName});
    }
    QString sql;
    const size_t depth = contexts_.size();
    try {
        StatementPtr parsed = parseStatement(info.viewText);
        auto *select = dynamic_cast<SelectStatement *>(parsed.get());
        if (!select)
            raise(4063, {viewName});
        // A view reads with its owner's privileges, granted to the owner directly.
        contexts_.push_back({info.schema, info.owner, Grantee{info.owner, false}});
        QStringList names;
        for (const ColumnInfo &c : info.columns)
            names.append(c.name);
        std::vector<ResultColumn> cols;
        sql = queryText(*select->query, nullptr, &cols, &names);
        contexts_.pop_back();
    } catch (const OraError &e) {
        contexts_.resize(depth);
        --viewDepth_;
        if (e.code() == 4063)
            throw;
        raise(4063, {viewName});
    }
    --viewDepth_;
    return QLatin1Char('(') + sql + QLatin1Char(')');
}

// An inline view or a WITH query in FROM: a table of its result's columns.
Translator::ScopeTable Translator::derivedTable(const QString &alias,
                                                const std::vector<ResultColumn> &columns) {
    ScopeTable t;
    t.qualifier = alias;
    t.aliased = true;
    t.sqlAlias = QStringLiteral("q%1").arg(++aliasCounter_);
    for (const ResultColumn &c : columns) {
        ColumnInfo info = c.type;
        info.name = c.name;
        t.columns.push_back(info);
    }
    return t;
}

// A name of a WITH query in force: its query, written out where it is used as an inline view
// (the same rows as Oracle's, which may also keep the result for every use).
std::optional<QString> Translator::withQueryText(const FromItem &item, Scope &scope) {
    if (!item.table.owner.isEmpty() || !item.table.link.isEmpty())
        return std::nullopt;
    for (size_t k = withScopes_.size(); k-- > 0;) {
        const std::vector<WithQuery> *queries = withScopes_[k].queries;
        for (size_t i = 0; i < withScopes_[k].visible; ++i) {
            const WithQuery &w = (*queries)[i];
            if (w.name != item.table.name)
                continue;
            // It sees the WITH queries before it, not itself, the ones after it or inner ones.
            const std::vector<WithScope> inForce = withScopes_;
            withScopes_.resize(k);
            withScopes_.push_back({queries, i});
            const auto restore = qScopeGuard([&] { withScopes_ = inForce; });
            std::vector<ResultColumn> cols;
            QString sql = queryText(*w.query, nullptr, &cols);
            if (!w.columns.isEmpty()) { // renamed, once the numbers are known to match
                if (size_t(w.columns.size()) != cols.size())
                    raise(32038);
                sql = queryText(*w.query, nullptr, &cols, &w.columns);
            }
            const ScopeTable t = derivedTable(item.alias.isEmpty() ? w.name : item.alias, cols);
            scope.tables.push_back(t);
            return QLatin1Char('(') + sql + QStringLiteral(") AS ") + quoteName(t.sqlAlias);
        }
    }
    return std::nullopt;
}

QString Translator::fromItemText(const FromItem &item, Scope &scope) {
    if (item.subquery) {
        std::vector<ResultColumn> cols;
        const QString sql = queryText(*item.subquery, nullptr, &cols);
        const ScopeTable t = derivedTable(item.alias, cols);
        scope.tables.push_back(t);
        return QLatin1Char('(') + sql + QStringLiteral(") AS ") + quoteName(t.sqlAlias);
    }
    if (std::optional<QString> named = withQueryText(item, scope))
        return *named;
    const ObjectInfo info =
        host_.resolveObject(item.table, contexts_.back(), Lookup::Relation, Access::Select);
    if (info.type == SequenceObject)
        raise(2201);
    noteRead(info);
    ScopeTable t = tableOf(info, item.alias);
    const QString source = objectSource(info);
    scope.tables.push_back(t);
    return source + QStringLiteral(" AS ") + quoteName(t.sqlAlias);
}

QString Translator::blockText(const Select &s, Scope *outer, std::vector<ResultColumn> *columns,
                              const QStringList *names, bool allowOrder, bool *limited) {
    Scope scope;
    scope.outer = outer;
    scope.selectItems = &s.items;
    scope.outerAggregates = outer && clause_ != Clause::NoGroup;
    ClauseGuard blockClause(*this, Clause::NoGroup);
    QStringList sources;
    QString from = fromClause(s, scope, &sources);
    // A hierarchy is this block's own: its subqueries' blocks are none.
    Hierarchy hierarchy;
    Hierarchy *const enclosingHierarchy = hierarchy_;
    hierarchy_ = nullptr;
    const auto leaveHierarchy = qScopeGuard([&] { hierarchy_ = enclosingHierarchy; });
    if (s.connectBy) {
        from = hierarchicalSource(s, scope, sources, hierarchy);
        hierarchy_ = &hierarchy;
    } else if (s.orderSiblings) {
        raise(30929);
    }

    // Select list, with * expanded so that the result has Oracle's names.
    const QStringList items = selectList(s, scope, columns, names);

    // ROWNUM in the WHERE clause becomes a limit; conditions with the outer-join marker, joins.
    QString limit;
    std::vector<OuterCondition> outerJoined;
    QStringList where = whereAndRownum(s, scope, limit, outerJoined);
    if (!outerJoined.empty()) {
        if (std::any_of(s.from.begin(), s.from.end(),
                        [](const FromItem &f) { return f.join != JoinType::Comma; }))
            raise(25156);
        from = outerJoinedFrom(sources, scope, outerJoined, where);
    }
    bool grouped = !s.groupBy.empty() || (s.having && containsAggregate(*s.having));
    for (const SelectItem &item : s.items)
        grouped = grouped || (item.expr && containsAggregate(*item.expr));
    // ROWNUM counts the rows of FROM and WHERE, before they are grouped, made distinct or
    // sorted: the limit goes into a derived table under the source's own alias, so that the
    // select list still names its columns.
    const bool ordered = allowOrder && !s.orderBy.empty() && !s.orderSiblings;
    if (!limit.isEmpty() && (grouped || s.distinct || ordered)) {
        if (s.from.size() != 1 || scope.tables.size() != 1)
            raiseUnsupported(QStringLiteral("ROWNUM limit with GROUP BY, DISTINCT, ORDER BY or an "
                                            "aggregate over several tables"));
        from = firstRowsOf(from, where, limit, scope.tables.front(), !s.connectBy);
        where.clear();
        limit.clear();
    }
    QString sql = QStringLiteral("SELECT ") +
                  (s.distinct ? QStringLiteral("DISTINCT ") : QString()) +
                  items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + allOf(where);
    QStringList groups;
    for (const ExprPtr &g : s.groupBy)
        groups.append(expr(*g, scope).sql);
    if (grouped)
        checkGroupedSelect(s, scope, groups, *columns);
    if (!s.groupBy.empty()) {
        QStringList terms;
        for (const QString &g : groups)
            terms.append(notPosition(g));
        sql += QStringLiteral(" GROUP BY ") + terms.join(QStringLiteral(", "));
    }
    if (s.having) {
        ClauseGuard having(*this, Clause::Having);
        sql += QStringLiteral(" HAVING ") + condition(*s.having, scope);
        checkGrouped(*s.having, scope, groups, !s.groupBy.empty());
    }
    if (ordered)
        sql += orderByText(s, scope, *columns, groups, grouped);
    if (!limit.isEmpty()) {
        sql += QStringLiteral(" LIMIT max(0, ") + limit + QLatin1Char(')');
        if (limited)
            *limited = true;
    }
    return sql;
}

// The first `limit` rows of one source as a derived table under the source's alias. They are
// taken in the order the source is read, whatever order the query then sorts them in: SQLite
// may otherwise read the source in the outer ORDER BY's order and so pick other rows. A
// table is read by rowid, which also stops at the limit; a source without one (or a hierarchy,
// whose order is its own) numbers its rows.
QString Translator::firstRowsOf(const QString &from, const QStringList &where, const QString &limit,
                                const ScopeTable &source, bool byRowid) {
    const QString alias = quoteName(source.sqlAlias);
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + allOf(where);
    if (source.hasRowid && byRowid)
        return QStringLiteral("(SELECT %1.rowid AS rowid, * FROM %2%3 ORDER BY %1.rowid LIMIT "
                              "max(0, %4)) AS %1")
            .arg(alias, from, filter, limit);
    return QStringLiteral("(SELECT * FROM (SELECT *, row_number() OVER () AS \"NEVRAL$ROWNUM\" "
                          "FROM %1%2) WHERE \"NEVRAL$ROWNUM\" <= %3) AS %4")
        .arg(from, filter, limit, alias);
}

// SQLite takes an integer constant in GROUP BY and ORDER BY for a select-list position; to
// Oracle only an unsigned literal in ORDER BY is one, and GROUP BY -3 groups by the value.
QString Translator::notPosition(const QString &term) {
    static const QRegularExpression integer(QStringLiteral("^\\(*[-+]?\\(*[0-9]+\\)*$"));
    return integer.match(term).hasMatch() ? QStringLiteral("CAST(%1 AS NUMERIC)").arg(term) : term;
}

// FROM: the sources joined as written.
// NATURAL JOIN (the columns the joined table shares with the tables before it) and JOIN ...
// USING (the named ones): equal on both sides, and one column from then on, unqualified, in
// the select list's * first, as Oracle shows it.
QString Translator::joinOnColumns(const FromItem &item, Scope &scope) {
    const ScopeTable right = scope.tables.back();
    const std::vector<ScopeTable> left(scope.tables.begin(), scope.tables.end() - 1);
    auto leftColumn = [&](const QString &name) -> std::optional<Typed> {
        for (const MergedColumn &m : scope.merged)
            if (m.name == name)
                return Typed{m.sql, m.type};
        for (const ScopeTable &t : left)
            if (std::optional<Typed> c = columnOf(t, name))
                return c;
        return std::nullopt;
    };
    QStringList names = item.usingColumns;
    if (item.natural)
        for (const ColumnInfo &c : right.columns)
            if (leftColumn(c.name))
                names.append(c.name);
    QStringList equal;
    for (const QString &name : names) {
        const std::optional<Typed> l = leftColumn(name);
        const std::optional<Typed> r = columnOf(right, name);
        if (!l || !r)
            invalidIdentifier({name});
        equal.append(l->sql + QStringLiteral(" = ") + r->sql);
        const QString merged = item.join == JoinType::Right ? r->sql
                               : item.join == JoinType::Full
                                   ? QStringLiteral("coalesce(%1, %2)").arg(l->sql, r->sql)
                                   : l->sql;
        std::erase_if(scope.merged, [&](const MergedColumn &m) { return m.name == name; });
        scope.merged.push_back({name, merged, l->type});
    }
    return equal.isEmpty() ? QStringLiteral("1 = 1") : equal.join(QStringLiteral(" AND "));
}

QString Translator::fromClause(const Select &s, Scope &scope, QStringList *sources) {
    QString from;
    for (const FromItem &item : s.from) {
        const QString text = fromItemText(item, scope);
        if (sources)
            sources->append(text);
        switch (item.join) {
        case JoinType::Comma:
            from += from.isEmpty() ? text : QStringLiteral(", ") + text;
            break;
        case JoinType::Cross:
            from += QStringLiteral(" CROSS JOIN ") + text;
            break;
        default: {
            const char *kind = item.join == JoinType::Inner   ? " JOIN "
                               : item.join == JoinType::Left  ? " LEFT JOIN "
                               : item.join == JoinType::Right ? " RIGHT JOIN "
                                                              : " FULL JOIN ";
            from += QLatin1String(kind) + text + QStringLiteral(" ON ") +
                    (item.on ? condition(*item.on, scope) : joinOnColumns(item, scope));
        }
        }
    }

    return from;
}

// The select list, with * expanded so that the result has Oracle's names; `names` (a view's
// or an INSERT's column list) renames the columns and must match their number.
QStringList Translator::selectList(const Select &s, Scope &scope,
                                   std::vector<ResultColumn> *columns, const QStringList *names) {
    QStringList items;
    columns->clear();
    auto addColumn = [&](const QString &sql, const QString &name, const ColumnInfo &type) {
        const QString alias = names && size_t(columns->size()) < size_t(names->size())
                                  ? names->at(int(columns->size()))
                                  : name;
        items.append(sql + QStringLiteral(" AS ") + quoteName(alias));
        columns->push_back({alias, type});
    };
    for (const SelectItem &item : s.items) {
        if (item.star) {
            bool any = false;
            auto isMerged = [&](const QString &name) {
                return item.starPrefix.isEmpty() &&
                       std::any_of(scope.merged.begin(), scope.merged.end(),
                                   [&](const MergedColumn &m) { return m.name == name; });
            };
            if (item.starPrefix.isEmpty())
                for (const MergedColumn &m : scope.merged)
                    addColumn(m.sql, m.name, m.type);
            for (const ScopeTable &t : scope.tables) {
                if (!item.starPrefix.isEmpty()) {
                    const QStringList &p = item.starPrefix;
                    const bool match = p.size() == 1
                                           ? t.qualifier == p[0]
                                           : (!t.aliased && t.owner == p[0] && t.name == p[1]);
                    if (!match)
                        continue;
                }
                any = true;
                for (const ColumnInfo &c : t.columns)
                    if (!isMerged(c.name))
                        addColumn(quoteName(t.sqlAlias) + QLatin1Char('.') + quoteName(c.name),
                                  c.name, c);
            }
            if (!any)
                invalidIdentifier(item.starPrefix);
            continue;
        }
        Typed t;
        {
            ClauseGuard selectList(*this, Clause::SelectList);
            t = expr(*item.expr, scope);
        }
        QString name = item.alias;
        if (name.isEmpty())
            name = item.expr->kind == ExprKind::Column ? item.expr->parts.last()
                                                       : upperOutsideQuotes(item.expr->sourceText);
        addColumn(t.sql, name, t.type);
    }
    if (names && names->size() != int(columns->size()))
        raise(names->size() > int(columns->size()) ? 947 : 913);
    return items;
}

// WHERE split into its conditions, where a comparison of ROWNUM with a bound becomes the
// block's row limit (`limit`, SQL; empty when there is none).
QStringList Translator::whereAndRownum(const Select &s, Scope &scope, QString &limit,
                                       std::vector<OuterCondition> &outer) {
    QStringList where;
    if (s.where) {
        std::vector<const Expr *> parts;
        conjuncts(s.where.get(), parts);
        for (const Expr *p : parts) {
            if (p->kind == ExprKind::Binary && p->args.size() == 2 &&
                (isRownum(*p->args[0]) || isRownum(*p->args[1])) &&
                !mentionsRownum(*(isRownum(*p->args[0]) ? p->args[1] : p->args[0]))) {
                const bool left = isRownum(*p->args[0]);
                QString op = p->text;
                if (!left) // n > ROWNUM is ROWNUM < n
                    op = op == "<"    ? ">"
                         : op == ">"  ? "<"
                         : op == "<=" ? ">="
                         : op == ">=" ? "<="
                                      : op;
                // The limit is worked out once, before any row is read: a bound that
                // varies from row to row (a column of this query or of one around it) is
                // no limit.
                UseCollector collector(*this);
                const QString bound = asNumber(expr(*p->args[left ? 1 : 0], scope));
                if (namesRowOf(collector.uses, scope))
                    raiseUnsupported(QStringLiteral("ROWNUM compared with a column"));
                QString n;
                if (op == QLatin1String("<="))
                    n = bound;
                else if (op == QLatin1String("<"))
                    n = QStringLiteral("(%1) - 1").arg(bound);
                else if (op == QLatin1String("="))
                    n = QStringLiteral("CASE WHEN (%1) = 1 THEN 1 ELSE 0 END").arg(bound);
                else
                    raiseUnsupported(QStringLiteral("ROWNUM ") + op);
                limit = limit.isEmpty() ? n : QStringLiteral("min(%1, %2)").arg(limit, n);
                continue;
            }
            if (mentionsRownum(*p))
                raiseUnsupported(QStringLiteral("ROWNUM in this condition"));
            if (hasOuterMarker(*p))
                outer.push_back(outerCondition(*p, scope));
            else
                where.append(condition(*p, scope));
        }
    }
    return where;
}

// A grouped query shows only grouped expressions and aggregates (ORA-00937, ORA-00979),
// where SQLite would show a value of some row of the group.
void Translator::checkGroupedSelect(const Select &s, Scope &scope, const QStringList &groups,
                                    const std::vector<ResultColumn> &columns) {
    ClauseGuard selectList(*this, Clause::SelectList);
    for (const SelectItem &item : s.items) {
        if (item.expr) {
            checkGrouped(*item.expr, scope, groups, !s.groupBy.empty());
            continue;
        }
        for (const ResultColumn &c : columns)
            if (!groups.contains(c.name) &&
                !std::any_of(groups.begin(), groups.end(), [&](const QString &g) {
                    return g.endsWith(QLatin1Char('.') + quoteName(c.name));
                }))
                raise(s.groupBy.empty() ? 937 : 979);
    }
}

// ORDER BY: positions, select-list aliases, or expressions of this query block's own names.
QString Translator::orderByText(const Select &s, Scope &scope,
                                const std::vector<ResultColumn> &columns, const QStringList &groups,
                                bool grouped) {
    QStringList orders;
    for (const OrderItem &o : s.orderBy) {
        QString term;
        if (o.expr->kind == ExprKind::Number) {
            const int position = o.expr->text.toInt();
            if (position < 1 || position > int(columns.size()))
                raise(1785);
            term = o.expr->text;
        } else if (o.expr->kind == ExprKind::Column && o.expr->parts.size() == 1 &&
                   std::any_of(s.items.begin(), s.items.end(),
                               [&](const SelectItem &i) { return i.alias == o.expr->parts[0]; })) {
            term = quoteName(o.expr->parts[0]);
        } else {
            // ORDER BY sees this query block's names only.
            Scope own = scope;
            own.outer = nullptr;
            ClauseGuard orderBy(*this, Clause::OrderBy);
            term = expr(*o.expr, own).sql;
            if (grouped)
                checkGrouped(*o.expr, own, groups, !s.groupBy.empty());
        }
        orders.append((o.expr->kind == ExprKind::Number ? term : notPosition(term)) +
                      orderDirection(o));
    }
    return QStringLiteral(" ORDER BY ") + orders.join(QStringLiteral(", "));
}

// ---- expressions ----

QString Translator::asNumber(const Typed &t) {
    return isNumberType(t.type) ? t.sql : QStringLiteral("ora_num(") + t.sql + QLatin1Char(')');
}

QString Translator::asDate(const Typed &t) {
    return isDateType(t.type) ? t.sql : QStringLiteral("ora_to_date(") + t.sql + QLatin1Char(')');
}

QString Translator::condition(const Expr &e, Scope &scope) {
    return expr(e, scope).sql;
}

// A column of one table of a scope, or its ROWID; none when the table has no such column.
std::optional<Translator::Typed> Translator::columnOf(const ScopeTable &t, const QString &name) {
    if (name == QLatin1String("ROWID")) {
        if (!t.hasRowid)
            raise(1446);
        return Typed{quoteName(t.sqlAlias) + QStringLiteral(".rowid"), typeNamed("NUMBER")};
    }
    for (const ColumnInfo &c : t.columns)
        if (c.name == name)
            return Typed{t.sqlAlias.isEmpty()
                             ? quoteName(c.name)
                             : quoteName(t.sqlAlias) + QLatin1Char('.') + quoteName(c.name),
                         c};
    return std::nullopt;
}

// SYSDATE, USER, UID, ROWNUM, the system events' attributes: names that are no column.
std::optional<Translator::Typed> Translator::pseudoColumn(const QString &name) {
    if (name == QLatin1String("SYSDATE") || name == QLatin1String("CURRENT_DATE"))
        return Typed{QStringLiteral("ora_sysdate()"), typeNamed("DATE")};
    if (name == QLatin1String("SYSTIMESTAMP") || name == QLatin1String("CURRENT_TIMESTAMP") ||
        name == QLatin1String("LOCALTIMESTAMP"))
        return Typed{QStringLiteral("ora_systimestamp()"), typeNamed("TIMESTAMP")};
    if (name == QLatin1String("USER"))
        return Typed{QStringLiteral("ora_user()"), typeNamed("VARCHAR2")};
    if (const QString attribute = eventAttribute(name); !attribute.isEmpty())
        return Typed{QStringLiteral("ora_sys_context('NEVRAL$EVENT', '%1')").arg(attribute),
                     typeNamed("VARCHAR2")};
    if (name == QLatin1String("UID"))
        return Typed{QStringLiteral("ora_sys_context('USERENV', 'SESSION_USERID')"),
                     typeNamed("NUMBER")};
    if (name == QLatin1String("ROWNUM")) {
        if (clause_ != Clause::SelectList)
            raiseUnsupported(QStringLiteral("ROWNUM outside the select list and the WHERE limit"));
        return Typed{QStringLiteral("row_number() OVER ()"), typeNamed("NUMBER")};
    }
    if (name == QLatin1String("LEVEL")) {
        if (!hierarchy_)
            raise(1788);
        return Typed{hierarchy_->level, typeNamed("NUMBER")};
    }
    if (name == QLatin1String("CONNECT_BY_ISLEAF") || name == QLatin1String("CONNECT_BY_ISCYCLE")) {
        const QString *column = !hierarchy_                            ? nullptr
                                : name.endsWith(QLatin1String("LEAF")) ? &hierarchy_->isLeaf
                                                                       : &hierarchy_->isCycle;
        if (!column || column->isEmpty()) // outside the block's clauses after CONNECT BY
            raise(976);
        return Typed{*column, typeNamed("NUMBER")};
    }
    return std::nullopt;
}

Translator::Typed Translator::column(const Expr &e, Scope &scope) {
    if (!e.link.isEmpty()) { // f@link without parentheses is a remote function
        if (std::optional<HostName> f = host_.storedFunction(e.parts, e.link, {}, {})) {
            noteFunction(e.link);
            return {f->sql, f->type};
        }
        raiseUnsupported(QStringLiteral("column of a remote object: ") +
                         e.parts.join(QLatin1Char('.')));
    }
    const QStringList &p = e.parts;
    if (p.size() > 1)
        if (const std::optional<qint64> constant = packageConstant(p))
            return {QString::number(*constant), typeNamed("NUMBER")};
    if (p.size() == 1) {
        const QString &name = p[0];
        if (std::optional<Typed> pseudo = pseudoColumn(name))
            return *pseudo;
        for (Scope *s = &scope; s; s = s->outer) {
            for (const MergedColumn &m : s->merged)
                if (m.name == name) {
                    // A column of JOIN ... USING is one of the joined tables' as well.
                    if (columnUses_ && !s->tables.empty())
                        columnUses_->push_back({s->tables.front().sqlAlias, false});
                    return {m.sql, m.type};
                }
            std::optional<Typed> found;
            const ScopeTable *table = nullptr;
            for (const ScopeTable &t : s->tables) {
                if (name == QLatin1String("ROWID") && !t.hasRowid)
                    continue;
                if (std::optional<Typed> c = columnOf(t, name)) {
                    if (found)
                        raise(918);
                    found = c;
                    table = &t;
                }
            }
            if (found) {
                noteColumn(e, *table);
                return *found;
            }
        }
    } else if (p.size() == 2 || p.size() == 3) {
        for (Scope *s = &scope; s; s = s->outer) {
            for (const ScopeTable &t : s->tables) {
                const bool match =
                    p.size() == 2 ? t.qualifier == p[0] && (t.aliased || !t.qualifier.isEmpty())
                                  : (!t.aliased && t.owner == p[0] && t.name == p[1]);
                if (!match)
                    continue;
                if (std::optional<Typed> c = columnOf(t, p.last())) {
                    noteColumn(e, t);
                    return *c;
                }
                invalidIdentifier(p);
            }
        }
    } else {
        invalidIdentifier(p);
    }
    // No column of that name: a PL/SQL variable, else a function called without arguments.
    if (std::optional<HostName> v = host_.variable(p))
        return {v->sql, v->type};
    if (std::optional<HostName> f = host_.storedFunction(p, e.link, {}, {})) {
        noteFunction(e.link);
        return {f->sql, f->type};
    }
    invalidIdentifier(p);
}

// A column of a table of the query: named in a condition with the outer-join marker, or
// marked where the marker has no place.
void Translator::noteColumn(const Expr &e, const ScopeTable &table) {
    if (columnUses_)
        columnUses_->push_back({table.sqlAlias, e.outerJoin});
    else if (e.outerJoin)
        raise(30563);
    if (e.outerJoin && orDepth_ > 0)
        raise(1719);
}

Translator::Typed Translator::binary(const Expr &e, Scope &scope) {
    const QString &op = e.text;
    const bool isOr = op == QLatin1String("OR");
    orDepth_ += isOr;
    const auto leaveOr = qScopeGuard([&] { orDepth_ -= isOr; });
    if (op == QLatin1String("AND") || isOr)
        return {QLatin1Char('(') + condition(*e.args[0], scope) + QLatin1Char(' ') + op +
                    QLatin1Char(' ') + condition(*e.args[1], scope) + QLatin1Char(')'),
                typeNamed("NUMBER")};
    const bool compares = op == QLatin1String("=") || op == QLatin1String("<>") ||
                          op == QLatin1String("<") || op == QLatin1String(">") ||
                          op == QLatin1String("<=") || op == QLatin1String(">=");
    // A row of values compares with a row of values or with a query of as many columns.
    const auto rowWidth = [&](const Expr &side, const Expr &other) {
        return compares && side.kind == ExprKind::Subquery && other.kind == ExprKind::List
                   ? int(other.args.size())
                   : 0;
    };
    if (compares && op != QLatin1String("=") && op != QLatin1String("<>") &&
        (e.args[0]->kind == ExprKind::List || e.args[1]->kind == ExprKind::List))
        raise(1796); // rows have no order to Oracle
    // A row compares with a row of as many values or a query; not with one value.
    const auto width = [](const Expr &side) {
        return side.kind == ExprKind::List       ? int(side.args.size())
               : side.kind == ExprKind::Subquery ? -1
                                                 : 1;
    };
    if (compares && (e.args[0]->kind == ExprKind::List || e.args[1]->kind == ExprKind::List) &&
        width(*e.args[0]) != width(*e.args[1]) && width(*e.args[0]) != -1 &&
        width(*e.args[1]) != -1)
        raise(920);
    rowValue_ = compares && e.args[0]->kind == ExprKind::List;
    rowSubquery_ = rowWidth(*e.args[0], *e.args[1]);
    Typed l = expr(*e.args[0], scope);
    rowValue_ = compares && e.args[1]->kind == ExprKind::List;
    rowSubquery_ = rowWidth(*e.args[1], *e.args[0]);
    Typed r = expr(*e.args[1], scope);
    rowSubquery_ = 0;
    if (op == QLatin1String("||")) {
        ColumnInfo type = typeNamed("VARCHAR2");
        if (isTextType(l.type) && isTextType(r.type) && l.type.length > 0 && r.type.length > 0)
            type.length = std::min(4000, l.type.length + r.type.length);
        return {QStringLiteral("ora_concat(%1, %2)").arg(asText(l), asText(r)), type};
    }
    if (std::optional<Typed> t = datetimeOperation(op, l, r))
        return *t;
    if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") ||
        op == QLatin1String(">") || op == QLatin1String("<=") || op == QLatin1String(">=")) {
        // Text compared with a date or a number is converted to it, as Oracle converts
        // implicitly (and fails with ORA-01722 on text that is no number).
        if (isDateType(l.type) && !isDateType(r.type) && !isNumberType(r.type))
            r.sql = asDate(r);
        else if (isDateType(r.type) && !isDateType(l.type) && !isNumberType(l.type))
            l.sql = asDate(l);
        else if (isNumberType(l.type) && isTextType(r.type))
            r.sql = asNumber(r);
        else if (isNumberType(r.type) && isTextType(l.type))
            l.sql = asNumber(l);
        return {QLatin1Char('(') + l.sql + QLatin1Char(' ') + op + QLatin1Char(' ') + r.sql +
                    QLatin1Char(')'),
                typeNamed("NUMBER")};
    }
    if (op == QLatin1String("+") || op == QLatin1String("-")) {
        const bool ld = isDateType(l.type), rd = isDateType(r.type);
        if (ld && rd && op == QLatin1String("-"))
            return {QStringLiteral("ora_date_diff(%1, %2)").arg(l.sql, r.sql), typeNamed("NUMBER")};
        if (ld && rd)
            throw OraError(975, QStringLiteral("date + date not allowed"));
        if (ld)
            return {QStringLiteral("ora_date_add(%1, %2%3)")
                        .arg(l.sql, op == QLatin1String("-") ? QStringLiteral("-") : QString(),
                             asNumber(r)),
                    typeNamed("DATE")};
        if (rd && op == QLatin1String("+"))
            return {QStringLiteral("ora_date_add(%1, %2)").arg(r.sql, asNumber(l)),
                    typeNamed("DATE")};
        if (rd)
            raise(932, {QStringLiteral("NUMBER"), QStringLiteral("DATE")});
    }
    if (op == QLatin1String("/"))
        return {QStringLiteral("ora_div(%1, %2)").arg(l.sql, r.sql), typeNamed("NUMBER")};
    if (isDateType(l.type) || isDateType(r.type))
        raise(932, {QStringLiteral("NUMBER"), QStringLiteral("DATE")});
    return {QLatin1Char('(') + asNumber(l) + QLatin1Char(' ') + op + QLatin1Char(' ') +
                asNumber(r) + QLatin1Char(')'),
            typeNamed("NUMBER")};
}

// An analytic function: SQLite's window function of the same name and meaning. Oracle's
// default order of NULLs (last ascending, first descending) is written out, as in ORDER BY.
Translator::Typed Translator::windowFunction(const Expr &e, Scope &scope) {
    if (clause_ != Clause::SelectList && clause_ != Clause::OrderBy)
        raise(30483);
    struct Analytic {
        const char *name;
        int min, max;
        bool keepsType; // the type of its first argument, else NUMBER
    };
    static const Analytic kAnalytic[] = {
        {"ROW_NUMBER", 0, 0, false}, {"RANK", 0, 0, false},         {"DENSE_RANK", 0, 0, false},
        {"LAG", 1, 3, true},         {"LEAD", 1, 3, true},          {"FIRST_VALUE", 1, 1, true},
        {"LAST_VALUE", 1, 1, true},  {"SUM", 1, 1, false},          {"AVG", 1, 1, false},
        {"COUNT", 1, 1, false},      {"MIN", 1, 1, true},           {"MAX", 1, 1, true},
        {"NTILE", 1, 1, false},      {"PERCENT_RANK", 0, 0, false}, {"CUME_DIST", 0, 0, false},
    };
    const QString name = e.parts.size() == 1 && e.link.isEmpty() ? e.parts[0] : QString();
    const Analytic *a =
        std::find_if(std::begin(kAnalytic), std::end(kAnalytic),
                     [&](const Analytic &x) { return name == QLatin1String(x.name); });
    if (a == std::end(kAnalytic))
        invalidIdentifier(e.parts);
    QStringList args;
    ColumnInfo type = typeNamed("NUMBER");
    if (e.star && name == QLatin1String("COUNT")) {
        args.append(QStringLiteral("*"));
    } else {
        checkArgs(e, a->min, a->max);
        for (size_t i = 0; i < e.args.size(); ++i) {
            const Typed t = expr(*e.args[i], scope);
            const bool summed = name == QLatin1String("SUM") || name == QLatin1String("AVG");
            args.append(summed ? asNumber(t) : t.sql);
            if (i == 0 && a->keepsType)
                type = t.type;
        }
    }
    const WindowSpec &w = *e.over;
    QStringList window;
    if (!w.partitionBy.empty()) {
        QStringList terms;
        for (const ExprPtr &p : w.partitionBy)
            terms.append(expr(*p, scope).sql);
        window.append(QStringLiteral("PARTITION BY ") + terms.join(QStringLiteral(", ")));
    }
    if (!w.orderBy.empty()) {
        QStringList terms;
        for (const OrderItem &o : w.orderBy)
            terms.append(expr(*o.expr, scope).sql + orderDirection(o));
        window.append(QStringLiteral("ORDER BY ") + terms.join(QStringLiteral(", ")));
    }
    if (!w.frame.isEmpty())
        window.append(w.frame);
    return {QStringLiteral("%1(%2%3) OVER (%4)")
                .arg(name.toLower(), e.distinct ? QStringLiteral("DISTINCT ") : QString(),
                     args.join(QStringLiteral(", ")), window.join(QLatin1Char(' '))),
            type};
}

Translator::Typed Translator::function(const Expr &e, Scope &scope) {
    if (std::optional<Typed> h = hierarchicalExpr(e))
        return *h;
    if (e.over)
        return windowFunction(e, scope);
    // A PL/SQL collection's element: coll(i)[.field].
    if (e.link.isEmpty() && e.args.size() == 1 && !e.star && host_.isCollection(e.parts)) {
        const QString index = expr(*e.args[0], scope).sql;
        if (std::optional<HostName> element = host_.collectionElement(e.parts, index, e.members))
            return {element->sql, element->type};
    }
    if (!e.members.isEmpty())
        invalidIdentifier(e.parts + e.members);
    if (std::optional<Typed> stored = storedCall(e, scope))
        return *stored;
    if (!e.link.isEmpty())
        raiseUnsupported(QStringLiteral("remote function call ") + e.parts.join(QLatin1Char('.')) +
                         QLatin1Char('@') + e.link);
    if (const PackageFunction *f = packageFunction(e.parts)) {
        const QString package = packageOf(*f);
        if (!package.isEmpty() && !host_.mayUsePackage(package, contexts_.back()))
            invalidIdentifier(e.parts);
        return sqliteCall(e, scope, f->sqlite, f->type, f->min, f->max);
    }
    if (e.parts.size() > 1)
        invalidIdentifier(e.parts); // stored units run in the PL/SQL layer
    for (const ExprPtr &a : e.args)
        if (a->link.startsWith(QLatin1String("=>")))
            invalidIdentifier(e.parts);
    // Aggregates: in the select list, HAVING and ORDER BY only, and not inside each other.
    if (isAggregate(e)) {
        if (clause_ == Clause::NoGroup && !ofOuterColumns(e, scope))
            raise(934);
        ClauseGuard aggregateArguments(*this, Clause::NoGroup);
        return aggregateFunction(e, scope);
    }
    if (std::optional<Typed> t = nullFunction(e, scope))
        return *t;
    return builtinFunction(e, scope);
}

Translator::Typed Translator::sqliteCall(const Expr &e, Scope &scope, const char *fn,
                                         const char *type, int min, int max,
                                         ColumnInfo *firstType) {
    checkArgs(e, min, max);
    QStringList args;
    for (size_t i = 0; i < e.args.size(); ++i) {
        const Typed a = expr(*e.args[i], scope);
        args.append(a.sql);
        if (i == 0 && firstType)
            *firstType = a.type;
    }
    return {QLatin1String(fn) + QLatin1Char('(') + args.join(QStringLiteral(", ")) +
                QLatin1Char(')'),
            typeNamed(type)};
}

Translator::Typed Translator::aggregateFunction(const Expr &e, Scope &scope) {
    const QString &name = e.parts[0];
    auto arg = [&](int i) { return expr(*e.args[size_t(i)], scope); };
    if (name == QLatin1String("COUNT")) {
        if (e.star)
            return {QStringLiteral("count(*)"), typeNamed("NUMBER")};
        checkArgs(e, 1, 1);
        return {QStringLiteral("count(%1%2)")
                    .arg(e.distinct ? QStringLiteral("DISTINCT ") : QString(), arg(0).sql),
                typeNamed("NUMBER")};
    }
    if (name == QLatin1String("SUM") || name == QLatin1String("AVG") ||
        name == QLatin1String("MIN") || name == QLatin1String("MAX")) {
        checkArgs(e, 1, 1);
        const Typed a = arg(0);
        const bool keepsType = name == QLatin1String("MIN") || name == QLatin1String("MAX");
        return {QStringLiteral("%1(%2%3)")
                    .arg(name.toLower(), e.distinct ? QStringLiteral("DISTINCT ") : QString(),
                         keepsType ? a.sql : asNumber(a)),
                keepsType ? a.type : typeNamed("NUMBER")};
    }
    invalidIdentifier(e.parts);
}

// The functions that choose among their arguments by NULL or by value.
std::optional<Translator::Typed> Translator::nullFunction(const Expr &e, Scope &scope) {
    const QString &name = e.parts[0];
    auto arg = [&](int i) { return expr(*e.args[size_t(i)], scope); };
    if (name == QLatin1String("NVL")) {
        checkArgs(e, 2, 2);
        const Typed a = arg(0), b = arg(1);
        return Typed{QStringLiteral("coalesce(%1, %2)").arg(a.sql, b.sql),
                     a.type.dataType.isEmpty() ? b.type : a.type};
    }
    if (name == QLatin1String("NVL2")) {
        checkArgs(e, 3, 3);
        const Typed b = arg(1);
        return Typed{QStringLiteral("CASE WHEN %1 IS NOT NULL THEN %2 ELSE %3 END")
                         .arg(arg(0).sql, b.sql, arg(2).sql),
                     b.type};
    }
    if (name == QLatin1String("COALESCE")) {
        checkArgs(e, 2, -1);
        Typed first = arg(0);
        QStringList args{first.sql};
        for (size_t i = 1; i < e.args.size(); ++i)
            args.append(arg(int(i)).sql);
        return Typed{QStringLiteral("coalesce(%1)").arg(args.join(QStringLiteral(", "))),
                     first.type};
    }
    if (name == QLatin1String("NULLIF")) {
        checkArgs(e, 2, 2);
        const Typed a = arg(0);
        return Typed{QStringLiteral("nullif(%1, %2)").arg(a.sql, arg(1).sql), a.type};
    }
    if (name == QLatin1String("DECODE")) {
        checkArgs(e, 3, -1);
        const Typed x = arg(0);
        QString sql = QStringLiteral("CASE");
        ColumnInfo type = unknownType();
        size_t i = 1;
        for (; i + 1 < e.args.size(); i += 2) {
            Typed search = arg(int(i));
            if (isDateType(x.type) && !isDateType(search.type))
                search.sql = asDate(search);
            const Typed result = arg(int(i + 1));
            if (type.dataType.isEmpty())
                type = result.type;
            sql += QStringLiteral(" WHEN %1 IS %2 THEN %3").arg(x.sql, search.sql, result.sql);
        }
        if (i < e.args.size())
            sql += QStringLiteral(" ELSE ") + arg(int(i)).sql;
        return Typed{sql + QStringLiteral(" END"), type};
    }
    return std::nullopt;
}

Translator::Typed Translator::builtinFunction(const Expr &e, Scope &scope) {
    const QString &name = e.parts[0];
    auto arg = [&](int i) { return expr(*e.args[size_t(i)], scope); };
    if (std::optional<Typed> t = datetimeFunction(e, scope))
        return *t;
    if (name == QLatin1String("CAST"))
        return castExpression(e, scope);
    // (the first argument's type comes with the call: translating it again would name its
    // variables twice)
    if (name == QLatin1String("TRUNC") || name == QLatin1String("ROUND")) {
        ColumnInfo first;
        Typed t = sqliteCall(e, scope, name == QLatin1String("TRUNC") ? "ora_trunc" : "ora_round",
                             "NUMBER", 1, 2, &first);
        if (isDateType(first) || isTimestampType(first)) // a timestamp's is a DATE
            t.type = typeNamed("DATE");
        return t;
    }
    if (name == QLatin1String("GREATEST") || name == QLatin1String("LEAST")) {
        ColumnInfo first;
        Typed t =
            sqliteCall(e, scope, name == QLatin1String("GREATEST") ? "ora_greatest" : "ora_least",
                       "NUMBER", 1, -1, &first);
        t.type = first;
        return t;
    }
    if (name == QLatin1String("TRIM")) {
        checkArgs(e, 1, 1);
        return {QStringLiteral("ora_trim('B', ' ', %1)").arg(arg(0).sql), typeNamed("VARCHAR2")};
    }
    if (name == QLatin1String("USERENV")) {
        checkArgs(e, 1, 1);
        return {QStringLiteral("ora_sys_context('USERENV', %1)").arg(arg(0).sql),
                typeNamed("VARCHAR2")};
    }
    if (const SimpleFunction *f = simpleFunction(name)) {
        ColumnInfo first;
        Typed t = sqliteCall(e, scope, f->sqlite, f->type, f->min, f->max, &first);
        // Case and trimming keep their text's length at most, as Oracle describes them.
        static const QSet<QString> keepLength = {"UPPER", "LOWER", "INITCAP",
                                                 "LTRIM", "RTRIM", "SUBSTR"};
        if (keepLength.contains(name) && isTextType(first) && first.length > 0)
            t.type.length = first.length;
        return t;
    }
    invalidIdentifier(e.parts);
}

Translator::Typed Translator::expr(const Expr &e, Scope &scope) {
    switch (e.kind) {
    case ExprKind::Number:
        return {e.text, typeNamed("NUMBER")};
    case ExprKind::String: {
        // As long as it is, as Oracle describes a literal (SQL*Plus sizes its column by it).
        ColumnInfo type = typeNamed("VARCHAR2");
        type.length = std::max<int>(1, int(e.text.toUtf8().size()));
        return {quoteText(e.text), type};
    }
    case ExprKind::Null:
        return {QStringLiteral("NULL"), unknownType()};
    case ExprKind::Bind:
        return {QStringLiteral("?%1").arg(e.index + 1), unknownType()};
    case ExprKind::Column:
        if (e.parts.size() == 1 && e.parts[0] == QLatin1String("DEFAULT"))
            raise(936);
        return column(e, scope);
    case ExprKind::Unary: {
        if (std::optional<Typed> h = hierarchicalExpr(e))
            return *h;
        if (e.text == QLatin1String("NOT"))
            return {QStringLiteral("(NOT ") + condition(*e.args[0], scope) + QLatin1Char(')'),
                    typeNamed("NUMBER")};
        const Typed a = expr(*e.args[0], scope);
        if (e.text == QLatin1String("+"))
            return a;
        if (isIntervalType(a.type))
            return {QStringLiteral("(-") + a.sql + QLatin1Char(')'), a.type};
        return {QStringLiteral("(-") + asNumber(a) + QLatin1Char(')'), typeNamed("NUMBER")};
    }
    case ExprKind::Binary:
        return binary(e, scope);
    case ExprKind::Function:
        if (std::optional<Typed> literal = intervalLiteral(e))
            return *literal;
        return function(e, scope);
    case ExprKind::Case:
        return caseExpression(e, scope);
    case ExprKind::Subquery: {
        // SQLite would take the first of several rows; Oracle fails with ORA-01427.
        const int width = std::max(1, std::exchange(rowSubquery_, 0));
        QStringList names;
        for (int i = 1; i <= width; ++i)
            names.append(QStringLiteral("C%1").arg(i));
        std::vector<ResultColumn> cols;
        const QString sql = queryText(*e.query, &scope, &cols, &names);
        // One block that aggregates without GROUP BY gives one row, no more: as it stands, it
        // also keeps the aggregates over this query's columns where SQLite finds them.
        const Select &q = *e.query;
        if (q.compound.empty() && q.groupBy.empty() && !q.connectBy &&
            std::any_of(q.items.begin(), q.items.end(),
                        [](const SelectItem &i) { return i.expr && containsAggregate(*i.expr); }))
            return {QLatin1Char('(') + sql + QLatin1Char(')'), cols[0].type};
        QStringList values{QStringLiteral("CASE WHEN count(*) > 1 THEN ora_error(1427) ELSE "
                                          "max(\"C1\") END")};
        for (int i = 2; i <= width; ++i)
            values.append(QStringLiteral("max(\"C%1\")").arg(i));
        return {QStringLiteral("(SELECT %1 FROM (SELECT * FROM (%2) LIMIT 2))")
                    .arg(values.join(QStringLiteral(", ")), sql),
                cols[0].type};
    }
    case ExprKind::Exists: {
        std::vector<ResultColumn> cols;
        const QString sql = queryText(*e.query, &scope, &cols);
        return {(e.negated ? QStringLiteral("(NOT EXISTS (") : QStringLiteral("(EXISTS (")) + sql +
                    QStringLiteral("))"),
                typeNamed("NUMBER")};
    }
    case ExprKind::In:
        return inExpression(e, scope);
    case ExprKind::Between:
        return betweenExpression(e, scope);
    case ExprKind::Like: {
        QString sql =
            QStringLiteral("(%1 %2LIKE %3")
                .arg(expr(*e.args[0], scope).sql, e.negated ? QStringLiteral("NOT ") : QString(),
                     expr(*e.args[1], scope).sql);
        if (e.args.size() == 3)
            sql += QStringLiteral(" ESCAPE ") + expr(*e.args[2], scope).sql;
        return {sql + QLatin1Char(')'), typeNamed("NUMBER")};
    }
    case ExprKind::IsNull:
        return {
            QStringLiteral("(%1 IS %2NULL)")
                .arg(expr(*e.args[0], scope).sql, e.negated ? QStringLiteral("NOT ") : QString()),
            typeNamed("NUMBER")};
    case ExprKind::Sequence:
        return sequenceExpression(e);
    case ExprKind::List: {
        // A row of values stands only where a comparison or IN takes one: (1, 2) in a select
        // list is Oracle's ORA-00907.
        if (!std::exchange(rowValue_, false))
            raise(907);
        QStringList items;
        for (const ExprPtr &a : e.args)
            items.append(expr(*a, scope).sql);
        return {QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')'),
                unknownType()};
    }
    }
    raise(936);
}

// CASE, simple or searched.
Translator::Typed Translator::caseExpression(const Expr &e, Scope &scope) {
    QString sql = QStringLiteral("CASE");
    size_t i = 0;
    if (e.hasOperand)
        sql += QLatin1Char(' ') + expr(*e.args[i++], scope).sql;
    ColumnInfo type = unknownType();
    const size_t pairsEnd = e.args.size() - (e.hasElse ? 1 : 0);
    for (; i < pairsEnd; i += 2) {
        const QString when =
            e.hasOperand ? expr(*e.args[i], scope).sql : condition(*e.args[i], scope);
        const Typed then = expr(*e.args[i + 1], scope);
        if (type.dataType.isEmpty())
            type = then.type;
        sql += QStringLiteral(" WHEN %1 THEN %2").arg(when, then.sql);
    }
    if (e.hasElse)
        sql += QStringLiteral(" ELSE ") + expr(*e.args.back(), scope).sql;
    return {sql + QStringLiteral(" END"), type};
}

// [NOT] IN (list) or IN (subquery), with a row of several columns on the left.
Translator::Typed Translator::inExpression(const Expr &e, Scope &scope) {
    if (hasOuterMarker(*e.args[0]))
        raise(1719);
    const bool row = e.args[0]->kind == ExprKind::List;
    rowValue_ = row;
    const Typed x = expr(*e.args[0], scope);
    QString right;
    if (e.query) {
        std::vector<ResultColumn> cols;
        right = queryText(*e.query, &scope, &cols);
        const size_t width = e.args[0]->kind == ExprKind::List ? e.args[0]->args.size() : 1;
        if (cols.size() != width)
            raise(cols.size() > width ? 913 : 947);
    } else {
        QStringList items;
        for (size_t i = 1; i < e.args.size(); ++i) {
            rowValue_ = row && e.args[i]->kind == ExprKind::List;
            Typed item = expr(*e.args[i], scope);
            if (isDateType(x.type) && !isDateType(item.type))
                item.sql = asDate(item);
            else if (isNumberType(x.type) && isTextType(item.type))
                item.sql = asNumber(item);
            items.append(item.sql);
        }
        right = items.join(QStringLiteral(", "));
    }
    return {QStringLiteral("(%1 %2IN (%3))")
                .arg(x.sql, e.negated ? QStringLiteral("NOT ") : QString(), right),
            typeNamed("NUMBER")};
}

// [NOT] BETWEEN low AND high.
Translator::Typed Translator::betweenExpression(const Expr &e, Scope &scope) {
    const Typed x = expr(*e.args[0], scope);
    Typed lo = expr(*e.args[1], scope), hi = expr(*e.args[2], scope);
    if (isDateType(x.type)) {
        lo.sql = asDate(lo);
        hi.sql = asDate(hi);
    } else if (isNumberType(x.type)) {
        lo.sql = asNumber(lo);
        hi.sql = asNumber(hi);
    }
    return {QStringLiteral("(%1 %2BETWEEN %3 AND %4)")
                .arg(x.sql, e.negated ? QStringLiteral("NOT ") : QString(), lo.sql, hi.sql),
            typeNamed("NUMBER")};
}

// sequence.NEXTVAL and CURRVAL, where Oracle allows them.
Translator::Typed Translator::sequenceExpression(const Expr &e) {
    ObjectName name;
    name.name = e.parts.last();
    if (e.parts.size() == 2)
        name.owner = e.parts[0];
    else if (e.parts.size() > 2)
        invalidIdentifier(e.parts);
    name.link = e.link;
    if (!name.link.isEmpty())
        raiseUnsupported(QStringLiteral("remote sequence"));
    const ObjectInfo seq =
        host_.resolveObject(name, contexts_.back(), Lookup::Sequence, Access::Select);
    noteRead(seq);
    writes_ = true;
    // One NEXTVAL per row, however often the statement names it: the later ones read
    // the value the first took (the row's values are computed left to right).
    QString function = e.text.toLower();
    if (e.text == QLatin1String("NEXTVAL") &&
        !nextvalTaken_.insert(seq.owner + QLatin1Char('.') + seq.name).second)
        function = QStringLiteral("currval");
    return {
        QStringLiteral("ora_%1(%2, %3)").arg(function, quoteText(seq.owner), quoteText(seq.name)),
        typeNamed("NUMBER")};
}

// A stored function of that name, called with its arguments translated here. Names of
// Oracle's own functions stay SQL functions unless qualified.
std::optional<Translator::Typed> Translator::storedCall(const Expr &e, Scope &scope) {
    // Those with a translation of their own, beside the one-to-one ones.
    static const QSet<QString> builtins = {
        "COUNT",  "SUM",    "AVG",   "MIN",   "MAX",      "NVL",   "NVL2", "COALESCE",
        "NULLIF", "DECODE", "TRUNC", "ROUND", "GREATEST", "LEAST", "TRIM", "USERENV"};
    if (e.parts.size() == 1 && e.link.isEmpty() &&
        (builtins.contains(e.parts[0]) || simpleFunction(e.parts[0])))
        return std::nullopt;
    QStringList arguments, names;
    for (const ExprPtr &a : e.args) {
        names.append(a->link.startsWith(QLatin1String("=>")) ? a->link.mid(2) : QString());
        arguments.append(expr(*a, scope).sql);
    }
    if (std::optional<HostName> f = host_.storedFunction(e.parts, e.link, arguments, names)) {
        noteFunction(e.link);
        return Typed{f->sql, f->type};
    }
    return std::nullopt;
}

bool Translator::isAggregate(const Expr &e) {
    if (e.kind != ExprKind::Function || e.over || e.parts.size() != 1 || !e.link.isEmpty())
        return false;
    const QString &n = e.parts[0];
    return n == QLatin1String("COUNT") || n == QLatin1String("SUM") || n == QLatin1String("AVG") ||
           n == QLatin1String("MIN") || n == QLatin1String("MAX");
}

// An aggregate of a subquery over the enclosing query's columns only is the enclosing query's
// (SQLite reads it so too): the subquery's WHERE may use it where the enclosing query may
// aggregate (its select list, HAVING or ORDER BY).
bool Translator::ofOuterColumns(const Expr &aggregate, Scope &scope) {
    if (!scope.outer || !scope.outerAggregates || aggregate.args.empty())
        return false;
    UseCollector collector(*this);
    {
        ClauseGuard arguments(*this, Clause::NoGroup);
        for (const ExprPtr &a : aggregate.args)
            expr(*a, scope);
    }
    const std::vector<ColumnUse> &uses = collector.uses;
    return !uses.empty() && std::none_of(uses.begin(), uses.end(), [&](const ColumnUse &u) {
        return std::any_of(scope.tables.begin(), scope.tables.end(),
                           [&](const ScopeTable &t) { return t.sqlAlias == u.sqlAlias; });
    });
}

// Whether one of the columns used belongs to a table of the scope or of a scope around it
// (and not only to a subquery's own tables).
bool Translator::namesRowOf(const std::vector<ColumnUse> &uses, const Scope &scope) {
    for (const Scope *s = &scope; s; s = s->outer)
        for (const ScopeTable &t : s->tables)
            for (const ColumnUse &u : uses)
                if (u.sqlAlias == t.sqlAlias)
                    return true;
    return false;
}

bool Translator::containsAggregate(const Expr &e) {
    if (isAggregate(e))
        return true;
    if (e.kind == ExprKind::Subquery || e.kind == ExprKind::Exists)
        return false;
    for (const ExprPtr &a : e.args)
        if (a && containsAggregate(*a))
            return true;
    return false;
}

// Every column outside an aggregate must be one of the GROUP BY expressions, or inside one.
void Translator::checkGrouped(const Expr &e, Scope &scope, const QStringList &groups,
                              bool hasGroupBy) {
    switch (e.kind) {
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Null:
    case ExprKind::Bind:
    case ExprKind::Sequence:
    case ExprKind::Subquery:
    case ExprKind::Exists:
        return;
    default:
        break;
    }
    if (isAggregate(e))
        return;
    if (e.kind == ExprKind::Column && e.parts.size() == 1 &&
        (e.parts[0] == QLatin1String("SYSDATE") || e.parts[0] == QLatin1String("USER") ||
         e.parts[0] == QLatin1String("UID") || e.parts[0] == QLatin1String("ROWNUM") ||
         !eventAttribute(e.parts[0]).isEmpty()))
        return;
    const QString sql = expr(e, scope).sql;
    if (groups.contains(sql))
        return;
    // A name that is no column (a PL/SQL variable, a function without arguments) is one value.
    if (e.kind == ExprKind::Column && !sql.startsWith(QLatin1Char('"')))
        return;
    if (e.kind == ExprKind::Column)
        raise(hasGroupBy ? 979 : 937);
    for (const ExprPtr &a : e.args)
        if (a)
            checkGrouped(*a, scope, groups, hasGroupBy);
}

// ---- DML ----

// CAST(value AS type): the value as a column of that type would keep it, except that text too
// long for its type is ORA-25137.
Translator::Typed Translator::castExpression(const Expr &e, Scope &scope) {
    const QStringList spec = e.text.split(QLatin1Char('|'));
    if (spec.size() != 4 || e.args.size() != 1)
        raise(905); // CAST(a, b): missing keyword (AS), as Oracle reads it
    ColumnInfo type = typeNamed(spec.value(0).toLatin1().constData());
    if (spec.value(1).toInt() > 0)
        type.length = spec.value(1).toInt();
    if (spec.value(2).toInt() >= 0 || isNumberType(type))
        type.precision = spec.value(2).toInt();
    if (spec.value(3).toInt() >= 0 || isNumberType(type))
        type.scale = spec.value(3).toInt();
    const Typed value = expr(*e.args[0], scope);
    if (isTextType(type))
        return {QStringLiteral("ora_cast_text(%1, %2, '%3')")
                    .arg(asText(value), QString::number(type.length),
                         type.dataType == QLatin1String("CHAR") ? "C" : "V"),
                type};
    const bool datetimeTarget = isDateType(type) || isTimestampType(type) || isIntervalType(type);
    if (datetimeTarget && isNumberType(value.type))
        raise(932, {type.dataType, QStringLiteral("NUMBER")});
    if ((isIntervalType(type) && (isDateType(value.type) || isTimestampType(value.type))) ||
        (isNumberType(type) &&
         (isDateType(value.type) || isTimestampType(value.type) || isIntervalType(value.type))))
        raise(932, {type.dataType, value.type.dataType});
    ObjectInfo none;
    const QString sql = isNumberType(type) ? asNumber(value) : value.sql;
    return {storeValue(sql, type, none), type};
}

// A value for a column: a date, timestamp or interval stored in a text column is its text in
// the session's format, as Oracle converts it.
QString Translator::valueFor(const Typed &value, const ColumnInfo &c) {
    return isTextType(c) ? asText(value) : value.sql;
}

QString Translator::storeValue(const QString &value, const ColumnInfo &c, const ObjectInfo &table) {
    const QString &t = c.dataType;
    const char *kind = t == QLatin1String("NUMBER") || t == QLatin1String("FLOAT")   ? "N"
                       : t == QLatin1String("DATE")                                  ? "D"
                       : t == QLatin1String("TIMESTAMP")                             ? "T"
                       : isYearMonthType(c)                                          ? "Y"
                       : isIntervalType(c)                                           ? "S"
                       : t == QLatin1String("CHAR")                                  ? "C"
                       : t == QLatin1String("VARCHAR2") || t == QLatin1String("RAW") ? "V"
                                                                                     : "L";
    const QString columnName =
        QStringLiteral("\"%1\".\"%2\".\"%3\"").arg(table.owner, table.name, c.name);
    // A RAW is kept as its hexadecimal text: two digits a byte, checked and in capitals.
    if (t == QLatin1String("RAW"))
        return QStringLiteral("ora_store(ora_hextoraw(%1), 'V', %2, NULL, NULL, %3, %4)")
            .arg(value, QString::number(c.length * 2), quoteText(columnName),
                 QString::number(c.nullable ? 0 : nullError_));
    // A mandatory column refuses NULL here, with Oracle's error for the statement (SQLite
    // would give an integer row key a number of its own instead).
    const int nullError = c.nullable ? 0 : nullError_;
    return QStringLiteral("ora_store(%1, '%2', %3, %4, %5, %6, %7)")
        .arg(value, QLatin1String(kind), QString::number(c.length),
             c.precision < 0 ? QStringLiteral("NULL") : QString::number(c.precision),
             c.scale < 0 ? QStringLiteral("NULL") : QString::number(c.scale), quoteText(columnName),
             QString::number(nullError));
}

QString Translator::defaultValue(const ColumnInfo &column, const ObjectInfo &table) {
    if (column.defaultText.trimmed().isEmpty())
        return QStringLiteral("NULL");
    ExprPtr e = parseExpression(column.defaultText);
    Scope empty;
    return storeValue(valueFor(expr(*e, empty), column), column, table);
}

QString Translator::tableExpression(const Expr &e, const ObjectInfo &table) {
    contexts_ = {host_.defaultContext()};
    Scope scope;
    ScopeTable t;
    t.qualifier = table.name;
    t.owner = table.owner;
    t.name = table.name;
    t.columns = table.columns;
    scope.tables.push_back(t);
    return expr(e, scope).sql;
}

void Translator::noteRead(const ObjectInfo &info) {
    if (info.owner == QLatin1String("SYS") && info.name == QLatin1String("DUAL"))
        return; // every database has one
    readSchemas_.insert(info.schema);
}

void Translator::noteFunction(const QString &link) {
    if (link.isEmpty() && contexts_.back().schema.isEmpty())
        readSchemas_.insert(QString());
    else
        readsAnywhere_ = true;
}

bool Translator::shipToLink(Translation &t, const ObjectName &target) {
    if (t.target.schema.isEmpty())
        return false; // this database, or a link back to it
    // The read (L_) and write (W_) attachments of a link are the same database.
    t.shipped = !readsAnywhere_ &&
                std::all_of(readSchemas_.begin(), readSchemas_.end(), [&](const QString &schema) {
                    return schema.mid(1) == t.target.schema.mid(1);
                });
    if (t.shipped)
        t.remoteLink = target.link;
    return t.shipped;
}

// RETURNING: SQLite's own, which gives each changed row as it was stored (after the BEFORE
// row triggers, which run inside the statement) or, for DELETE, as it was. Its expressions
// name the table by its stored name: SQLite knows no alias there.
void Translator::returning(Translation &t, const std::vector<ExprPtr> &items,
                           const QString &alias) {
    if (items.empty())
        return;
    if (!t.target.schema.isEmpty())
        raiseUnsupported(QStringLiteral("RETURNING of a table over a database link"));
    Scope scope;
    ScopeTable table = tableOf(t.target, alias);
    table.sqlAlias = t.target.owner + QLatin1Char('.') + t.target.name;
    scope.tables.push_back(table);
    QStringList sql;
    for (const ExprPtr &item : items) {
        if (containsAggregate(*item))
            raiseUnsupported(QStringLiteral("an aggregate in RETURNING"));
        const Typed value = expr(*item, scope);
        sql.append(value.sql);
        t.columns.push_back({QStringLiteral("C%1").arg(sql.size()), value.type});
    }
    t.sql += QStringLiteral(" RETURNING ") + sql.join(QStringLiteral(", "));
    t.returns = true;
}

// An INSERT into a linked table: shipped whole when it reads only there; otherwise the rows
// are made here, as the query `sql` with the inserted columns in order, and inserted there
// one by one.
Translation Translator::remoteInsert(const InsertStatement &s, Translation t,
                                     const std::vector<const ColumnInfo *> &targets) {
    QStringList positional, names, marks;
    for (size_t i = 0; i < targets.size(); ++i) {
        positional.append(QStringLiteral("C%1").arg(i + 1));
        names.append(quoteName(targets[i]->name));
        marks.append(QStringLiteral(":%1").arg(i + 1));
    }
    std::vector<ResultColumn> cols;
    bool defaults = false;
    if (s.query) {
        t.sql = queryText(*s.query, nullptr, &cols, &positional);
        if (cols.size() != targets.size())
            raise(cols.size() > targets.size() ? 913 : 947);
    } else {
        if (s.values.size() != targets.size())
            raise(s.values.size() < targets.size() ? 947 : 913);
        Scope scope;
        QStringList items;
        for (size_t i = 0; i < targets.size(); ++i) {
            const Expr &v = *s.values[i];
            if (v.kind == ExprKind::Column && v.parts.size() == 1 &&
                v.parts[0] == QLatin1String("DEFAULT")) {
                defaults = true; // known there only
                items.append(QStringLiteral("NULL AS ") + quoteName(positional[int(i)]));
                cols.push_back({positional[int(i)], ColumnInfo{}});
                continue;
            }
            const Typed typed = expr(v, scope);
            items.append(typed.sql + QStringLiteral(" AS ") + quoteName(positional[int(i)]));
            cols.push_back({positional[int(i)], typed.type});
        }
        t.sql = QStringLiteral("SELECT ") + items.join(QStringLiteral(", "));
    }
    t.columns = cols;
    t.remoteInsert = QStringLiteral("INSERT INTO %1.%2 (%3) VALUES (%4)")
                         .arg(quoteName(t.target.owner), quoteName(t.target.name),
                              names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    t.writes = false; // here it only reads
    if (!shipToLink(t, s.table)) {
        if (defaults)
            raiseUnsupported(QStringLiteral("DEFAULT in an INSERT over a database link"));
        t.remoteLink = s.table.link;
    }
    return t;
}

ObjectInfo Translator::dmlTarget(const ObjectName &name, Access access) {
    contexts_ = {host_.defaultContext()};
    writes_ = true;
    ObjectInfo info = host_.resolveObject(name, contexts_.back(), Lookup::WriteTarget, access);
    if (info.type == ViewObject)
        raise(1732);
    if (info.type != TableObject)
        raise(942);
    return info;
}

Translation Translator::insert(const InsertStatement &s) {
    nullError_ = 1400;
    Translation t;
    t.target = dmlTarget(s.table, Access::Insert);
    const ObjectInfo &table = t.target;
    std::vector<const ColumnInfo *> targets;
    if (s.columns.isEmpty()) {
        for (const ColumnInfo &c : table.columns)
            targets.push_back(&c);
    } else {
        for (const QString &name : s.columns) {
            const ColumnInfo *c = table.column(name);
            if (!c)
                invalidIdentifier({name});
            if (std::find(targets.begin(), targets.end(), c) != targets.end())
                raise(957);
            targets.push_back(c);
        }
    }
    if (!table.schema.isEmpty()) {
        returning(t, s.returning, s.alias); // refused over a link
        return remoteInsert(s, t, targets);
    }
    QStringList names, values;
    for (const ColumnInfo *c : targets)
        names.append(quoteName(c->name));
    // Columns left out get their defaults, evaluated here as Oracle evaluates them.
    QStringList defaultNames, defaultValues;
    for (const ColumnInfo &c : table.columns) {
        if (std::find(targets.begin(), targets.end(), &c) != targets.end())
            continue;
        if (!c.defaultText.isEmpty()) {
            defaultNames.append(quoteName(c.name));
            defaultValues.append(defaultValue(c, table));
        } else if (!c.nullable) { // left out without a default: ORA-01400
            defaultNames.append(quoteName(c.name));
            defaultValues.append(storeValue(QStringLiteral("NULL"), c, table));
        }
    }
    Scope scope;
    if (table.schema.isEmpty() && host_.hasBeforeInsertTriggers(table)) {
        t = insertThroughTriggers(s, t, targets);
        returning(t, s.returning, s.alias);
        return t;
    }
    if (s.query) {
        QStringList positional;
        for (size_t i = 0; i < targets.size(); ++i)
            positional.append(QStringLiteral("C%1").arg(i + 1));
        std::vector<ResultColumn> cols;
        const QString inner = queryText(*s.query, nullptr, &cols, &positional);
        for (size_t i = 0; i < targets.size(); ++i)
            values.append(storeValue(quoteName(positional[int(i)]), *targets[i], table));
        t.sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (%4)")
                    .arg(table.sqlName(), (names + defaultNames).join(QStringLiteral(", ")),
                         (values + defaultValues).join(QStringLiteral(", ")), inner);
    } else {
        if (s.values.size() < targets.size())
            raise(947);
        if (s.values.size() > targets.size())
            raise(913);
        for (size_t i = 0; i < targets.size(); ++i) {
            const Expr &v = *s.values[i];
            if (v.kind == ExprKind::Column && v.parts.size() == 1 &&
                v.parts[0] == QLatin1String("DEFAULT"))
                values.append(defaultValue(*targets[i], table));
            else
                values.append(
                    storeValue(valueFor(expr(v, scope), *targets[i]), *targets[i], table));
        }
        t.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table.sqlName(), (names + defaultNames).join(QStringLiteral(", ")),
                         (values + defaultValues).join(QStringLiteral(", ")));
    }
    t.writes = true;
    returning(t, s.returning, s.alias);
    return t;
}

// BEFORE INSERT row triggers see every row before it is stored and may change it: each row's
// values (all columns, defaults included) go through ora_before_insert, which runs them and
// keeps the row as they left it; the INSERT takes the columns back with ora_new.
Translation Translator::insertThroughTriggers(const InsertStatement &s, Translation t,
                                              const std::vector<const ColumnInfo *> &targets) {
    const ObjectInfo &table = t.target;
    const int savedNullError = nullError_;
    nullError_ = 0; // a trigger may still fill a mandatory column
    QStringList positional;
    for (size_t i = 0; i < targets.size(); ++i)
        positional.append(QStringLiteral("C%1").arg(i + 1));
    std::vector<ResultColumn> cols;
    const QString inner = s.query ? queryText(*s.query, nullptr, &cols, &positional) : QString();
    if (!s.query) {
        if (s.values.size() < targets.size())
            raise(947);
        if (s.values.size() > targets.size())
            raise(913);
    }
    Scope scope;
    QStringList rowValues, names, stored;
    for (const ColumnInfo &c : table.columns) {
        // (targets point into the caller's copy of the table: matched by name)
        const auto at = std::find_if(targets.begin(), targets.end(), [&](const ColumnInfo *target) {
            return target->name == c.name;
        });
        QString value;
        if (at == targets.end()) {
            value = c.defaultText.isEmpty() ? QStringLiteral("NULL") : defaultValue(c, table);
        } else {
            const size_t i = size_t(at - targets.begin());
            if (s.query) {
                value = storeValue(quoteName(positional[int(i)]), c, table);
            } else {
                const Expr &v = *s.values[i];
                value = v.kind == ExprKind::Column && v.parts.size() == 1 &&
                                v.parts[0] == QLatin1String("DEFAULT")
                            ? defaultValue(c, table)
                            : storeValue(valueFor(expr(v, scope), c), c, table);
            }
        }
        rowValues.append(value);
        names.append(quoteName(c.name));
    }
    nullError_ = savedNullError;
    int index = 0;
    for (const ColumnInfo &c : table.columns)
        stored.append(storeValue(QStringLiteral("ora_new(\"H\", %1)").arg(index++), c, table));
    t.sql = QStringLiteral(
                "INSERT INTO %1 (%2) SELECT %3 FROM (SELECT ora_before_insert(%4, %5) AS \"H\"%6)")
                .arg(table.sqlName(), names.join(QStringLiteral(", ")),
                     stored.join(QStringLiteral(", ")))
                .arg(table.id)
                .arg(rowValues.join(QStringLiteral(", ")),
                     s.query ? QStringLiteral(" FROM (%1)").arg(inner) : QString());
    t.writes = true;
    return t;
}

// BEFORE UPDATE row triggers see each row's new values before they are stored and may change
// them: ora_before_update runs them with the row's :NEW and :OLD values and keeps :NEW as they
// left it; the UPDATE stores the columns it sets and those the triggers assign from there.
// The SET of an UPDATE whose table has BEFORE UPDATE row triggers: the row goes through them
// (ora_before_update) with its new and old values, and what they leave is stored.
QString Translator::triggeredSet(const ObjectInfo &table, const ScopeTable &st,
                                 const QHash<QString, QString> &newValues,
                                 const QStringList &setNames, const QStringList &triggered) {
    QStringList rowValues, oldValues, storedNames, stored;
    std::vector<std::pair<const ColumnInfo *, int>> storedColumns; // and their place in the row
    int index = 0;
    for (const ColumnInfo &c : table.columns) {
        const QString current = quoteName(st.sqlAlias) + QLatin1Char('.') + quoteName(c.name);
        rowValues.append(newValues.value(c.name, current));
        oldValues.append(current);
        if (newValues.contains(c.name) || triggered.contains(c.name))
            storedColumns.emplace_back(&c, index);
        ++index;
    }
    for (size_t i = 0; i < storedColumns.size(); ++i) {
        const auto &[column, place] = storedColumns[i];
        storedNames.append(quoteName(column->name));
        const bool last = i + 1 == storedColumns.size(); // the row is done after it
        stored.append(
            storeValue(QStringLiteral("ora_new(\"H\", %1%2)").arg(place).arg(last ? ", 1" : ""),
                       *column, table));
    }
    return QStringLiteral("(%1) = (SELECT %2 FROM (SELECT ora_before_update(%3, %4, %5) AS \"H\"))")
        .arg(storedNames.join(QStringLiteral(", ")), stored.join(QStringLiteral(", ")))
        .arg(table.id)
        .arg(quoteText(setNames.join(QLatin1Char(','))),
             (rowValues + oldValues).join(QStringLiteral(", ")));
}

Translation Translator::update(const UpdateStatement &s) {
    Translation t;
    t.target = dmlTarget(s.table, Access::Update);
    const ObjectInfo &table = t.target;
    Scope scope;
    ScopeTable st = tableOf(table, s.alias);
    scope.tables.push_back(st);
    const std::optional<QStringList> triggered =
        table.schema.isEmpty() ? host_.beforeUpdateColumns(table) : std::nullopt;
    nullError_ = triggered ? 0 : 1407; // a trigger may still fill a mandatory column
    QStringList sets, setNames;
    QHash<QString, QString> newValues; // column → its value before the triggers run
    for (const Assignment &a : s.assignments) {
        std::vector<const ColumnInfo *> cols;
        for (const QString &name : a.columns) {
            const ColumnInfo *c = table.column(name);
            if (!c)
                invalidIdentifier({name});
            cols.push_back(c);
            setNames.append(c->name);
        }
        const Expr &v = *a.value;
        if (cols.size() == 1) {
            QString value;
            if (v.kind == ExprKind::Column && v.parts.size() == 1 &&
                v.parts[0] == QLatin1String("DEFAULT"))
                value = defaultValue(*cols[0], table);
            else
                value = storeValue(valueFor(expr(v, scope), *cols[0]), *cols[0], table);
            sets.append(quoteName(cols[0]->name) + QStringLiteral(" = ") + value);
            newValues.insert(cols[0]->name, value);
        } else {
            if (v.kind != ExprKind::Subquery)
                raise(907);
            QStringList positional;
            for (size_t i = 0; i < cols.size(); ++i)
                positional.append(QStringLiteral("C%1").arg(i + 1));
            std::vector<ResultColumn> qcols;
            const QString sql = queryText(*v.query, &scope, &qcols, &positional);
            if (qcols.size() != cols.size())
                raise(qcols.size() > cols.size() ? 913 : 947);
            QStringList names;
            for (size_t i = 0; i < cols.size(); ++i) {
                names.append(quoteName(cols[i]->name));
                newValues.insert(cols[i]->name, QStringLiteral("(SELECT %1 FROM (%2))")
                                                    .arg(quoteName(positional[int(i)]), sql));
            }
            sets.append(QStringLiteral("(%1) = (%2)").arg(names.join(QStringLiteral(", ")), sql));
        }
    }
    nullError_ = 1407;
    if (triggered)
        sets = {triggeredSet(table, st, newValues, setNames, *triggered)};
    t.sql = QStringLiteral("UPDATE %1 AS %2 SET %3")
                .arg(table.sqlName(), quoteName(st.sqlAlias), sets.join(QStringLiteral(", ")));
    if (s.where)
        t.sql += QStringLiteral(" WHERE ") + condition(*s.where, scope);
    t.writes = true;
    shipToLink(t, s.table);
    returning(t, s.returning, s.alias);
    return t;
}

Translation Translator::remove(const DeleteStatement &s) {
    Translation t;
    t.target = dmlTarget(s.table, Access::Delete);
    Scope scope;
    ScopeTable st = tableOf(t.target, s.alias);
    scope.tables.push_back(st);
    t.sql = QStringLiteral("DELETE FROM %1 AS %2").arg(t.target.sqlName(), quoteName(st.sqlAlias));
    if (s.where)
        t.sql += QStringLiteral(" WHERE ") + condition(*s.where, scope);
    t.writes = true;
    shipToLink(t, s.table);
    returning(t, s.returning, s.alias);
    return t;
}

} // namespace nevdb
