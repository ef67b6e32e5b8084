// Hierarchical queries: [START WITH cond] CONNECT BY [NOCYCLE] cond [ORDER SIBLINGS BY ...].
//
// The query's one source becomes a recursive common table expression of its rows with the
// hierarchy's values: the level, the path of the values CONNECT BY takes of the parent with
// PRIOR (to find a row that is its own ancestor), the carried values of SYS_CONNECT_BY_PATH
// and CONNECT_BY_ROOT, and the sibling order. The rows leave the queue deepest first, so
// each row's descendants follow it before its next sibling: Oracle's depth-first order.
// WHERE, grouping and ORDER BY then apply to that table as to any other source.

#include "Translator.h"
#include "embedded/OraError.h"

#include <QScopeGuard>

namespace nevdb {

namespace {

const QString kLevel = QStringLiteral("\"NEVRAL$LEVEL\"");
const QString kPath = QStringLiteral("\"NEVRAL$PATH\"");
const QString kRowid = QStringLiteral("\"NEVRAL$ROWID\"");

// Levels past this one are a CONNECT BY without end (as `connect by 1 = 1`): it stops with
// Oracle's error for a hierarchy too large instead of running until memory is gone.
constexpr int kMaxLevel = 10000000;

bool isConnectByPath(const Expr &e) {
    return e.kind == ExprKind::Function && e.parts.size() == 1 &&
           e.parts[0] == QLatin1String("SYS_CONNECT_BY_PATH") && !e.over;
}

bool isConnectByRoot(const Expr &e) {
    return e.kind == ExprKind::Unary && e.text == QLatin1String("CONNECT_BY_ROOT");
}

// The expressions of one block (not of its subqueries) that `match`.
template <typename Match> void collect(const Expr *e, Match match, std::vector<const Expr *> &out) {
    if (!e)
        return;
    if (match(*e)) {
        out.push_back(e);
        return;
    }
    for (const ExprPtr &a : e->args)
        collect(a.get(), match, out);
}

} // namespace

QString Translator::hierarchicalSource(const Select &s, Scope &scope, const QStringList &sources,
                                       Hierarchy &outcome) {
    if (s.from.size() != 1 || scope.tables.size() != 1)
        raiseUnsupported(QStringLiteral("CONNECT BY over a join"));
    const ScopeTable &table = scope.tables.front();
    const QString child = quoteName(table.sqlAlias);
    Scope parentScope;
    parentScope.outer = scope.outer;
    parentScope.tables = {table};
    parentScope.tables.front().sqlAlias = QStringLiteral("q%1").arg(++aliasCounter_);
    const QString parent = quoteName(parentScope.tables.front().sqlAlias);
    const QString cte = quoteName(QStringLiteral("q%1").arg(++aliasCounter_));

    // LEVEL is 1 in START WITH and the child's level in CONNECT BY.
    Hierarchy building;
    Hierarchy *const enclosing = hierarchy_;
    hierarchy_ = &building;
    const auto restore = qScopeGuard([&] { hierarchy_ = enclosing; });
    building.level = QStringLiteral("1");

    QStringList first{child + QStringLiteral(".*")}, next{child + QStringLiteral(".*")};
    if (table.hasRowid) {
        first.append(child + QStringLiteral(".rowid AS ") + kRowid);
        next.append(child + QStringLiteral(".rowid"));
    }
    first.append(QStringLiteral("1 AS ") + kLevel);
    next.append(parent + QLatin1Char('.') + kLevel + QStringLiteral(" + 1"));

    // A row is known to its descendants by what CONNECT BY takes of it with PRIOR.
    std::vector<const Expr *> priors;
    collect(
        s.connectBy.get(),
        [](const Expr &e) { return e.kind == ExprKind::Unary && e.text == QLatin1String("PRIOR"); },
        priors);
    QStringList keys;
    for (const Expr *p : priors)
        keys.append(QStringLiteral("quote(") + expr(*p->args[0], scope).sql + QLatin1Char(')'));
    const QString key =
        keys.isEmpty()
            ? QStringLiteral("''")
            : QStringLiteral("hex(") + keys.join(QStringLiteral(" || ',' || ")) + QLatin1Char(')');
    first.append(QStringLiteral("'/' || %1 || '/' AS ").arg(key) + kPath);
    next.append(parent + QLatin1Char('.') + kPath + QStringLiteral(" || %1 || '/'").arg(key));

    // The expressions of the block's clauses after CONNECT BY that match.
    const auto inBlock = [&s](auto match) {
        std::vector<const Expr *> found;
        for (const SelectItem &item : s.items)
            collect(item.expr.get(), match, found);
        collect(s.where.get(), match, found);
        for (const ExprPtr &g : s.groupBy)
            collect(g.get(), match, found);
        collect(s.having.get(), match, found);
        if (!s.orderSiblings)
            for (const OrderItem &o : s.orderBy)
                collect(o.expr.get(), match, found);
        return found;
    };

    // SYS_CONNECT_BY_PATH and CONNECT_BY_ROOT, carried from each row to its children.
    const std::vector<const Expr *> carried =
        inBlock([](const Expr &e) { return isConnectByPath(e) || isConnectByRoot(e); });
    std::map<QString, Typed> carriedBySql; // one column for the same value named twice
    for (const Expr *c : carried) {
        const bool path = isConnectByPath(*c);
        if (path && c->args.size() != 2)
            raise(909);
        const Typed x = expr(*c->args[0], scope);
        const QString separator = path ? expr(*c->args[1], scope).sql : QString();
        const QString initial =
            path ? QStringLiteral("ora_concat(%1, %2)").arg(separator, x.sql) : x.sql;
        Typed &value = carriedBySql[initial + (path ? QStringLiteral(" path") : QString())];
        if (value.sql.isEmpty()) {
            const QString column = quoteName(QStringLiteral("NEVRAL$C%1").arg(carriedBySql.size()));
            first.append(initial + QStringLiteral(" AS ") + column);
            next.append(path ? QStringLiteral("ora_concat(%1.%2, ora_concat(%3, %4))")
                                   .arg(parent, column, separator, x.sql)
                             : parent + QLatin1Char('.') + column);
            value.sql = child + QLatin1Char('.') + column;
            value.type = x.type;
            if (path) {
                value.type.dataType = QStringLiteral("VARCHAR2");
                value.type.length = 4000;
            }
        }
        outcome.carried[c] = value;
    }

    // The queue gives the deepest row first, siblings in their ORDER SIBLINGS BY order, else
    // in the order they were stored.
    QStringList order{kLevel + QStringLiteral(" DESC")};
    if (s.orderSiblings) {
        for (size_t i = 0; i < s.orderBy.size(); ++i) {
            const OrderItem &o = s.orderBy[i];
            if (o.expr->kind == ExprKind::Number)
                raiseUnsupported(QStringLiteral("ORDER SIBLINGS BY a position"));
            const QString column = quoteName(QStringLiteral("NEVRAL$S%1").arg(i + 1));
            const QString value = expr(*o.expr, scope).sql;
            first.append(value + QStringLiteral(" AS ") + column);
            next.append(value);
            order.append(column + orderDirection(o));
        }
    }
    if (table.hasRowid)
        order.append(kRowid);

    const QString start =
        s.startWith ? QStringLiteral(" WHERE ") + condition(*s.startWith, scope) : QString();
    building.level = QStringLiteral("(%1.%2 + 1)").arg(parent, kLevel);
    building.prior = &parentScope;
    const QString connectBy = condition(*s.connectBy, scope);
    building.prior = nullptr;
    QStringList connect{connectBy};
    // A child that is one of its row's ancestors, by the values PRIOR takes.
    const QString loop =
        keys.isEmpty()
            ? QString()
            : QStringLiteral("instr(%1.%2, '/' || %3 || '/') > 0").arg(parent, kPath, key);
    if (!keys.isEmpty())
        connect.append(
            s.noCycle ? QStringLiteral("NOT ") + loop
                      : QStringLiteral("CASE WHEN %1 THEN ora_error(1436) ELSE 1 END").arg(loop));
    connect.append(QStringLiteral("CASE WHEN %1.%2 >= %3 THEN ora_error(30009) ELSE 1 END")
                       .arg(parent, kLevel)
                       .arg(kMaxLevel));

    // CONNECT_BY_ISLEAF (no row of the source is a child the hierarchy takes) and
    // CONNECT_BY_ISCYCLE (a child is an ancestor, left out by NOCYCLE) look at each row's
    // children once the hierarchy is made, and only when the block asks for them.
    QStringList finished{QStringLiteral("*")};
    if (table.hasRowid)
        finished.append(kRowid + QStringLiteral(" AS rowid"));
    const auto children = [&](const QString &which) {
        return QStringLiteral("(EXISTS (SELECT 1 FROM %1 WHERE %2))")
            .arg(sources.front(), which.isEmpty() ? connectBy : connectBy + " AND " + which);
    };
    const auto named = [&](const char *name) {
        return !inBlock([name](const Expr &e) {
                    return e.kind == ExprKind::Column && e.parts.size() == 1 &&
                           e.parts[0] == QLatin1String(name);
                }).empty();
    };
    if (named("CONNECT_BY_ISLEAF")) {
        finished.append(
            QStringLiteral("NOT ") +
            children(s.noCycle && !loop.isEmpty() ? QStringLiteral("NOT ") + loop : QString()) +
            QStringLiteral(" AS \"NEVRAL$ISLEAF\""));
        outcome.isLeaf = child + QStringLiteral(".\"NEVRAL$ISLEAF\"");
    }
    if (named("CONNECT_BY_ISCYCLE")) {
        if (!s.noCycle)
            raise(30930);
        finished.append((loop.isEmpty() ? QStringLiteral("0") : children(loop)) +
                        QStringLiteral(" AS \"NEVRAL$ISCYCLE\""));
        outcome.isCycle = child + QStringLiteral(".\"NEVRAL$ISCYCLE\"");
    }

    outcome.level = child + QLatin1Char('.') + kLevel;
    return QStringLiteral("(WITH RECURSIVE %1 AS (SELECT %2 FROM %3%4 UNION ALL SELECT %5 FROM %1 "
                          "AS %6 JOIN %3 ON %7 ORDER BY %8) SELECT %9 FROM %1 AS %6) AS %10")
        .arg(cte, first.join(QStringLiteral(", ")), sources.front(), start,
             next.join(QStringLiteral(", ")), parent, connect.join(QStringLiteral(" AND ")),
             order.join(QStringLiteral(", ")), finished.join(QStringLiteral(", ")), child);
}

// PRIOR x (in CONNECT BY), CONNECT_BY_ROOT x and SYS_CONNECT_BY_PATH (in the hierarchical
// block), LEVEL: none where the block is no hierarchy.
std::optional<Translator::Typed> Translator::hierarchicalExpr(const Expr &e) {
    if (e.kind == ExprKind::Unary && e.text == QLatin1String("PRIOR")) {
        if (!hierarchy_ || !hierarchy_->prior)
            raise(976);
        return expr(*e.args[0], *hierarchy_->prior);
    }
    if (isConnectByRoot(e) || isConnectByPath(e)) {
        if (hierarchy_)
            if (auto it = hierarchy_->carried.find(&e); it != hierarchy_->carried.end())
                return it->second;
        raise(isConnectByPath(e) ? 30002 : 976);
    }
    return std::nullopt;
}

} // namespace nevdb
