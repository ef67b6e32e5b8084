// Names checked when a stored unit is compiled: static SQL that names a table or view its
// owner cannot see makes the unit INVALID, as Oracle leaves it, with the error in DBA_ERRORS.
// Such a unit is compiled again when it is next called, so that one created before its tables
// runs once they are there.

#include "Session.h"

#include "embedded/OraError.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlParser.h"
#include "embedded/sql/Parser.h"

#include <QScopedValueRollback>

namespace nevdb {

namespace {

struct SqlText {
    QString text;
    int line = 0;
};

void collect(const plsql::StmtList &list, std::vector<SqlText> &out);

void collect(const plsql::Block &block, std::vector<SqlText> &out) {
    for (const plsql::CursorDecl &c : block.cursors)
        out.push_back({c.query, 0});
    for (const auto &r : block.routines)
        if (r->block)
            collect(*r->block, out);
    collect(block.body, out);
    for (const plsql::Handler &h : block.handlers)
        collect(h.body, out);
}

void collect(const plsql::StmtList &list, std::vector<SqlText> &out) {
    for (const plsql::StmtPtr &s : list) {
        switch (s->kind) {
        case plsql::StmtKind::Sql:
        case plsql::StmtKind::SelectInto:
            out.push_back({s->sql, s->line});
            break;
        case plsql::StmtKind::ForCursor:
        case plsql::StmtKind::Open:
            if (!s->query.isEmpty())
                out.push_back({s->query, s->line});
            break;
        default:
            break;
        }
        for (const plsql::StmtList &branch : s->branches)
            collect(branch, out);
        collect(s->body, out);
        if (s->block)
            collect(*s->block, out);
    }
}

// Assignment and INTO targets against the variables in scope where they stand: a name no
// declaration makes is PLS-00201. Only plain names are checked (record fields, package
// variables of other packages and host variables are looked up when the unit runs).
class TargetCheck {
public:
    explicit TargetCheck(QSet<QString> outer) { scopes_.push_back(std::move(outer)); }

    std::optional<NameFault> fault;

    void routine(const plsql::Routine &r) {
        QSet<QString> params;
        for (const plsql::Param &p : r.params)
            params.insert(p.name);
        scopes_.push_back(params);
        if (r.block)
            block(*r.block);
        scopes_.pop_back();
    }

    void block(const plsql::Block &b) {
        QSet<QString> names;
        for (const plsql::VarDecl &v : b.variables)
            names.insert(v.name);
        scopes_.push_back(names);
        for (const auto &r : b.routines)
            routine(*r);
        statements(b.body);
        for (const plsql::Handler &h : b.handlers)
            statements(h.body);
        scopes_.pop_back();
    }

    void statements(const plsql::StmtList &list) {
        for (const plsql::StmtPtr &s : list) {
            if (fault)
                return;
            if (s->kind == plsql::StmtKind::Assign)
                target(s->target, s->line);
            for (const QStringList &into : s->into)
                target(into, s->line);
            const bool loop = !s->loopVariable.isEmpty();
            if (loop)
                scopes_.push_back({s->loopVariable});
            for (const plsql::StmtList &branch : s->branches)
                statements(branch);
            statements(s->body);
            if (loop)
                scopes_.pop_back();
            if (s->block)
                block(*s->block);
        }
    }

private:
    void target(const QStringList &name, int line) {
        if (fault || name.size() != 1 || name[0].startsWith(QLatin1Char(':')))
            return;
        for (const QSet<QString> &scope : scopes_)
            if (scope.contains(name[0]))
                return;
        fault =
            NameFault{std::max(line, 1),
                      QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name[0])};
    }

    std::vector<QSet<QString>> scopes_;
};

// The variables a package's declaration part makes, seen by its body.
QSet<QString> packageVariables(const plsql::Package &package) {
    QSet<QString> names;
    if (package.declarations)
        for (const plsql::VarDecl &v : package.declarations->variables)
            names.insert(v.name);
    return names;
}

} // namespace

std::optional<NameFault> Session::undeclaredTarget(const plsql::ParsedUnit &unit,
                                                   const QString &owner) {
    QSet<QString> outer;
    if (unit.kind == plsql::ParsedUnit::Kind::PackageBody) {
        try {
            const plsql::ParsedUnit spec = loadUnit(owner, unit.name, PackageObject);
            if (spec.package)
                outer = packageVariables(*spec.package);
        } catch (const OraError &) {
            return std::nullopt; // the declaration part is checked when it compiles
        }
    }
    TargetCheck check(outer);
    if (unit.routine)
        check.routine(*unit.routine);
    if (unit.package) {
        if (unit.package->declarations)
            check.block(*unit.package->declarations);
        // the initialization part sees the body's declarations
        TargetCheck init(outer + packageVariables(*unit.package));
        init.statements(unit.package->initialization);
        if (!check.fault)
            check.fault = init.fault;
    }
    if (unit.trigger && unit.trigger->block)
        check.block(*unit.trigger->block);
    return check.fault;
}

std::optional<NameFault> Session::missingRelation(const plsql::ParsedUnit &unit,
                                                  const QString &owner) {
    std::vector<SqlText> texts;
    if (unit.routine && unit.routine->block)
        collect(*unit.routine->block, texts);
    if (unit.package) {
        if (unit.package->declarations)
            collect(*unit.package->declarations, texts);
        collect(unit.package->initialization, texts);
    }
    if (unit.trigger && unit.trigger->block)
        collect(*unit.trigger->block, texts);
    if (texts.empty())
        return std::nullopt;
    // Every name SQL does not know is taken for a variable of the unit: only the tables and
    // views are checked here (columns, functions and the rest when the statement runs).
    QList<QStringList> references;
    const QScopedValueRollback<VariableResolver> resolver(
        plsql_.resolver,
        [](const QStringList &) -> std::optional<ColumnInfo> { return ColumnInfo(); });
    const QScopedValueRollback<QList<QStringList> *> referenced(plsql_.references, &references);
    const QScopedValueRollback<int> ownBinds(plsql_.ownBinds);
    const plsql::UnitOwnerGuard asOwner(*this, owner);
    for (const SqlText &t : texts) {
        // Another database's tables are looked up when the statement runs: no connection
        // is opened to compile a unit.
        if (t.text.contains(QLatin1Char('@')))
            continue;
        try {
            const std::unique_ptr<Statement> ast = parseStatement(t.text);
            plsql_.ownBinds = ast->bindCount;
            translateStatement(*ast);
        } catch (const OraError &e) {
            if (e.code() == 942)
                return NameFault{std::max(t.line, 1),
                                 QStringLiteral("PL/SQL: ORA-00942: table or view does not exist")};
        } catch (...) {
            // anything else the statement meets is its error when it runs
        }
    }
    return std::nullopt;
}

std::optional<NameFault> Session::nameFault(const plsql::ParsedUnit &unit, const QString &owner) {
    if (std::optional<NameFault> fault = undeclaredTarget(unit, owner))
        return fault;
    return missingRelation(unit, owner);
}

} // namespace nevdb
