// The old outer-join marker: WHERE a.id = b.a_id(+) makes b the outer-joined table of that
// condition. The block's FROM, a list of tables, becomes the tables without a marker joined
// as written, then each marked table LEFT JOINed on its conditions once the tables they name
// are in.

#include "Translator.h"
#include "embedded/OraError.h"

#include <algorithm>

namespace nevdb {

bool Translator::hasOuterMarker(const Expr &e) {
    if (e.kind == ExprKind::Column && e.outerJoin)
        return true;
    for (const ExprPtr &a : e.args) // a subquery's own markers are its own block's
        if (a && hasOuterMarker(*a))
            return true;
    return false;
}

Translator::OuterCondition Translator::outerCondition(const Expr &e, Scope &scope) {
    std::vector<ColumnUse> uses;
    std::vector<ColumnUse> *saved = columnUses_;
    columnUses_ = &uses;
    OuterCondition c;
    try {
        c.sql = condition(e, scope);
    } catch (...) {
        columnUses_ = saved;
        throw;
    }
    columnUses_ = saved;
    for (const ColumnUse &u : uses) {
        if (!u.marked) {
            c.uses.insert(u.sqlAlias);
            continue;
        }
        if (!c.table.isEmpty() && c.table != u.sqlAlias)
            raise(1468);
        c.table = u.sqlAlias;
    }
    return c;
}

// A marked table whose conditions name no other table of the block joins nothing: its
// conditions filter as ordinary ones, as Oracle takes them.
QString Translator::outerJoinedFrom(const QStringList &sources, const Scope &scope,
                                    const std::vector<OuterCondition> &outer, QStringList &where) {
    QStringList aliases;
    for (const ScopeTable &t : scope.tables)
        aliases.append(t.sqlAlias);
    std::map<qsizetype, QStringList> onOf;
    std::map<qsizetype, std::set<qsizetype>> needs;
    for (const OuterCondition &c : outer) {
        const qsizetype table = aliases.indexOf(c.table);
        if (table < 0) { // a marked column of an enclosing block: no join of this one
            where.append(c.sql);
            continue;
        }
        onOf[table].append(c.sql);
        std::set<qsizetype> &n = needs[table];
        for (const QString &u : c.uses)
            if (const qsizetype i = aliases.indexOf(u); i >= 0 && i != table)
                n.insert(i);
    }
    for (auto it = onOf.begin(); it != onOf.end();) {
        if (needs[it->first].empty()) {
            where.append(it->second);
            it = onOf.erase(it);
        } else {
            ++it;
        }
    }
    QString from;
    std::vector<bool> placed(size_t(sources.size()), false);
    for (qsizetype i = 0; i < sources.size(); ++i)
        if (!onOf.count(i)) {
            from += (from.isEmpty() ? QString() : QStringLiteral(", ")) + sources[i];
            placed[size_t(i)] = true;
        }
    for (bool progress = true; progress;) {
        progress = false;
        for (const auto &[table, conditions] : onOf) {
            if (placed[size_t(table)] ||
                !std::all_of(needs[table].begin(), needs[table].end(),
                             [&](qsizetype i) { return placed[size_t(i)]; }))
                continue;
            from += QStringLiteral(" LEFT JOIN ") + sources[table] + QStringLiteral(" ON ") +
                    conditions.join(QStringLiteral(" AND "));
            placed[size_t(table)] = true;
            progress = true;
        }
    }
    if (from.isEmpty() || std::find(placed.begin(), placed.end(), false) != placed.end())
        raise(1416);
    return from;
}

} // namespace nevdb
