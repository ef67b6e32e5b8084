// PL/SQL in a session: anonymous blocks, stored units in the dictionary, the interpreter's
// access to SQL and the SQL functions' access to the interpreter.
#include "Session.h"
#include "embedded/OraError.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlParser.h"
#include "embedded/sql/Parser.h"

#include <QRegularExpression>
#include <QScopedValueRollback>

namespace nevdb {

// Built on first use and kept for the rest of the session, so every later call (blocks, stored
// calls, SQL's callbacks into PL/SQL) reaches the same interpreter and whatever state it caches.
plsql::Interpreter &Session::interpreter() {
    if (!plsql_.interpreter)
        plsql_.interpreter = std::make_unique<plsql::Interpreter>(*this);
    return *plsql_.interpreter;
}

// Text without a line end waits in outputPartial; only a call with newLine turns it into a line.
// For example, output("a", false) then output("b", true) gives the single line "ab".
void Session::output(const QString &text, bool newLine) {
    plsql_.outputPartial += text;
    if (newLine) {
        plsql_.output.append(plsql_.outputPartial);
        plsql_.outputPartial.clear();
    }
}

// The swap hands over the finished lines and leaves the list empty; a partial line not yet ended
// stays behind for the next call.
QStringList Session::takeOutput() {
    QStringList lines;
    lines.swap(plsql_.output);
    return lines;
}

// Called while SQL inside PL/SQL is translated; without a resolver (plain SQL) no name is a
// variable. Each variable becomes a numbered bind placed after the statement's own binds.
std::optional<HostName> Session::variable(const QStringList &parts) {
    if (!plsql_.resolver)
        return std::nullopt;
    // PL/SQL's boolean literals in an expression that runs as SQL: as its boolean variables
    // are bound (untyped, 1 and 0).
    if (parts.size() == 1 &&
        (parts[0] == QLatin1String("TRUE") || parts[0] == QLatin1String("FALSE")))
        return HostName{parts[0] == QLatin1String("TRUE") ? QStringLiteral("1")
                                                          : QStringLiteral("0"),
                        ColumnInfo()};
    std::optional<ColumnInfo> type = plsql_.resolver(parts);
    if (!type)
        return std::nullopt;
    // A variable named twice shares one bind: the references list keeps each name once, in
    // first-use order, and the caller binds values in that order.
    int index = int(plsql_.references->indexOf(parts));
    if (index < 0) {
        plsql_.references->append(parts);
        index = int(plsql_.references->size()) - 1;
    }
    // With ownBinds 2 and this the first variable referenced, index 0 gives "?3"; a second,
    // different variable would get "?4".
    return HostName{QStringLiteral("?%1").arg(plsql_.ownBinds + index + 1), *type};
}

// A name counts as a collection only when the resolver knows it and types it COLLECTION.
bool Session::isCollection(const QStringList &parts) {
    if (!plsql_.resolver)
        return false;
    const std::optional<ColumnInfo> type = plsql_.resolver(parts);
    return type && type->dataType == QLatin1String("COLLECTION");
}

// Both the collection's bind and the element's type must resolve; the type is asked for under the
// path parts + "()" + fields, so a field of an element is typed too. For v(i).a.b the SQL becomes
// ora_element(?n, i, 'a.b').
std::optional<HostName> Session::collectionElement(const QStringList &parts, const QString &index,
                                                   const QStringList &fields) {
    const std::optional<HostName> handle = variable(parts);
    const std::optional<ColumnInfo> type =
        plsql_.resolver(parts + QStringList{QStringLiteral("()")} + fields);
    if (!handle || !type)
        return std::nullopt;
    return HostName{
        QStringLiteral("ora_element(%1, %2, %3)")
            .arg(handle->sql, index, Translator::quoteText(fields.join(QLatin1Char('.')))),
        *type};
}

// The SQL side's way back into the interpreter: the collection arrives as the handle the
// interpreter gave it.
QVariant Session::plsqlElement(qint64 collection, const QVariant &index, const QString &fields) {
    return interpreter().sqlElement(collection, index, fields);
}

// Turns a call of a stored function in SQL into a call of a SQL function; with a link, the routine
// is looked up in that link's session. Anything that is not a function leaves the name to other
// lookups.
std::optional<HostName> Session::storedFunction(const QStringList &parts, const QString &link,
                                                const QStringList &arguments,
                                                const QStringList &names) {
    Session &where = link.isEmpty() ? *this : linkSession(link);
    std::optional<plsql::Interpreter::RoutineRef> r = where.interpreter().findRoutine(parts, true);
    if (!r || r->routine->kind != plsql::Routine::Kind::Function)
        return std::nullopt;
    // Arguments go by position; one given by name is put at its parameter's place, and
    // parameters left out are passed as the interpreter's "use the default" marker.
    const std::vector<plsql::Param> &params = r->routine->params;
    // Example with parameters P1, P2, P3, arguments [x, y] and names ["", "P3"]: x goes to place
    // 0, y to place 2, and place 1 is filled with ora_default(), giving [x, ora_default(), y].
    // Places after the last one given are not added.
    QStringList positional;
    for (int i = 0; i < arguments.size(); ++i) {
        int at = i;
        if (!names.value(i).isEmpty()) {
            at = -1;
            for (size_t k = 0; k < params.size(); ++k)
                if (params[k].name == names[i])
                    at = int(k);
            // A name that matches no parameter is refused as a wrong call, under the routine's
            // name.
            if (at < 0)
                throw OraError(
                    6553,
                    QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'")
                        .arg(r->name));
        }
        while (positional.size() <= at)
            positional.append(QStringLiteral("ora_default()"));
        positional[at] = arguments[i];
    }
    QStringList callArgs;
    // A remote call carries the link and one dotted path (owner, package if any, name), which
    // callRemote splits again; a local call carries owner, package (possibly empty text) and name
    // as three separate quoted values.
    if (&where != this) {
        QStringList path{r->owner};
        if (!r->package.isEmpty())
            path << r->package;
        path << r->name;
        callArgs << Translator::quoteText(link)
                 << Translator::quoteText(path.join(QLatin1Char('.')));
    } else {
        callArgs << Translator::quoteText(r->owner) << Translator::quoteText(r->package)
                 << Translator::quoteText(r->name);
    }
    callArgs += positional;
    ColumnInfo type;
    // A function with no return type name is typed VARCHAR2, and PLS_INTEGER and INTEGER are typed
    // NUMBER; a BOOLEAN result is refused, since SQL is given no type for it here.
    type.dataType = r->routine->returnType.spec.name.isEmpty() ? QStringLiteral("VARCHAR2")
                                                               : r->routine->returnType.spec.name;
    if (type.dataType == QLatin1String("PLS_INTEGER") || type.dataType == QLatin1String("INTEGER"))
        type.dataType = QStringLiteral("NUMBER");
    if (type.dataType == QLatin1String("BOOLEAN"))
        raiseUnsupported(QStringLiteral("BOOLEAN function in SQL"));
    return HostName{QStringLiteral("%1(%2)").arg(&where != this ? QStringLiteral("ora_link_call")
                                                                : QStringLiteral("ora_call"),
                                                 callArgs.join(QStringLiteral(", "))),
                    type};
}

// The path from storedFunction: three parts are owner, package and name; otherwise the first is
// the owner and the last the name.
QVariant Session::callRemote(const QString &link, const QStringList &routine,
                             const QVariantList &arguments) {
    Session &remote = linkSession(link);
    const QString owner = routine.value(0);
    const QString package = routine.size() == 3 ? routine[1] : QString();
    return remote.callStored(owner, package, routine.last(), arguments);
}

// Runs in this session's interpreter; for a remote call that is the linked session's.
QVariant Session::callStored(const QString &owner, const QString &package, const QString &name,
                             const QVariantList &arguments) {
    return interpreter().callFromSql(owner, package, name, arguments);
}

// The caller's resolver and references are installed only for the translation, and the session's
// own are put back on both the normal and the failing path, so a preparation nested inside another
// translation leaves the outer one's numbering intact.
std::unique_ptr<Prepared> Session::prepareEmbedded(const QString &text,
                                                   const VariableResolver &resolver,
                                                   QList<QStringList> &references) {
    auto p = std::unique_ptr<Prepared>(new Prepared);
    p->state().session = this;
    std::shared_ptr<Statement> ast(parseStatement(text).release());
    // Host variables written as :name inside PL/SQL come first, then the PL/SQL variables.
    const VariableResolver savedResolver = plsql_.resolver;
    QList<QStringList> *savedReferences = plsql_.references;
    const int savedOwn = plsql_.ownBinds;
    plsql_.resolver = resolver;
    plsql_.references = &references;
    // The statement's own binds are counted first, so variable() numbers PL/SQL variables after
    // them.
    plsql_.ownBinds = ast->bindCount;
    try {
        p->state().translation = translateStatement(*ast);
    } catch (...) {
        plsql_.resolver = savedResolver;
        plsql_.references = savedReferences;
        plsql_.ownBinds = savedOwn;
        throw;
    }
    plsql_.resolver = savedResolver;
    plsql_.references = savedReferences;
    plsql_.ownBinds = savedOwn;
    // Shipped whole to a linked database: binds gathered here are dropped and the text, without
    // its links, is prepared again in that session, whose resolver collects them afresh. The
    // result then belongs to that session.
    if (p->state().translation.shipped) { // its variables are bound there
        references.clear();
        return linkSession(p->state().translation.remoteLink)
            .prepareEmbedded(withoutLinks(text), resolver, references);
    }
    // Kept with the statement: the dictionary version it was translated against, and that it comes
    // from PL/SQL, which runMerge refuses for MERGE.
    p->state().ast = ast;
    p->state().version = dictionaryVersion();
    p->state().embedded = true;
    // A translation with no SQL text gets no SQLite statement.
    if (!p->state().translation.sql.isEmpty())
        p->state().stmt = std::make_unique<SqliteStatement>(*db_, p->state().translation.sql);
    return p;
}

// A copy is always made by the session that owns the model, so its SQLite statement is compiled on
// the connection the model's translation was made for. The tree is shared, the translation copied,
// and the copy has a statement of its own.
std::unique_ptr<Prepared> Session::prepareCopy(const Prepared &model) {
    if (model.state().session != this)
        return model.state().session->prepareCopy(model);
    auto p = std::unique_ptr<Prepared>(new Prepared);
    p->state().session = this;
    p->state().ast = model.state().ast;
    p->state().translation = model.state().translation;
    p->state().version = model.state().version;
    p->state().embedded = model.state().embedded;
    if (!p->state().translation.sql.isEmpty())
        p->state().stmt = std::make_unique<SqliteStatement>(*db_, p->state().translation.sql);
    return p;
}

// ---- stored units ----

int Session::unitType(const QString &owner, const QString &name, int preferred) {
    // Among types 7, 8, 9 and 11 the preferred type sorts first, then the lowest; with none of
    // them 0 is returned. A name held as 9 and 11 gives 11 when 11 is preferred and 9 when 7 is.
    const QVariant v = db_->scalar(
        QStringLiteral(
            R"(SELECT o."TYPE#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" IN (7, 8, 9, 11) ORDER BY o."TYPE#" = ? DESC, o."TYPE#" LIMIT 1)"),
        {owner, name, preferred});
    return v.isNull() ? 0 : v.toInt();
}

// The ORDER BY puts the schema's own synonym (false sorts first) before the PUBLIC one; only
// synonyms with no NODE are read. The result is the target's owner and name.
std::optional<std::pair<QString, QString>> Session::synonymTarget(const QString &schema,
                                                                  const QString &name) {
    // The schema's own synonym first, then a public one (local objects only).
    const QVariantList row = db_->row(
        QStringLiteral(
            R"(SELECT s."OWNER", s."NAME" FROM "SYS.SYN$" s JOIN "SYS.OBJ$" o ON o."OBJ#" = s."OBJ#"
           JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE o."NAME" = ? AND o."TYPE#" = 5 AND u."NAME" IN (?, 'PUBLIC') AND s."NODE" IS NULL
           ORDER BY u."NAME" = 'PUBLIC' LIMIT 1)"),
        {name, schema});
    if (row.isEmpty())
        return std::nullopt;
    return std::make_pair(row[0].toString(), row[1].toString());
}

// True only when a unit of exactly that type exists, since unitType returns the preferred type
// whenever it is there.
bool Session::unitExists(const QString &owner, const QString &name, int type) {
    return unitType(owner, name, type) == type;
}

// A stored unit's source as DBA_SOURCE keeps it, from its kind on.
QString Session::unitSource(qint64 id) {
    // Lines come in LINE order joined by newlines; no rows give an empty text. The text starts at
    // the unit's kind, so callers put "CREATE " in front.
    QStringList lines;
    SqliteStatement s(
        *db_,
        QStringLiteral(R"(SELECT "SOURCE" FROM "SYS.SOURCE$" WHERE "OBJ#" = ? ORDER BY "LINE")"));
    s.bind(1, id);
    while (s.step())
        lines.append(s.value(0).toString());
    return lines.join(QLatin1Char('\n'));
}

// ORA-04043 when no unit of that type exists. A unit whose status is not 1 is compiled again first
// and refused as invalid if that fails; the source is then parsed afresh for the caller.
plsql::ParsedUnit Session::loadUnit(const QString &owner, const QString &name, int type) {
    const QVariantList row = db_->row(
        QStringLiteral(
            R"(SELECT o."OBJ#", o."STATUS" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = ?)"),
        {owner, name, type});
    if (row.isEmpty())
        raise(4043, {owner + QLatin1Char('.') + name});
    if (row[1].toInt() != 1 && !recompileInvalid(row[0].toLongLong(), owner))
        throw OraError(6550, QStringLiteral("line 1, column 7:\nPLS-00905: object %1.%2 is invalid")
                                 .arg(owner, name));
    plsql::ParsedUnit unit =
        plsql::parsePlsql(QStringLiteral("CREATE ") + unitSource(row[0].toLongLong()));
    // The kept source may not name its owner, so the owner is set on the tree from the dictionary
    // row.
    if (unit.routine)
        unit.routine->owner = owner;
    if (unit.package)
        unit.package->owner = owner;
    return unit;
}

namespace {
// Kind and name of a CREATE text, read without parsing the body (which may not compile).
struct UnitHeader {
    // 0 when the text is no CREATE of a kind mapped below, including TYPE, which the pattern
    // matches but no branch names.
    int type = 0;
    QString owner, name, kindText;
    // Where the kind word begins in the text: the source is kept from there on, as unitSource
    // expects.
    int sourceOffset = 0;
};

// For "create or replace package body "Hr".pay" this gives kindText "PACKAGE BODY" (simplified
// joins its spaces), owner "Hr" with its case kept, name "PAY" uppercased and sourceOffset at
// "package". A text that does not match returns an empty header.
UnitHeader headerOf(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral(
            R"(^\s*CREATE\s+(?:OR\s+REPLACE\s+)?(?:(?:NON)?EDITIONABLE\s+)?((PROCEDURE|FUNCTION|PACKAGE\s+BODY|PACKAGE|TRIGGER|TYPE)\s+((?:"[^"]+"|[A-Za-z][A-Za-z0-9_$#]*)(?:\s*\.\s*(?:"[^"]+"|[A-Za-z][A-Za-z0-9_$#]*))?)))"),
        QRegularExpression::CaseInsensitiveOption);
    UnitHeader h;
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return h;
    h.kindText = m.captured(2).toUpper().simplified();
    h.type = h.kindText == QLatin1String("PROCEDURE")      ? ProcedureObject
             : h.kindText == QLatin1String("FUNCTION")     ? FunctionObject
             : h.kindText == QLatin1String("PACKAGE")      ? PackageObject
             : h.kindText == QLatin1String("PACKAGE BODY") ? PackageBodyObject
             : h.kindText == QLatin1String("TRIGGER")      ? TriggerObject
                                                           : 0;
    QStringList parts;
    for (QString part : m.captured(3).split(QLatin1Char('.'))) {
        part = part.trimmed();
        parts.append(part.startsWith(QLatin1Char('"')) ? part.mid(1, part.size() - 2)
                                                       : part.toUpper());
    }
    h.name = parts.takeLast();
    if (!parts.isEmpty())
        h.owner = parts.takeLast();
    h.sourceOffset = int(m.capturedStart(1));
    return h;
}
} // namespace

namespace {
// A unit's source compiled: its tree, or the error it is stored with.
struct Compiled {
    plsql::ParsedUnit parsed;
    // Empty exactly when the source parsed; then parsed holds its tree.
    QString errorText; // empty: it compiled
    int errorLine = 0, errorColumn = 0;
};

// Parse errors become the unit's stored error, except ORA-04072 and ORA-03001, which reach the
// caller so that no unit is created.
Compiled compile(const QString &source) {
    Compiled c;
    try {
        c.parsed = plsql::parsePlsql(QStringLiteral("CREATE ") + source);
    } catch (const OraError &e) {
        // Not errors of the unit's code: an impossible trigger, or what the engine cannot do
        // yet, is refused outright rather than kept as an invalid unit.
        if (e.code() == 4072 || e.code() == 3001)
            throw;
        const plsql::CompileError where = plsql::lastCompileError();
        c.errorLine = where.line;
        c.errorColumn = where.column;
        // An ORA-06550 text keeps everything after its first line; any other error is given as
        // PLS-00103 with its message. If that leaves nothing, the bare message is used.
        c.errorText = e.code() == 6550 ? e.text().section(QLatin1Char('\n'), 1)
                                       : QStringLiteral("PLS-00103: ") + e.message();
        if (c.errorText.isEmpty())
            c.errorText = e.message();
    }
    return c;
}
} // namespace

// What a trigger is on: a table of this database, or a schema (USER#) or the whole database
// (NULL) for a system trigger.
Session::TriggerBase Session::triggerBaseOf(const plsql::Trigger &trigger, const QString &owner) {
    // A system trigger on DATABASE needs DBA rights and names no user; one on a schema takes the
    // named schema, or the unit's owner, and fails with ORA-01918 when no such user exists.
    TriggerBase base;
    if (trigger.base != plsql::Trigger::Base::Table) {
        base.system = true;
        if (trigger.base == plsql::Trigger::Base::Database) {
            requireDba(); // a database trigger runs for every user
            return base;
        }
        const QString schema = trigger.table.owner.isEmpty()
                                   ? owner
                                   : ownerOf(ObjectName{trigger.table.owner, {}, {}});
        const std::optional<qint64> user = Dictionary(*db_).userId(schema);
        if (!user)
            raise(1918, {schema});
        base.user = *user;
        return base;
    }
    // A table trigger without FOR EACH ROW may not have a WHEN clause.
    if (!trigger.forEachRow && trigger.when)
        throw OraError(4077,
                       QStringLiteral("WHEN clause cannot be used with table level triggers"));
    // Only a BEFORE row trigger of INSERT or UPDATE has a :NEW that is stored afterwards.
    const bool newIsStored = trigger.forEachRow &&
                             trigger.timing == plsql::Trigger::Timing::Before &&
                             (trigger.onInsert || trigger.onUpdate);
    // The :NEW name follows the trigger's own newName, so a renamed :NEW is checked under that
    // name.
    if (!newIsStored &&
        !plsql::assignedFields(trigger.block->body, QLatin1Char(':') + trigger.newName).isEmpty())
        throw OraError(4084, QStringLiteral("cannot change NEW values for this trigger type"));
    // Resolved as this session sees it, local tables only.
    const ObjectInfo table = resolveObject(trigger.table, defaultContext(), Lookup::Relation);
    // The table must resolve to a table of this database; a view, another object or one found in
    // another schema of a link gives ORA-00942.
    if (table.type != TableObject || !table.schema.isEmpty())
        raise(942);
    base.table = table.id;
    return base;
}

// For a table trigger INSERT OR UPDATE becomes events "IU", and the update columns are joined with
// commas; a system trigger's events are joined with " OR ". installTriggers for the table runs
// after its row is written.
void Session::addTriggerRows(qint64 id, const plsql::Trigger &t, const TriggerBase &base) {
    Dictionary dict(*db_);
    const bool before = t.timing == plsql::Trigger::Timing::Before;
    const QVariant when = t.when ? QVariant(t.when->text) : QVariant();
    if (base.system) {
        dict.addSystemTrigger(id, base.user, before, t.systemEvents.join(QStringLiteral(" OR ")),
                              !t.disabled, when, t.base == plsql::Trigger::Base::Database);
        return;
    }
    const QString events = QString(t.onInsert ? QStringLiteral("I") : QString()) +
                           (t.onUpdate ? QStringLiteral("U") : QString()) +
                           (t.onDelete ? QStringLiteral("D") : QString());
    dict.addTableTrigger(id, base.table, before, events, t.updateColumns.join(QLatin1Char(',')),
                         t.forEachRow, !t.disabled, when);
    installTriggers(base.table);
}

// CREATE [OR REPLACE] PROCEDURE/FUNCTION/PACKAGE [BODY]: the source is kept whether or not
// it compiles, as Oracle keeps it; compile errors go to DBA_ERRORS and the unit is INVALID.
void Session::createUnit(const QString &text) {
    // Order matters: the header decides the kind, the source is compiled, and name faults are
    // looked for only in source that parsed. Checks that raise come before anything is written,
    // and the writes run inside ddl.
    const UnitHeader h = headerOf(text);
    if (h.type == 0)
        raiseUnsupported(QStringLiteral("CREATE ") +
                         (h.kindText.isEmpty() ? QStringLiteral("unit") : h.kindText));
    const QString owner = ownerOf(ObjectName{h.owner, h.name, QString()});
    // simplified() joins runs of whitespace, so "create  or\n replace" also counts as OR REPLACE.
    const bool orReplace =
        text.simplified().toUpper().startsWith(QLatin1String("CREATE OR REPLACE"));
    QString source = text.mid(h.sourceOffset).trimmed();
    // Trailing slashes are dropped, with the space before each, so they are not kept as source.
    while (source.endsWith(QLatin1Char('/')))
        source = source.chopped(1).trimmed();
    Compiled compiled = compile(source);
    Dictionary dict(*db_);
    if (!dict.userId(owner))
        raise(1918, {owner});
    if (compiled.errorText.isEmpty())
        if (const std::optional<NameFault> fault = nameFault(compiled.parsed, owner)) {
            compiled.errorLine = fault->line;
            compiled.errorColumn = 1;
            compiled.errorText = fault->text;
        }
    // A package body needs its package (the declaration part).
    if (h.type == PackageBodyObject && unitType(owner, h.name, PackageObject) != PackageObject)
        throw OraError(4043, QStringLiteral("object %1 does not exist").arg(h.name));
    const QVariant existing = db_->scalar(
        QStringLiteral(
            R"(SELECT o."OBJ#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = ?)"),
        {owner, h.name, h.type});
    // Only a new unit that is neither a package body nor a trigger has its name checked as free; a
    // body shares its package's name.
    if (existing.isNull() && h.type != PackageBodyObject && h.type != TriggerObject)
        checkNameFree(owner, h.name);
    const plsql::Trigger *trigger =
        h.type == TriggerObject ? compiled.parsed.trigger.get() : nullptr;
    // Worked out before ORA-00955 is raised, so a trigger's base errors come first.
    const TriggerBase base = trigger ? triggerBaseOf(*trigger, owner) : TriggerBase();
    if (!existing.isNull() && !orReplace)
        raise(955);
    const QScopedValueRollback<std::optional<DdlEvent>> event(
        ddlEvent_, DdlEvent{QStringLiteral("CREATE"), owner, h.name, h.kindText.toUpper()});
    ddl([&] {
        // The old trigger's base is read before its object is removed, while its TRIGGER$ row is
        // still there.
        qint64 oldBase = 0;
        if (!existing.isNull()) {
            oldBase =
                db_->scalar(QStringLiteral(
                                R"(SELECT "BASEOBJECT" FROM "SYS.TRIGGER$" WHERE "OBJ#" = ?)"),
                            {existing})
                    .toLongLong();
            dict.removeObject(existing.toLongLong());
        }
        const qint64 id = dict.addObject(owner, h.name, h.type);
        dict.addSource(id, source); // (a trigger is installed from its text)
        if (trigger)
            addTriggerRows(id, *trigger, base);
        // A trigger replaced on another table leaves its old table, whose triggers are then
        // installed again.
        if (oldBase && oldBase != base.table)
            installTriggers(oldBase);
        if (!compiled.errorText.isEmpty())
            dict.setCompileError(id, compiled.errorLine, compiled.errorColumn, compiled.errorText);
    });
    // The interpreter's cached copy of the unit is dropped, so the next call loads the new source.
    interpreter().forget(owner, h.name);
    if (!compiled.errorText.isEmpty())
        plsql_.compileWarning = QStringLiteral("%1 created with compilation errors.")
                                    .arg(h.kindText.left(1) + h.kindText.mid(1).toLower());
}

// Oracle compiles an INVALID unit again when it is called: one that named a table made since
// becomes VALID (in the caller's transaction: a rollback leaves it to be compiled again).
bool Session::recompileInvalid(qint64 id, const QString &owner) {
    // False when the source still fails to parse or names something missing; the status is then
    // left as it is.
    const Compiled compiled = compile(unitSource(id));
    if (!compiled.errorText.isEmpty() || nameFault(compiled.parsed, owner))
        return false;
    // Kept VALID where the database takes the write now; where it cannot (a query of
    // another session's snapshot), the unit runs anyway and is compiled again next time.
    try {
        // A failing write is ignored: the call returns true and the unit runs, staying INVALID in
        // the dictionary.
        Dictionary(*db_).setObjectStatus(id, 1);
        db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.ERROR$" WHERE "OBJ#" = ?)"), {id});
    } catch (const OraError &) {
    }
    return true;
}

void Session::dropUnit(const DropStatement &s) {
    const QString owner = ownerOf(s.object);
    // Only these five kinds can be dropped here; any other is refused as unsupported.
    const int type = s.objectType == QLatin1String("PROCEDURE")      ? ProcedureObject
                     : s.objectType == QLatin1String("FUNCTION")     ? FunctionObject
                     : s.objectType == QLatin1String("PACKAGE")      ? PackageObject
                     : s.objectType == QLatin1String("PACKAGE BODY") ? PackageBodyObject
                     : s.objectType == QLatin1String("TRIGGER")      ? TriggerObject
                                                                     : 0;
    if (type == 0)
        raiseUnsupported(QStringLiteral("DROP ") + s.objectType);
    const QVariant id = db_->scalar(
        QStringLiteral(
            R"(SELECT o."OBJ#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = ?)"),
        {owner, s.object.name, type});
    if (id.isNull())
        raise(4043, {s.object.name});
    ddl([&] {
        Dictionary dict(*db_);
        // The trigger's base table, 0 for units that are not triggers, is read before the removal
        // so that table's triggers can be installed again without it.
        const qint64 base =
            db_->scalar(
                   QStringLiteral(R"(SELECT "BASEOBJECT" FROM "SYS.TRIGGER$" WHERE "OBJ#" = ?)"),
                   {id})
                .toLongLong();
        dict.removeObject(id.toLongLong());
        if (base)
            installTriggers(base);
        // Type 11 here is the package body of the same owner and name.
        if (type == PackageObject) { // the body goes with its package
            const QVariant body = db_->scalar(
                QStringLiteral(
                    R"(SELECT o."OBJ#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                   WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = 11)"),
                {owner, s.object.name});
            if (!body.isNull())
                dict.removeObject(body.toLongLong());
        }
    });
    interpreter().forget(owner, s.object.name);
}

// ALTER PACKAGE/PROCEDURE/FUNCTION name COMPILE [BODY]: the kept source compiled again.
void Session::compileUnit(const QString &text) {
    // Unquoted names only; COMPILE may be followed by BODY, SPECIFICATION or PACKAGE, and a
    // TRIGGER may instead be ENABLEd or DISABLEd. A text that does not match is ORA-00900.
    static const QRegularExpression re(
        QStringLiteral(
            R"(^\s*ALTER\s+(PACKAGE|PROCEDURE|FUNCTION|TRIGGER)\s+((?:[A-Za-z][A-Za-z0-9_$#]*\s*\.\s*)?[A-Za-z][A-Za-z0-9_$#]*)\s+(COMPILE(?:\s+(BODY|SPECIFICATION|PACKAGE))?|ENABLE|DISABLE)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        raise(900);
    const QString kind = m.captured(1).toUpper();
    QStringList parts = m.captured(2).toUpper().remove(QLatin1Char(' ')).split(QLatin1Char('.'));
    // Enabling or disabling changes only the trigger's flag and installs its base table's triggers
    // again; its source is not compiled.
    if (kind == QLatin1String("TRIGGER") &&
        !m.captured(3).toUpper().startsWith(QLatin1String("COMPILE"))) {
        // ALTER TRIGGER ... ENABLE | DISABLE
        const QString name = parts.takeLast();
        const QString owner = ownerOf(ObjectName{parts.value(0), name, QString()});
        const QVariantList row = db_->row(
            QStringLiteral(
                R"(SELECT t."OBJ#", t."BASEOBJECT" FROM "SYS.TRIGGER$" t JOIN "SYS.OBJ$" o ON o."OBJ#" = t."OBJ#"
               JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE u."NAME" = ? AND o."NAME" = ?)"),
            {owner, name});
        if (row.isEmpty())
            throw OraError(4080, QStringLiteral("trigger '%1' does not exist").arg(name));
        ddl([&] {
            Dictionary(*db_).setTriggerEnabled(row[0].toLongLong(),
                                               m.captured(3).toUpper() == QLatin1String("ENABLE"));
            installTriggers(row[1].toLongLong());
        });
        return;
    }
    const QString name = parts.takeLast();
    const QString owner = ownerOf(ObjectName{parts.value(0), name, QString()});
    // Only BODY selects the package body; SPECIFICATION and PACKAGE select the package.
    const bool body = m.captured(4).toUpper() == QLatin1String("BODY");
    const int type = kind == QLatin1String("TRIGGER")     ? TriggerObject
                     : kind == QLatin1String("PROCEDURE") ? ProcedureObject
                     : kind == QLatin1String("FUNCTION")  ? FunctionObject
                     : body                               ? PackageBodyObject
                                                          : PackageObject;
    const QVariant id = db_->scalar(
        QStringLiteral(
            R"(SELECT o."OBJ#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = ?)"),
        {owner, name, type});
    if (id.isNull())
        raise(4043, {name});
    // Compiling again goes through createUnit: the unit is removed and added anew from its own
    // source, with its errors recorded again.
    createUnit(QStringLiteral("CREATE OR REPLACE ") + unitSource(id.toLongLong()));
}

void Session::runPlsql(Prepared &p, const QVariantList &binds) {
    const QString &text = p.state().ast->text;
    // Twelve uppercased characters are enough to tell CREATE and ALTER texts from an anonymous
    // block.
    const QString head = text.trimmed().left(12).toUpper();
    if (head.startsWith(QLatin1String("CREATE"))) {
        createUnit(text);
        return;
    }
    if (head.startsWith(QLatin1String("ALTER"))) {
        compileUnit(text);
        return;
    }
    // Anonymous blocks are parsed once per text; when the cache holds more than 200 the whole
    // cache is cleared, so it never exceeds 201 entries.
    std::shared_ptr<plsql::ParsedUnit> unit = plsql_.blockCache.value(text);
    if (!unit) {
        unit = std::make_shared<plsql::ParsedUnit>(plsql::parsePlsql(text));
        if (plsql_.blockCache.size() > 200)
            plsql_.blockCache.clear();
        plsql_.blockCache.insert(text, unit);
    }
    // Missing binds are passed as null values up to the block's bind count.
    QVariantList values = binds;
    while (values.size() < unit->bindNames.size())
        values.append(QVariant());
    // A block is one statement to its caller: when it fails, what it changed since it began
    // (or since its own last COMMIT) is undone, as Oracle undoes a failed statement; work of
    // the caller's before it stays, in the transaction.
    const bool wasOpen = transaction_.open;
    const quint64 ended = transaction_.ended;
    const QString savepoint = QStringLiteral("\"NEVBLOCK#\"");
    // A savepoint is set only inside an open transaction; with none open, anything the block began
    // is rolled back whole on failure.
    if (wasOpen)
        db_->exec(QStringLiteral("SAVEPOINT ") + savepoint);
    try {
        interpreter().runBlock(*unit->block, unit->bindNames, values);
    } catch (...) {
        // The transaction open before is still the same one: only the block's work since the
        // savepoint is undone, for example an INSERT made just before the failing statement, and
        // autonomous work undone with it is made again.
        if (wasOpen && transaction_.ended == ended && transaction_.open) {
            try {
                db_->exec(QStringLiteral("ROLLBACK TO ") + savepoint);
                db_->exec(QStringLiteral("RELEASE ") + savepoint);
            } catch (const SqliteFailure &) {
                // (the block rolled back to a savepoint older than ours: nothing is its own)
            }
            remakeUndoneAutonomous();
        } else if (transaction_.open && (!wasOpen || transaction_.ended != ended)) {
            rollbackOwn();
        }
        throw;
    }
    // On success the savepoint is released only if the block left the same transaction open;
    // otherwise it is already gone.
    if (wasOpen && transaction_.ended == ended && transaction_.open) {
        try {
            db_->exec(QStringLiteral("RELEASE ") + savepoint);
        } catch (const SqliteFailure &) {
            // (gone with a ROLLBACK TO an older savepoint inside the block)
        }
    }
    // The values the interpreter left in the list become the statement's out values.
    p.state().outValues = values;
}

} // namespace nevdb
