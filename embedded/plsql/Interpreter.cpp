/*
 * Runs parsed PL/SQL for a session: anonymous blocks, functions called from SQL statements, row
 * triggers and stored or local routines. Each entry point builds a root or trigger frame and calls
 * execBlock, which declares names into a new Frame, runs its statements through exec and matches
 * exception handlers. Flow values (Normal, Exit, Continue, Return, Goto) carry control outward
 * until a loop, block or routine consumes them; exitLabel_, gotoTarget_ and returnValue_ hold the
 * detail. Expressions are computed in evalNative where possible and otherwise run as a one-row
 * SELECT through runSql, which binds host variables and the PL/SQL variables the SQL names. The
 * interpreter also keeps current_ (the error being handled), sql_ (the implicit cursor's
 * attributes) and caches of prepared statements, routine look-ups, package frames and routine and
 * trigger frames, several of them rebuilt when the dictionary version changes and all of them
 * emptied by forget.
 */
#include "Interpreter.h"
#include "PlsqlValues.h"
#include "lib/UtlTcp.h" // the session's connections go with the interpreter

#include "PlsqlParser.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/session/Session.h"
#include "embedded/sql/Parser.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QThread>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace nevdb::plsql {

namespace {

// Oracle's predefined exceptions and their codes.
const QHash<QString, int> &predefined() {
    // Built on the first call and shared by every later one; exceptionCode looks a name up here by
    // its last dotted part, so STANDARD.ZERO_DIVIDE and ZERO_DIVIDE both give 1476.
    static const QHash<QString, int> codes = {
        {"NO_DATA_FOUND", kNoDataFound}, {"TOO_MANY_ROWS", 1422},       {"ZERO_DIVIDE", 1476},
        {"DUP_VAL_ON_INDEX", 1},         {"VALUE_ERROR", 6502},         {"INVALID_NUMBER", 1722},
        {"INVALID_CURSOR", 1001},        {"CURSOR_ALREADY_OPEN", 6511}, {"LOGIN_DENIED", 1017},
        {"NOT_LOGGED_ON", 1012},         {"PROGRAM_ERROR", 6501},       {"STORAGE_ERROR", 6500},
        {"TIMEOUT_ON_RESOURCE", 51},     {"CASE_NOT_FOUND", 6592},      {"ROWTYPE_MISMATCH", 6504},
    };
    return codes;
}

} // namespace

// Compares names exactly, so a field is found only under the spelling it was declared with. The
// pointer points into the fields vector and stops being valid once that vector grows or is
// replaced.
Variable *Variable::field(const QString &fieldName) {
    for (Variable &f : fields)
        if (f.name == fieldName)
            return &f;
    // No such field: fieldOf stops walking a dotted name here, and the lookup as a whole then
    // fails.
    return nullptr;
}

// State of one explicit cursor or cursor variable, held through a shared_ptr so that every REF
// CURSOR variable given the same handle sees the same rows and attributes. open answers %ISOPEN,
// rowCount %ROWCOUNT, found %FOUND and %NOTFOUND, and fetched keeps those two NULL until the first
// FETCH.
struct CursorState {
    std::unique_ptr<Prepared> statement;
    bool open = false;
    int rowCount = 0;
    bool found = false;
    bool fetched = false;
};

Interpreter::Interpreter(Session &session) : session_(session) {}
Interpreter::~Interpreter() = default;

// ---- entry points ----

void Interpreter::runBlock(const Block &block, const QStringList &bindNames, QVariantList &binds) {
    // bindSlot climbs the parents to the nearest frame that has binds, so every nested block of
    // this run reads and writes the caller's host variables through this root.
    Frame root;
    root.binds = &binds;
    root.bindNames = &bindNames;
    try {
        // A GOTO whose label no enclosing list holds comes back as Flow::Goto and is reported
        // here.
        noGotoLeft(execBlock(block, root));
    } catch (const PlsqlError &e) {
        // Inside the interpreter errors travel as PlsqlError; the caller gets them converted to
        // OraError.
        throw toOra(e);
    }
}

QVariant Interpreter::callFromSql(const QString &owner, const QString &package, const QString &name,
                                  const QVariantList &arguments) {
    // SQL calls one function row after row: its name is put together once.
    QStringList &last = lastSqlCallName_;
    // Two parts for owner.function, three for owner.package.function.
    const int size = package.isEmpty() ? 2 : 3;
    // Rebuilt only when a part differs; a query calling the same function for 10,000 rows builds
    // the list once.
    if (last.size() != size || last.first() != owner || last.last() != name ||
        (size == 3 && last[1] != package)) {
        last.clear();
        if (!package.isEmpty())
            last << owner << package << name;
        else
            last << owner << name;
    }
    // A copy, since the look-up may run code that calls this method again and changes
    // lastSqlCallName_.
    const QStringList parts = last; // shared, and safe from a call made while it is looked up
    // With no frame only stored routines are found, never a block's local ones.
    std::optional<RoutineRef> ref = findRoutine(parts, true, nullptr);
    if (!ref)
        raise(904, {name});
    // Arguments come by position; a left-out one (a null byte array) takes its default, so
    // the others are passed by name.
    std::vector<QVariant> args;
    args.reserve(size_t(arguments.size()));
    QStringList names;
    // The marker of a left-out argument: a null QByteArray, as opposed to an ordinary NULL of
    // another type.
    const auto isLeftOut = [](const QVariant &a) {
        return a.typeId() == QMetaType::QByteArray && a.isNull();
    };
    // Checked once up front, so names are collected only when some argument is left out.
    const bool leftOut = std::any_of(arguments.begin(), arguments.end(), isLeftOut);
    for (int i = 0; i < arguments.size(); ++i) {
        if (isLeftOut(arguments[i]))
            continue;
        // The parameter at the argument's position, or null when there are more arguments than
        // parameters; invoke then reports the wrong count.
        const Param *param =
            size_t(i) < ref->routine->params.size() ? &ref->routine->params[size_t(i)] : nullptr;
        // A PL/SQL expression that SQL evaluates binds its booleans as 1 and 0 (TRUE, FALSE,
        // BOOLEAN variables): a BOOLEAN parameter takes them back.
        if (param && param->type.spec.name == QLatin1String("BOOLEAN") && isNumeric(arguments[i]))
            args.push_back(QVariant(toNumber(arguments[i]) != 0.0));
        else
            args.push_back(arguments[i]);
        // For arguments (1, left out, 3) to parameters (A, B, C), args becomes [1, 3] and names
        // [A, C], so invoke puts 3 into C and B takes its default. An extra argument gets an empty
        // name and is placed by position.
        if (leftOut) // by name only when positions no longer match
            names.append(param ? param->name : QString());
    }
    try {
        // No OUT targets and no caller frame: a function called from SQL gives back only its
        // result.
        return invoke(*ref, args, names, nullptr, nullptr);
    } catch (const PlsqlError &e) {
        if (e.code == kNoDataFound)
            return QVariant(); // a function that raises NO_DATA_FOUND gives NULL in SQL
        throw toOra(e);
    }
}

// The variables a firing fills, found once in the frame (its map keeps them in place).
void Interpreter::TriggerFrame::findRecords(const Trigger &trigger) {
    // at() requires the names that triggerFrame created; it must run once the frame is in its
    // final place, which is why fireTrigger calls it on the map's own copy.
    newRecord = &frame.variables.at(QLatin1Char(':') + trigger.newName);
    oldRecord = &frame.variables.at(QLatin1Char(':') + trigger.oldName);
    // The bare names exist only when the trigger has a WHEN clause, matching what triggerFrame
    // creates.
    if (trigger.when) {
        whenNew = &frame.variables.at(trigger.newName);
        whenOld = &frame.variables.at(trigger.oldName);
    }
    inserting = &frame.variables.at(QStringLiteral("INSERTING"));
    updating = &frame.variables.at(QStringLiteral("UPDATING"));
    deleting = &frame.variables.at(QStringLiteral("DELETING"));
}

// The frame of a trigger: its :NEW and :OLD records (also without the colon for WHEN) and
// INSERTING, UPDATING, DELETING. Built once per trigger and refilled for every row; a
// trigger that fires itself again gets a frame of its own.
Frame Interpreter::triggerFrame(const Trigger &trigger, const std::vector<ColumnInfo> &columns) {
    // The flags and records get their values in fireTrigger before each run; here they are only
    // created.
    Frame frame;
    Variable record;
    record.type.dataType = QStringLiteral("RECORD");
    for (const ColumnInfo &c : columns) {
        Variable f;
        f.name = c.name;
        f.type = c;
        // A VARCHAR2 field takes up to 32767 characters whatever the column's length, and
        // precision -1 turns off convert's precision check, which tests precision > 0.
        f.type.length = f.type.dataType == QLatin1String("VARCHAR2") ? 32767 : f.type.length;
        f.type.precision = -1;
        record.fields.push_back(f);
    }
    // The one record is copied under each name, so :NEW and :OLD become separate variables; with
    // WHEN, two more copies under the bare names.
    for (const QString &name : {trigger.newName, trigger.oldName}) {
        record.name = QLatin1Char(':') + name;
        frame.variables.emplace(record.name, record);
        if (trigger.when)
            frame.variables.emplace(name, record);
    }
    // Constant, so an assignment to INSERTING, UPDATING or DELETING fails with PLS-00363 in
    // assign; fireTrigger still writes their values directly.
    for (const char *flag : {"INSERTING", "UPDATING", "DELETING"}) {
        Variable v;
        v.name = QLatin1String(flag);
        v.type.dataType = QStringLiteral("BOOLEAN");
        v.constant = true;
        frame.variables.emplace(v.name, v);
    }
    return frame;
}

void Interpreter::fireTrigger(const Trigger &trigger, const std::vector<ColumnInfo> &columns,
                              QChar event, QVariantList &newValues, const QVariantList &oldValues) {
    // One kept frame per trigger, keyed by the trigger's address.
    auto cached = triggerFrames_.find(&trigger);
    std::optional<TriggerFrame> fresh; // (made only when the kept one cannot be used)
    TriggerFrame *used;
    // No kept frame yet, or a firing of this trigger is still running (it fired itself again):
    // this firing gets a frame used only once.
    if (cached == triggerFrames_.end() || cached->second.busy) {
        fresh.emplace();
        fresh->frame = triggerFrame(trigger, columns);
        fresh->findRecords(trigger);
        used = &*fresh;
        // On the first firing a second frame is built and stored unused, so the next firing,
        // nested or not, can take it.
        if (cached == triggerFrames_.end()) {
            TriggerFrame kept;
            kept.frame = triggerFrame(trigger, columns);
            auto made = triggerFrames_.emplace(&trigger, std::move(kept));
            made.first->second.findRecords(trigger); // where the records are once it is kept
        }
    } else {
        // Marked busy so a firing nested inside this one builds its own frame instead of
        // overwriting these values.
        used = &cached->second;
        cached->second.busy = true;
    }
    Frame *frame = &used->frame;
    // Runs on return and on throw. The address check makes it do nothing for a one-off frame, and
    // nothing either when forget emptied the map during the run.
    struct Release {
        std::map<const Trigger *, TriggerFrame> &frames;
        const Trigger *key;
        Frame *used;
        ~Release() {
            auto it = frames.find(key);
            if (it != frames.end() && &it->second.frame == used)
                it->second.busy = false;
        }
    } release{triggerFrames_, &trigger, frame};
    Variable &newRecord = *used->newRecord;
    Variable &oldRecord = *used->oldRecord;
    // An AFTER trigger gives nothing back: its :NEW values are moved out of the list. (A
    // BEFORE trigger's list keeps them: the row stored when its WHEN clause is false.)
    const bool givesBack = trigger.timing == Trigger::Timing::Before;
    // A missing :NEW position becomes NULL, as does a missing :OLD one through QList::value; for
    // an INSERT with an empty old list every :OLD field is NULL.
    for (size_t i = 0; i < newRecord.fields.size(); ++i) {
        QVariant &value = newRecord.fields[i].value;
        if (qsizetype(i) >= newValues.size())
            value = QVariant();
        else if (givesBack)
            value = newValues[qsizetype(i)];
        else
            value = std::move(newValues[qsizetype(i)]);
        oldRecord.fields[i].value = oldValues.value(qsizetype(i));
    }
    // The WHEN copies are separate variables, so they are refilled from the records on every
    // firing.
    if (trigger.when) {
        used->whenNew->fields = newRecord.fields;
        used->whenOld->fields = oldRecord.fields;
    }
    // The event is a letter: 'I' insert, 'U' update, 'D' delete; exactly one flag is TRUE at a
    // time for these three letters.
    used->inserting->value = event == QLatin1Char('I');
    used->updating->value = event == QLatin1Char('U');
    used->deleting->value = event == QLatin1Char('D');
    try {
        // A false or NULL WHEN clause skips the body; a BEFORE trigger's newValues were copied,
        // not moved, so the row is stored as it came.
        if (trigger.when && !condition(*trigger.when, *frame))
            return;
        noGotoLeft(execBlock(*trigger.block, *frame));
    } catch (const PlsqlError &e) {
        throw toOra(e);
    }
    if (trigger.timing != Trigger::Timing::Before)
        return; // only a BEFORE trigger's :NEW is what gets stored
    // Copies back only positions present in both the record and the list.
    for (size_t i = 0; i < newRecord.fields.size() && int(i) < newValues.size(); ++i)
        newValues[int(i)] = newRecord.fields[i].value;
}

void Interpreter::forget(const QString &owner, const QString &name) {
    // Every routine, frame and trigger cache is emptied whatever unit changed; only the four maps
    // keyed owner.name lose just the named unit.
    routineCache_.clear();
    lastRoutine_.reset();
    triggerFrames_.clear();
    routineFrames_.clear();
    FrameVariables::changed(); // a package's frame may go
    const QString key = owner + QLatin1Char('.') + name;
    // The next call loads and parses this unit again from the session.
    standalone_.erase(key);
    packageSpecs_.erase(key);
    packageBodies_.erase(key);
    packages_.erase(key);
}

// ---- blocks and declarations ----

// A block of PRAGMA AUTONOMOUS_TRANSACTION runs as a transaction of its own: what it left
// uncommitted is undone when it ends (ORA-06519 when it ends normally).
Interpreter::Flow Interpreter::execBlock(const Block &block, Frame &parent) {
    // An ordinary block runs directly; only an autonomous one is bracketed by the session's enter
    // and leave calls.
    if (!block.autonomous)
        return execBlockBody(block, parent);
    session_.enterAutonomous();
    Flow flow;
    try {
        flow = execBlockBody(block, parent);
    } catch (...) {
        // Left with false on any exception, then rethrown unchanged, so the enclosing block still
        // sees the original error.
        session_.leaveAutonomous(false);
        throw;
    }
    session_.leaveAutonomous(true);
    return flow;
}

Interpreter::Flow Interpreter::execBlockBody(const Block &block, Frame &parent) {
    // A fresh frame per run of the block: its variables, cursors and exceptions end with this
    // call.
    Frame frame;
    frame.parent = &parent;
    // Resets the statements of cursors this block opened, both after a normal end and before the
    // handlers run.
    auto closeCursors = [&] {
        for (auto &[name, c] : frame.openCursors)
            if (c->statement)
                c->statement->reset();
    };
    try {
        // Declarations run inside the try, so an error in an initializer is handled like one from
        // the body.
        declare(block, frame);
        const Flow flow = execList(block.body, frame);
        closeCursors();
        return flow;
    } catch (const OraError &e) {
        // An error from SQL becomes a PlsqlError here; keeping it in current_ is what lets
        // SQLCODE, SQLERRM and RAISE; see it.
        current_ = fromOra(e);
    } catch (const PlsqlError &e) {
        current_ = e;
    }
    closeCursors();
    // A copy: a nested block run by a handler overwrites current_ with its own errors.
    const PlsqlError error = current_;
    for (const Handler &h : block.handlers) {
        for (const QString &name : h.names) {
            bool matches = name == QLatin1String("OTHERS");
            if (!matches) {
                // A user exception matches by qualified name, since every user exception has the
                // same code: a handler for E1 must not catch E2. Any other name matches by code,
                // so a name tied to code 1476 also catches ZERO_DIVIDE.
                const int code = exceptionCode(name, frame);
                matches = code == kUserException
                              ? error.code == kUserException &&
                                    error.exceptionName == qualifiedException(name, frame)
                              : code == error.code;
            }
            if (matches) {
                // current_ is this error while the handler runs, and what it was before is put
                // back after the handler ends normally.
                const PlsqlError saved = current_;
                current_ = error;
                // The handler runs in the block's own frame, so its variables are still there.
                const Flow flow = execList(h.body, frame);
                current_ = saved;
                return flow;
            }
        }
    }
    // No handler matched: the error goes on to the enclosing block or caller.
    throw error;
}

// A type declared with TYPE or SUBTYPE in this block or an enclosing one, or in a package
// ([owner.]package.name), with the frame it was declared in (where its own names resolve).
std::pair<const TypeDecl *, Frame *> Interpreter::findType(const QStringList &parts, Frame &frame) {
    // An unqualified type name is searched from the innermost frame outward; the first frame that
    // has it wins.
    if (parts.size() == 1) {
        for (Frame *f = &frame; f; f = f->parent) {
            auto it = f->types.find(parts[0]);
            if (it != f->types.end())
                return {it->second, f};
        }
        return {nullptr, nullptr};
    }
    // For [P, T] the owner is the session's schema; for [O, P, T] it is O.
    const QString owner = parts.size() >= 3 ? parts[parts.size() - 3] : session_.schema();
    const QString package = parts[parts.size() - 2];
    // Checked first, since packageFrame would otherwise try to load a unit that does not exist.
    if (!session_.unitExists(owner, package, PackageObject))
        return {nullptr, nullptr};
    // Loading the package frame runs the package's declarations and initialization once.
    Frame &p = packageFrame(owner, package);
    auto it = p.types.find(parts.last());
    return it == p.types.end() ? std::pair<const TypeDecl *, Frame *>{nullptr, nullptr}
                               : std::pair<const TypeDecl *, Frame *>{it->second, &p};
}

ColumnInfo Interpreter::resolveType(const TypeRef &type, Frame &frame,
                                    std::vector<Variable> *fields,
                                    std::shared_ptr<Collection> *collection) {
    // The returned type is always filled; fields and collection are filled only when the caller
    // passed them.
    ColumnInfo c;
    if (!type.named.isEmpty()) {
        // Built-in record types are checked before any declared one, so a declaration cannot
        // shadow them.
        if (std::optional<std::vector<Variable>> builtin = builtinRecordType(type.named)) {
            c.dataType = QStringLiteral("RECORD");
            if (fields)
                *fields = *builtin;
            return c;
        }
        const auto [decl, where] = findType(type.named, frame);
        if (!decl)
            fail(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared")
                           .arg(type.named.join(QLatin1Char('.'))));
        // A subtype resolves its base in the frame where the subtype was declared, repeating
        // through chains of subtypes.
        if (decl->subtypeOf)
            return resolveType(*decl->subtypeOf, *where, fields, collection);
        if (decl->element) {
            c.dataType = QStringLiteral("COLLECTION");
            // A new collection per variable: two variables of one collection type never share
            // elements.
            if (collection)
                *collection = newCollection(*decl, *where);
            return c;
        }
        c.dataType = QStringLiteral("RECORD");
        if (fields)
            for (const VarDecl &d : decl->fields) {
                Variable f = makeVariable(d.name, d.type, *where);
                f.notNull = d.notNull;
                // A field's initializer runs each time a variable of the type is made, in the
                // declaring frame.
                if (d.init)
                    put(f, eval(*d.init, *where));
                fields->push_back(std::move(f));
            }
        return c;
    }
    if (!type.anchor.isEmpty()) {
        // %TYPE: a variable of that name first, then a table column. For the anchor [HR, EMP, SAL]
        // the owner is HR, the table EMP and the column SAL.
        if (!type.rowType) {
            if (Variable *v = findVariable(type.anchor, frame))
                return v->type;
            QStringList table = type.anchor;
            const QString column = table.takeLast();
            ObjectName n;
            n.name = table.takeLast();
            if (!table.isEmpty())
                n.owner = table.takeLast();
            const ObjectInfo info =
                session_.resolveObject(n, session_.defaultContext(), Lookup::Relation);
            if (const ColumnInfo *col = info.column(column))
                return *col;
            raise(904, {column});
        }
        // t%ROWTYPE or cursor%ROWTYPE: a record of the columns.
        std::vector<ResultColumn> columns;
        // cursor%ROWTYPE: only a one-part name can be a cursor. Its query is prepared just to read
        // its columns, with the cursor's parameters declared but empty so the query's names
        // resolve.
        if (type.anchor.size() == 1) {
            for (Frame *f = &frame; f; f = f->parent)
                if (f->cursors.count(type.anchor[0])) {
                    // The cursor's parameters are variables of its query.
                    const CursorDecl *decl = f->cursors.at(type.anchor[0]);
                    Frame parameters;
                    parameters.parent = f;
                    for (const Param &p : decl->params)
                        parameters.variables[p.name] = makeVariable(p.name, p.type, *f);
                    QList<QStringList> references;
                    columns =
                        session_.prepareEmbedded(decl->query, resolverFor(parameters), references)
                            ->columns();
                    break;
                }
        }
        // No cursor by that name: the anchor is a table or view, [owner.]name.
        if (columns.empty()) {
            ObjectName n;
            QStringList path = type.anchor;
            n.name = path.takeLast();
            if (!path.isEmpty())
                n.owner = path.takeLast();
            const ObjectInfo info =
                session_.resolveObject(n, session_.defaultContext(), Lookup::Relation);
            // Each table column becomes a result column named as the column.
            for (const ColumnInfo &col : info.columns)
                columns.push_back({col.name, col});
        }
        c.dataType = QStringLiteral("RECORD");
        if (fields)
            for (const ResultColumn &r : columns) {
                Variable f;
                f.name = r.name;
                f.type = r.type;
                fields->push_back(f);
            }
        return c;
    }
    // A plain spec resolves once; later calls return the type kept on the TypeRef without
    // comparing names again.
    if (type.plain)
        return *type.plain;
    const TypeSpec &t = type.spec;
    c.dataType = t.name;
    // PLS_INTEGER is stored as NUMBER with scale 0, so convert rounds its values to whole numbers.
    if (t.name == QLatin1String("PLS_INTEGER")) {
        c.dataType = QStringLiteral("NUMBER");
        c.scale = 0;
    } else if (t.name == QLatin1String("VARCHAR2") || t.name == QLatin1String("CHAR")) {
        // A VARCHAR2 or CHAR without a length takes up to 32767 characters.
        c.length = t.length > 0 ? t.length : 32767;
    } else if (t.name == QLatin1String("NUMBER") || t.name == QLatin1String("INTEGER") ||
               t.name == QLatin1String("FLOAT")) {
        c.dataType = QStringLiteral("NUMBER");
        c.precision = t.precision;
        c.scale = t.scale;
    } else if (t.name == QLatin1String("LONG") || t.name == QLatin1String("CLOB")) {
        c.dataType = QStringLiteral("CLOB");
    } else if (t.name == QLatin1String("TIMESTAMP") ||
               t.name.startsWith(QLatin1String("INTERVAL "))) {
        c.length = t.length;
        c.precision = t.precision;
        c.scale = t.scale;
    }
    // Only the plain-spec path gets here, so only built-in scalar types are kept this way.
    type.plain = std::make_shared<const ColumnInfo>(c);
    return c;
}

Variable Interpreter::makeVariable(const QString &name, const TypeRef &type, Frame &frame) {
    Variable v;
    v.name = name;
    v.type = resolveType(type, frame, &v.fields, &v.collection);
    return v;
}

void Interpreter::declare(const Block &block, Frame &frame) {
    // Types, exceptions, cursors and routines are entered before any variable, so variable types
    // and initializers can refer to them.
    for (const TypeDecl &t : block.types)
        frame.types[t.name] = &t;
    for (const ExceptionDecl &e : block.exceptions)
        frame.exceptions[e.name] = e.code == 0 ? kUserException : e.code;
    for (const CursorDecl &c : block.cursors)
        frame.cursors[c.name] = &c;
    for (const std::shared_ptr<Routine> &r : block.routines)
        if (r->block || !frame.routines.count(r->name))
            frame.routines[r->name] = r;
    for (const VarDecl &d : block.variables) {
        Variable v = makeVariable(d.name, d.type, frame);
        v.constant = d.constant;
        v.notNull = d.notNull;
        // Stored first, then given its initial value through put, so the initializer is converted
        // to the variable's type; variables declared earlier in the block are visible to it.
        frame.variables[d.name] = v;
        if (d.init)
            put(frame.variables[d.name], eval(*d.init, frame));
        // A NOT NULL variable must have a non-NULL value once declared, which in practice means an
        // initializer.
        if (v.notNull && isNull(frame.variables[d.name].value))
            fail(6502, QStringLiteral(
                           "PL/SQL: numeric or value error: NULL value for NOT NULL variable"));
    }
}

// ---- statements ----

// A GOTO goes on at its label among the statements of its own list or of an enclosing one
// (never into an IF, a loop or a block it is not in, as Oracle has it).
Interpreter::Flow Interpreter::execList(const StmtList &list, Frame &frame) {
    // steps_ grows with every list run; checkKilled is called on every 1024th.
    if ((++steps_ & 1023) == 0)
        session_.checkKilled(); // a long loop without SQL still notices a kill
    for (size_t i = 0; i < list.size(); ++i) {
        const Flow flow = exec(*list[i], frame);
        if (flow == Flow::Goto) {
            // The label is searched only in this list; if absent, Goto goes up and the enclosing
            // list searches its own statements.
            const auto target = std::find_if(list.begin(), list.end(), [&](const StmtPtr &s) {
                return s->gotoLabels.contains(gotoTarget_);
            });
            if (target == list.end())
                return flow;
            // A target at position 0 makes i the largest size_t, and the unsigned ++ wraps it back
            // to 0.
            i = size_t(target - list.begin()) - 1; // the loop's ++ lands on it
            if ((++steps_ & 1023) == 0)
                session_.checkKilled(); // a GOTO loop too
            continue;
        }
        // Exit, Continue and Return end this list and go to the loop, block or routine that
        // handles them.
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

void Interpreter::noGotoLeft(Flow flow) {
    if (flow == Flow::Goto)
        fail(6550, QStringLiteral("PLS-00375: illegal GOTO statement; this GOTO cannot branch to "
                                  "label '%1'")
                       .arg(gotoTarget_));
}

Interpreter::Flow Interpreter::exec(const Stmt &s, Frame &frame) {
    switch (s.kind) {
    case StmtKind::Null:
        return Flow::Normal;
    case StmtKind::Assign:
        // resolvedTarget keeps the target's resolution with the statement, so a loop's repeated
        // assignment skips the name search.
        if (s.targetIndex)
            assignElement(s, frame);
        else
            assign(s.target, eval(*s.value, frame), frame, &s.resolvedTarget);
        return Flow::Normal;
    case StmtKind::ForAll:
        return execForAll(s, frame);
    case StmtKind::If: {
        // conditions[i] pairs with branches[i]; ELSE is the extra last branch, run only when no
        // condition is TRUE.
        for (size_t i = 0; i < s.conditions.size(); ++i)
            if (condition(*s.conditions[i], frame))
                return execList(s.branches[i], frame);
        if (s.hasElse)
            return execList(s.branches.back(), frame);
        return Flow::Normal;
    }
    case StmtKind::Case:
        return execCase(s, frame);
    case StmtKind::Loop:
    case StmtKind::While:
        return execLoop(s, frame);
    case StmtKind::ForNumeric:
        return execForNumeric(s, frame);
    case StmtKind::ForCursor:
        return execForCursor(s, frame);
    case StmtKind::Exit:
    case StmtKind::Continue:
        // EXIT WHEN or CONTINUE WHEN with a false or NULL condition does nothing.
        if (s.value && !condition(*s.value, frame))
            return Flow::Normal;
        // An unlabelled EXIT leaves exitLabel_ empty, which loopStep takes as the innermost loop.
        exitLabel_ = s.label;
        return s.kind == StmtKind::Exit ? Flow::Exit : Flow::Continue;
    case StmtKind::Return:
        // Stored in the interpreter; invoke reads it after the function's block returns.
        returnValue_ = s.value ? eval(*s.value, frame) : QVariant();
        return Flow::Return;
    case StmtKind::Sql: {
        // singleReturn only for a non-bulk RETURNING INTO, where the statement gives back one row.
        std::unique_ptr<Prepared> p = runSql(s.sql, frame, &s, !s.into.empty() && !s.bulk);
        // Set after the statement ran, so SQL%ROWCOUNT in the next statement is this statement's
        // count.
        sql_.rowCount = p->rowsAffected();
        sql_.found = sql_.rowCount > 0;
        sql_.any = true;
        if (!s.into.empty())
            returningInto(s, *p, frame);
        // The statement goes back to its place's pool for the next run of the same code.
        recycle(&s, std::move(p));
        return Flow::Normal;
    }
    case StmtKind::SelectInto:
        selectInto(s, frame);
        return Flow::Normal;
    case StmtKind::ExecuteImmediate:
        executeImmediate(s, frame);
        return Flow::Normal;
    case StmtKind::Call:
        return call(s, frame);
    case StmtKind::RaiseApplicationError:
        return raiseApplicationError(s, frame);
    case StmtKind::Raise:
        // RAISE; with no name rethrows the handled error; RAISE e throws from raiseNamed, so
        // neither falls into the next case.
        if (s.exceptionName.isEmpty())
            reraise();
        raiseNamed(s.exceptionName, frame);
    case StmtKind::Block: {
        const Flow flow = execBlock(*s.block, frame);
        // EXIT with a labelled block's label ends that block as if it finished normally.
        if (flow == Flow::Exit && exitLabel_ == s.block->label && !exitLabel_.isEmpty()) {
            exitLabel_.clear();
            return Flow::Normal;
        }
        return flow;
    }
    case StmtKind::Open:
        // OPEN c FOR a static query or for a dynamic text; a plain OPEN opens a declared cursor.
        if (!s.query.isEmpty() || s.value)
            openFor(s, frame);
        else
            openCursor(s.cursorName, s.cursorArgs, frame);
        return Flow::Normal;
    case StmtKind::Fetch:
        return execFetch(s, frame);
    case StmtKind::Close:
        closeCursor(s.cursorName, frame);
        return Flow::Normal;
    case StmtKind::Goto:
        gotoTarget_ = s.label;
        return Flow::Goto;
    case StmtKind::Commit:
    case StmtKind::Rollback:
        // COMMIT and ROLLBACK leave the switch and reach raiseUnsupported below.
        break;
    }
    raiseUnsupported(QStringLiteral("PL/SQL statement"));
}

// LOOP and WHILE: the body until EXIT (of this loop or an outer one), RETURN or the condition.
Interpreter::Flow Interpreter::execLoop(const Stmt &s, Frame &frame) {
    for (;;) {
        // A WHILE condition is tested before each pass, so a false or NULL condition runs the body
        // zero times; a plain LOOP ends only by a flow out of its body.
        if (s.kind == StmtKind::While && !condition(*s.value, frame))
            return Flow::Normal;
        const Flow flow = execList(s.body, frame);
        const LoopStep step = loopStep(flow, s.label);
        if (step == LoopStep::Leave)
            return Flow::Normal;
        if (step == LoopStep::Propagate)
            return flow;
    }
}

void Interpreter::closeCursor(const QString &name, Frame &frame) {
    // cursor() creates the state of a declared cursor on first use, so closing one never opened
    // fails below with 1001.
    CursorState &c = cursor(name, frame);
    if (!c.open)
        fail(1001, QStringLiteral("invalid cursor"));
    c.open = false;
    c.statement->reset();
}

// RAISE; inside a handler: the error being handled, again.
void Interpreter::reraise() {
    // A code of 0 means current_ holds no error yet.
    if (current_.code == 0)
        fail(6550, QStringLiteral("PLS-00367: a RAISE statement with no exception name "
                                  "must be inside an exception handler"));
    throw current_;
}

// FORALL: the statement once per index, as a loop would run it; SQL%ROWCOUNT sums them.
Interpreter::Flow Interpreter::execForAll(const Stmt &s, Frame &frame) {
    // The statement once per index, as a loop would run it; SQL%ROWCOUNT sums them. With
    // SAVE EXCEPTIONS a failed iteration (its own change undone) is noted in
    // SQL%BULK_EXCEPTIONS and the others run; ORA-24381 at the end says there were some.
    const auto [low, high] = loopBounds(s, frame);
    // The index lives in a frame of its own, so it shadows any outer variable of the same name
    // only during the loop.
    Frame loop;
    loop.parent = &frame;
    Variable &index = loopIndex(s, loop);
    // One shared collection per interpreter, emptied only when this FORALL saves exceptions.
    Collection &failed = *bulkExceptions().collection;
    if (s.saveExceptions) {
        failed.elements.clear();
        failed.allocated = 0;
    }
    int total = 0;
    // Each bound value from low to high runs the statement once; low above high runs nothing.
    for (qint64 i = low; i <= high; ++i) {
        index.value.setValue(qlonglong(i)); // in place: the loop's commonest write
        if (!s.saveExceptions) {
            // Only the first statement of the body runs; without SAVE EXCEPTIONS an error ends the
            // FORALL immediately.
            exec(*s.body.front(), loop);
            // sql_.rowCount holds the count of the run just made, since exec of a SQL statement
            // sets it.
            total += sql_.rowCount;
            continue;
        }
        int code = 0;
        try {
            exec(*s.body.front(), loop);
            total += sql_.rowCount;
        } catch (const OraError &e) {
            code = e.code();
        } catch (const PlsqlError &e) {
            code = e.code;
        }
        if (code == 0)
            continue;
        // A copy of the prototype record, whose fields are ERROR_INDEX then ERROR_CODE, as
        // bulkExceptions builds them.
        Variable error = failed.prototype;
        // The index value, not the count of iterations: a failure at index 7 records 7, and the
        // code's absolute value goes beside it.
        error.fields[0].value = QVariant(i);
        error.fields[1].value = QVariant(qAbs(code));
        // Keys count from 1 in the order of failures, so three failures give elements 1, 2 and 3.
        failed.elements[QVariant(qlonglong(++failed.allocated))] = std::move(error);
    }
    // The fields are rowCount, found and any: the sum, whether it is above 0, and that a statement
    // ran.
    sql_ = {total, total > 0, true};
    if (s.saveExceptions && failed.allocated > 0)
        fail(24381, QStringLiteral("error(s) in array DML"));
    return Flow::Normal;
}

Variable &Interpreter::bulkExceptions() {
    // Built on first use and kept for the interpreter's lifetime, so SQL%BULK_EXCEPTIONS keeps the
    // last saved failures until the next FORALL with SAVE EXCEPTIONS.
    if (!bulkExceptions_.collection) {
        bulkExceptions_.name = QStringLiteral("SQL%BULK_EXCEPTIONS");
        bulkExceptions_.type.dataType = QStringLiteral("COLLECTION");
        auto c = std::make_shared<Collection>(Collection::Kind::Nested, false);
        c->initialized = true;
        c->prototype.type.dataType = QStringLiteral("RECORD");
        for (const char *field : {"ERROR_INDEX", "ERROR_CODE"}) {
            Variable f;
            f.name = QString::fromLatin1(field);
            f.type.dataType = QStringLiteral("NUMBER");
            c->prototype.fields.push_back(f);
        }
        bulkExceptions_.collection = c;
    }
    return bulkExceptions_;
}

// A CASE statement: a selector compared with each WHEN, or conditions; ORA-06592 when none
// matches and there is no ELSE.
Interpreter::Flow Interpreter::execCase(const Stmt &s, Frame &frame) {
    // The selector is evaluated once, before any WHEN.
    const QVariant selector = s.selector ? eval(*s.selector, frame) : QVariant();
    for (size_t i = 0; i < s.conditions.size(); ++i) {
        bool hit;
        if (s.selector) {
            const QVariant v = eval(*s.conditions[i], frame);
            // A NULL selector or WHEN value never matches. If either side is a number both compare
            // as numbers, so '10' matches 10; otherwise as exact, case-sensitive text.
            hit = !isNull(selector) && !isNull(v) &&
                  (isNumeric(selector) || isNumeric(v) ? toNumber(selector) == toNumber(v)
                                                       : textOf(selector) == textOf(v));
        } else {
            hit = condition(*s.conditions[i], frame);
        }
        if (hit)
            return execList(s.branches[i], frame);
    }
    if (s.hasElse)
        return execList(s.branches.back(), frame);
    fail(6592, QStringLiteral("CASE not found while executing CASE statement"));
}

// FOR i IN [REVERSE] low .. high LOOP.
Interpreter::Flow Interpreter::execForNumeric(const Stmt &s, Frame &frame) {
    // Bounds are computed once, before the first pass; the body cannot change how many passes run.
    const auto [low, high] = loopBounds(s, frame);
    Frame loop;
    loop.parent = &frame;
    Variable &index = loopIndex(s, loop);
    // FOR i IN REVERSE 1..3 gives 3, 2, 1; a low bound above the high one runs the body zero times
    // in both directions.
    for (qint64 i = s.reverse ? high : low; s.reverse ? i >= low : i <= high;
         s.reverse ? --i : ++i) {
        index.value.setValue(qlonglong(i)); // in place: the loop's commonest write
        const Flow flow = execList(s.body, loop);
        const LoopStep step = loopStep(flow, s.label);
        if (step == LoopStep::Leave)
            return Flow::Normal;
        if (step == LoopStep::Propagate)
            return flow;
    }
    return Flow::Normal;
}

// FOR r IN (query) or FOR r IN cursor(args): a record per row; a named cursor is closed when
// the loop ends, also by an error.
Interpreter::Flow Interpreter::execForCursor(const Stmt &s, Frame &frame) {
    Frame loop;
    loop.parent = &frame;
    std::unique_ptr<Prepared> owned;
    Prepared *rows = nullptr;
    CursorState *named = nullptr;
    // An inline query runs here and its statement is freed with owned; a named cursor is opened,
    // so one already open fails with 6511.
    if (!s.query.isEmpty()) {
        owned = runSql(s.query, frame);
        rows = owned.get();
    } else {
        openCursor(s.cursorName, s.cursorArgs, frame);
        named = &cursor(s.cursorName, frame);
        rows = named->statement.get();
    }
    // The record lives in the loop's frame and disappears when the loop ends.
    Variable &record = loop.variables[s.loopVariable];
    record.name = s.loopVariable;
    record.type.dataType = QStringLiteral("RECORD");
    // One field per result column, typed as the column; values are copied in without conversion.
    for (const ResultColumn &c : rows->columns()) {
        Variable f;
        f.name = c.name;
        f.type = c.type;
        record.fields.push_back(f);
    }
    // Closes only a named cursor: its state is marked closed and its statement reset.
    auto finish = [&] {
        if (named) {
            named->open = false;
            named->statement->reset();
        }
    };
    try {
        // A named cursor's %ROWCOUNT and %FOUND advance as the loop fetches.
        while (rows->next()) {
            if (named) {
                ++named->rowCount;
                named->found = true;
            }
            for (size_t i = 0; i < record.fields.size(); ++i)
                record.fields[i].value = rows->value(int(i));
            const Flow flow = execList(s.body, loop);
            const LoopStep step = loopStep(flow, s.label);
            // EXIT of this loop breaks out to the same finish as the normal end.
            if (step == LoopStep::Leave)
                break;
            if (step == LoopStep::Propagate) {
                finish();
                return flow;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return Flow::Normal;
}

// RAISE_APPLICATION_ERROR(-20000 .. -20999, text).
Interpreter::Flow Interpreter::raiseApplicationError(const Stmt &s, Frame &frame) {
    // Fewer than two arguments raises 909.
    if (s.arguments.size() < 2)
        raise(909);
    const int code = int(toNumber(eval(*s.arguments[0], frame)));
    // Only -20000 down to -20999 is accepted: -20001 passes, -19999 and -21000 fail with 21000.
    if (code > -20000 || code < -20999)
        fail(21000, QStringLiteral(
                        "error number argument to raise_application_error of %1 is out of range")
                        .arg(code));
    // The code is stored positive: -20001 becomes 20001, and errorCode gives back -20001 as
    // SQLCODE.
    fail(-code, textOf(eval(*s.arguments[1], frame)));
}

// FETCH cursor INTO variables or a record, or BULK COLLECT INTO collections [LIMIT n].
Interpreter::Flow Interpreter::execFetch(const Stmt &s, Frame &frame) {
    CursorState &c = cursor(s.cursorName, frame);
    if (!c.open)
        fail(1001, QStringLiteral("invalid cursor"));
    // Set even when no row comes, so %FOUND and %NOTFOUND are no longer NULL after any FETCH.
    c.fetched = true;
    if (s.bulk) {
        // No LIMIT gives -1, meaning every remaining row; the limit is rounded to the nearest
        // whole number.
        const qint64 limit = s.limit ? std::llround(toNumber(eval(*s.limit, frame))) : -1;
        const int n = bulkCollect(s.into, *c.statement, frame, limit);
        c.rowCount += n;
        // With LIMIT 100, a batch of 37 rows leaves %FOUND FALSE and a batch of exactly 100 leaves
        // it TRUE; without LIMIT it is always FALSE afterwards.
        c.found = limit >= 0 && n == limit; // %NOTFOUND: fewer rows than asked for
        return Flow::Normal;
    }
    // With no row left the targets keep their values and only the attributes change.
    c.found = c.statement->next();
    if (!c.found)
        return Flow::Normal;
    ++c.rowCount;
    const int width = int(c.statement->columns().size());
    // A single target with fields is a record: columns fill fields by position and extra columns
    // or fields are left alone.
    if (s.into.size() == 1) {
        if (Variable *v = findVariable(s.into[0], frame); v && !v->fields.empty()) {
            for (int i = 0; i < width && i < int(v->fields.size()); ++i)
                v->fields[size_t(i)].value = convert(
                    c.statement->value(i), v->fields[size_t(i)].type, v->fields[size_t(i)].name);
            return Flow::Normal;
        }
    }
    // Otherwise targets and columns must be equal in number.
    if (int(s.into.size()) != width)
        fail(6504,
             QStringLiteral("PL/SQL: Return types of Result Set variables or query do not match"));
    for (int i = 0; i < width; ++i)
        assign(s.into[size_t(i)], c.statement->value(i), frame);
    return Flow::Normal;
}

// The bounds of a numeric FOR or FORALL, rounded as PL/SQL rounds them.
std::pair<qint64, qint64> Interpreter::loopBounds(const Stmt &s, Frame &frame) {
    const QVariant low = eval(*s.low, frame), high = eval(*s.high, frame);
    // A NULL bound fails instead of running no passes.
    if (isNull(low) || isNull(high))
        fail(6502, QStringLiteral("PL/SQL: numeric or value error: NULL loop bound"));
    // llround rounds halves away from zero: 1.5 gives 2, -1.5 gives -2, 2.4 gives 2.
    return {std::llround(toNumber(low)), std::llround(toNumber(high))};
}

// The loop's index: an integer the body cannot assign.
Variable &Interpreter::loopIndex(const Stmt &s, Frame &loop) {
    // Scale 0 and constant: the loop writes the value directly, while an assignment in the body
    // fails with PLS-00363.
    Variable &index = loop.variables[s.loopVariable];
    index.name = s.loopVariable;
    index.type.dataType = QStringLiteral("NUMBER");
    index.type.scale = 0;
    index.constant = true;
    return index;
}

// What a loop does after its body: go on, leave (EXIT of this loop), or pass the flow on
// (RETURN, or EXIT/CONTINUE of an outer loop).
Interpreter::LoopStep Interpreter::loopStep(Flow flow, const QString &label) {
    if (flow == Flow::Exit) {
        // An unlabelled EXIT, or one naming this loop, leaves it and clears the label. With EXIT
        // outer inside an unlabelled inner loop, the inner loop propagates and the outer one
        // leaves.
        if (exitLabel_.isEmpty() || exitLabel_ == label) {
            exitLabel_.clear();
            return LoopStep::Leave;
        }
        return LoopStep::Propagate;
    }
    // RETURN and an unresolved GOTO always leave the loop.
    if (flow == Flow::Return || flow == Flow::Goto)
        return LoopStep::Propagate;
    // CONTINUE naming an outer loop ends this one; the outer loop's loopStep then clears the label
    // and starts its next pass.
    if (flow == Flow::Continue && !exitLabel_.isEmpty() && exitLabel_ != label)
        return LoopStep::Propagate;
    // A normal end or a CONTINUE for this loop goes on to the next pass.
    exitLabel_.clear();
    return LoopStep::Next;
}

// ---- variables ----

QVariant *Interpreter::bindSlot(const QString &name, Frame &frame) {
    Frame *root = &frame;
    // The nearest frame carrying binds, normally a root frame from runBlock or executeImmediate.
    while (root && !root->binds)
        root = root->parent;
    if (!root)
        return nullptr;
    // The leading colon is dropped and the rest uppercased: ':x' looks for X. An unknown name
    // gives nullptr and the callers raise 1008.
    const int at = int(root->bindNames->indexOf(name.mid(1).toUpper()));
    if (at < 0 || at >= root->binds->size())
        return nullptr;
    return &(*root->binds)[at];
}

// The current generation, compared by resolvedHere with the one kept in a ResolvedName.
std::atomic<quint64> FrameVariables::generation_{1};

quint64 FrameId::next() {
    static std::atomic<quint64> last{0};
    // fetch_add gives every call a distinct value, the first being 1.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A variable of this scope or an enclosing one (not a package's by its qualified name).
Variable *Interpreter::scopeVariable(const QString &name, Frame &frame, Frame **home, int *depth) {
    int hops = 0;
    // hops counts every frame passed, empty ones included; depth 0 means the starting frame itself
    // holds the name.
    for (Frame *f = &frame; f; f = f->parent, ++hops) {
        // An empty frame is skipped without a map search.
        if (f->variables.empty())
            continue;
        auto it = f->variables.find(name);
        if (it != f->variables.end()) {
            if (home)
                *home = f;
            if (depth)
                *depth = hops;
            return &it->second;
        }
    }
    return nullptr;
}

namespace {
Variable *fieldOf(Variable *v, const QStringList &parts) {
    // parts[0] names the variable; each later part is a field of the one before, so [R, ADDR,
    // CITY] reaches R.ADDR.CITY, and any unknown field gives nullptr.
    for (int i = 1; v && i < parts.size(); ++i)
        v = v->field(parts[i]);
    return v;
}
} // namespace

// Whether a kept resolution still holds: the same scope, and no declaration made since.
bool Interpreter::resolvedHere(const ResolvedName &resolved, const Frame &frame) {
    // A different generation or a missing target means the kept resolution is not used.
    if (resolved.generation != FrameVariables::generation() || !resolved.target)
        return false;
    // The same frame object as when it was resolved.
    if (resolved.scope == frame.id.value)
        return true;
    // Another frame of the same code: nothing in between can shadow the name when the frames
    // in between declare nothing, and the frame reached is the one that holds it.
    const Frame *f = &frame;
    // With depth 2 and home H, a new frame F matches when F and its parent both declare nothing
    // and F's grandparent has H's id.
    for (int i = 0; i < resolved.depth; ++i) {
        if (!f->variables.empty() || !f->parent)
            return false;
        f = f->parent;
    }
    return f->id.value == resolved.home;
}

Variable *Interpreter::findVariable(const QStringList &parts, Frame &frame,
                                    ResolvedName &resolved) {
    // Fast path: the kept pointer is to the top variable, and the field names are walked again
    // from it.
    if (resolvedHere(resolved, frame))
        return fieldOf(static_cast<Variable *>(resolved.target), parts);
    Variable *v = findVariable(parts, frame);
    // Only a name of the scopes is kept: SQL%BULK_EXCEPTIONS and a package's variables are
    // found by their whole name every time.
    if (v && !(parts.size() == 2 && parts[0] == QLatin1String("SQL"))) {
        Frame *home = nullptr;
        int depth = 0;
        if (Variable *top = scopeVariable(parts[0], frame, &home, &depth))
            resolved = {frame.id.value, FrameVariables::generation(), home->id.value, depth, top};
    }
    return v;
}

Variable *Interpreter::findVariable(const QStringList &parts, Frame &frame) {
    if (parts.isEmpty())
        return nullptr;
    // SQL%BULK_EXCEPTIONS comes before any scope variable named SQL.
    if (parts.size() == 2 && parts[0] == QLatin1String("SQL") &&
        parts[1] == QLatin1String("%BULK_EXCEPTIONS"))
        return &bulkExceptions();
    if (Variable *v = scopeVariable(parts[0], frame))
        return fieldOf(v, parts);
    // package.variable and owner.package.variable
    if (parts.size() >= 2) {
        // For [P, V] the owner is the session's schema and the package P; for [O, P, V] the owner
        // is O.
        const QString owner = parts.size() >= 3 ? parts[0] : session_.schema();
        const QString package = parts[parts.size() - 2];
        // Checked before packageFrame so an unknown package is not loaded.
        if (session_.unitExists(owner, package, PackageObject)) {
            Frame &p = packageFrame(owner, package);
            // Only the last part is looked up in the package's frame.
            auto it = p.variables.find(parts.last());
            if (it != p.variables.end())
                return &it->second;
        }
    }
    return nullptr;
}

// A record's value is a map of its fields by name (what a function returns, an argument
// passes, one record assigns to another).
namespace {
// A type's name is that name: every read and assignment asks, so the first letter decides
// most of them before the text is compared.
bool typeIs(const QString &type, QLatin1String name) {
    // Size and first letter are compared before the full text.
    return type.size() == name.size() && !type.isEmpty() && type.front() == QLatin1Char(name[0]) &&
           type == name;
}
const QLatin1String kRecord("RECORD");
} // namespace

QVariant Interpreter::valueOf(const Variable &v) {
    // A collection's value is its handle, the same collection rather than a copy of it.
    if (v.collection)
        return QVariant::fromValue(v.collection);
    if (!typeIs(v.type.dataType, kRecord))
        return v.value;
    // A record gives a map of field names to values; nested records become nested maps.
    QVariantMap fields;
    for (const Variable &f : v.fields)
        fields.insert(f.name, valueOf(f));
    return fields;
}

// A whole number into a NUMBER without a precision: nothing to round or check.
bool Interpreter::storedAsIs(const QVariant &value, const ColumnInfo &type) {
    // A non-null qlonglong into a NUMBER with no positive precision: there is nothing to round or
    // check.
    return value.typeId() == QMetaType::LongLong && type.precision <= 0 &&
           typeIs(type.dataType, QLatin1String("NUMBER")) && !value.isNull();
}

void Interpreter::put(Variable &v, const QVariant &value) {
    if (v.collection) {
        // A collection value is copied through copyOf, so the variable does not keep the source's
        // handle.
        if (value.canConvert<std::shared_ptr<Collection>>()) {
            const auto source = value.value<std::shared_ptr<Collection>>();
            if (source) {
                v.collection = copyOf(*source);
                return;
            }
        }
        // Anything else that is not NULL cannot go into a collection variable.
        if (!isNull(value))
            fail(6550, QStringLiteral("PLS-00382: expression is of wrong type"));
        v.collection->elements.clear(); // NULL: an empty array, an uninitialized table
        v.collection->allocated = 0;
        // NULL leaves an associative array initialized and empty; any other collection kind
        // becomes uninitialized.
        v.collection->initialized = v.collection->kind == Collection::Kind::Associative;
        return;
    }
    if (!typeIs(v.type.dataType, kRecord)) {
        if (storedAsIs(value, v.type)) { // a sum, a counter: in place
            // Overwrites the stored number in place instead of building a new QVariant through
            // convert.
            v.value.setValue(*static_cast<const qlonglong *>(value.constData()));
            return;
        }
        v.value = convert(value, v.type, v.name);
        return;
    }
    // A record takes only a map or NULL; NULL gives an empty map, so every field becomes NULL.
    if (!isNull(value) && value.typeId() != QMetaType::QVariantMap)
        fail(6550, QStringLiteral("PLS-00382: expression is of wrong type"));
    const QVariantMap fields = value.toMap();
    for (Variable &f : v.fields) {
        // Fields missing from the map become NULL and keys that are not fields are ignored.
        put(f, fields.value(f.name));
        // A NOT NULL field must not end up NULL, except a nested record.
        if (f.notNull && isNull(f.value) && f.type.dataType != QLatin1String("RECORD"))
            fail(6502, QStringLiteral("PL/SQL: numeric or value error"));
    }
}

QVariant Interpreter::convert(const QVariant &value, const ColumnInfo &type, const QString &what) {
    if (typeIs(type.dataType, kRecord))
        return value; // fields by name: see put()
    // A whole number into an unconstrained NUMBER passes through unchanged.
    if (storedAsIs(value, type))
        return value;
    // NULL of any type becomes an untyped NULL.
    if (isNull(value))
        return QVariant();
    const QString &t = type.dataType;
    if (typeIs(t, QLatin1String("NUMBER"))) { // the commonest, first
        double d = toNumber(value);
        // A negative scale leaves the value as it is; otherwise it is rounded to the scale before
        // the precision check.
        if (type.scale >= 0)
            d = roundNumber(d, type.scale);
        // The value must stay below 10 to the power (precision minus the scale when positive): for
        // NUMBER(5,2) that is 1000, so 999.99 passes and 1000 fails.
        if (type.precision > 0 &&
            std::fabs(d) >= std::pow(10.0, type.precision - std::max(0, type.scale)))
            valueError(QStringLiteral("number precision too large"));
        return numberValue(d);
    }
    if (t == QLatin1String("REF CURSOR")) {
        // A REF CURSOR takes only a cursor handle.
        if (!value.canConvert<std::shared_ptr<CursorState>>())
            fail(6550, QStringLiteral("PLS-00382: expression is of wrong type"));
        return value;
    }
    if (t == QLatin1String("BOOLEAN")) {
        // A BOOLEAN takes only a Bool; 1 or 'TRUE' fails here.
        if (value.typeId() != QMetaType::Bool)
            fail(6550, QStringLiteral("PLS-00382: expression is of wrong type"));
        return value;
    }
    if (t == QLatin1String("DATE")) {
        // a QDateTime, which prints in the session's date format where text is wanted
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // Milliseconds are dropped, so a DATE keeps whole seconds.
            return dt.time().msec() == 0 ? dt : dt.addMSecs(-dt.time().msec());
        }
        if (value.metaType() == QMetaType::fromType<TypedTimestamp>())
            return value.value<TypedTimestamp>().value.at;
        const QString text = value.toString();
        // The stored date text form first, then the session's date format.
        if (std::optional<QDateTime> stored = parseDateText(text))
            return *stored;
        return parseDate(text, session_.dateFormat());
    }
    if (t == QLatin1String("TIMESTAMP") || t.startsWith(QLatin1String("INTERVAL ")))
        return convertDatetime(value, type);
    if (t == QLatin1String("VARCHAR2") || t == QLatin1String("CHAR") ||
        t == QLatin1String("CLOB")) {
        QString text = this->text(value);
        // The length counts QString characters; CLOB has no limit here.
        if (type.length > 0 && t != QLatin1String("CLOB") && text.size() > type.length)
            valueError(QStringLiteral("character string buffer too small"));
        if (t == QLatin1String("CHAR") && type.length > 0)
            text = text.leftJustified(type.length);
        return text;
    }
    Q_UNUSED(what);
    // Any other type is stored as given.
    return value;
}

// A TIMESTAMP or INTERVAL variable's value: whole, with its type's precision. Text converts
// as Oracle converts it implicitly (the session's timestamp format, an interval's own text).
QVariant Interpreter::convertDatetime(const QVariant &value, const ColumnInfo &type) {
    // The scale holds the fractional-second digits; unset (negative) means 6.
    const int fractional = type.scale < 0 ? 6 : type.scale;
    if (type.dataType == QLatin1String("TIMESTAMP")) {
        Timestamp ts;
        if (value.metaType() == QMetaType::fromType<TypedTimestamp>()) {
            ts = value.value<TypedTimestamp>().value;
        } else if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // Milliseconds become nanoseconds: 250 ms gives 250000000.
            ts = Timestamp{dt, dt.time().msec() * 1000000};
        } else if (value.metaType() == QMetaType::fromType<Interval>() || isNumeric(value)) {
            // An interval or a number never converts to a TIMESTAMP.
            fail(6550, QStringLiteral("PLS-00382: expression is of wrong type"));
        } else if (std::optional<Timestamp> stored = parseTimestampText(value.toString())) {
            ts = *stored;
        } else {
            // The session's timestamp format, with any fraction written to ts.nanos.
            ts.at = parseDate(value.toString(), session_.timestampFormat(), &ts.nanos);
        }
        // Rounded to the type's digits, and the digit count is kept with the value for printing.
        return QVariant::fromValue(TypedTimestamp{roundFraction(ts, fractional), fractional});
    }
    Interval interval;
    interval.yearMonth = type.dataType == QLatin1String("INTERVAL YEAR TO MONTH");
    // The leading field's precision defaults to 2 when the type gives none.
    interval.leading = type.precision < 0 ? 2 : type.precision;
    interval.fractional = interval.yearMonth ? 0 : fractional;
    if (value.metaType() == QMetaType::fromType<Interval>()) {
        const Interval given = value.value<Interval>();
        // A YEAR TO MONTH value cannot go into a DAY TO SECOND variable, or the reverse.
        if (given.yearMonth != interval.yearMonth)
            fail(6550, QStringLiteral("PLS-00382: expression is of wrong type"));
        interval.value = given.value;
    } else if (isNumeric(value)) { // the engine's own value of an interval (from SQL)
        interval.value = value.toDouble();
    } else if (value.metaType() == QMetaType::fromType<TypedTimestamp>() ||
               value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::Bool) {
        fail(6550, QStringLiteral("PLS-00382: expression is of wrong type"));
    } else {
        // Text is parsed with the interval's own field pattern.
        interval.value = parseIntervalText(value.toString(), interval.yearMonth
                                                                 ? QStringLiteral("YEAR:9:MONTH")
                                                                 : QStringLiteral("DAY:9:SECOND"));
    }
    // Year-to-month values are truncated toward zero; day-to-second values are rounded to the
    // fractional digits.
    interval.value = interval.yearMonth ? std::trunc(interval.value)
                                        : roundIntervalSeconds(interval.value, fractional);
    // Then checked against the leading precision.
    checkIntervalPrecision(interval.value, interval.yearMonth, interval.leading);
    return QVariant::fromValue(interval);
}

QString Interpreter::text(const QVariant &value) const {
    // Dates and timestamps print in the session's formats, with a timestamp's own fractional
    // digits.
    if (value.typeId() == QMetaType::QDateTime)
        return formatDate(value.toDateTime(), session_.dateFormat());
    if (value.metaType() == QMetaType::fromType<TypedTimestamp>()) {
        const TypedTimestamp ts = value.value<TypedTimestamp>();
        return formatDate(ts.value.at, session_.timestampFormat(), ts.value.nanos, ts.fractional);
    }
    return textOf(value);
}

void Interpreter::assign(const QStringList &target, const QVariant &value, Frame &frame,
                         ResolvedName *resolved) {
    // :name is a host variable; :NEW.column a field of a trigger's record.
    if (target.size() == 1 && target[0].startsWith(QLatin1Char(':'))) {
        // Host variables are written directly; no type is applied to them.
        QVariant *slot = bindSlot(target[0], frame);
        if (!slot)
            raise(1008);
        *slot = value.typeId() == QMetaType::Bool ? value : (isNull(value) ? QVariant() : value);
        return;
    }
    // A statement's own ResolvedName is used when given, so repeated runs skip the name search.
    Variable *v = resolved ? findVariable(target, frame, *resolved) : findVariable(target, frame);
    if (!v)
        fail(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared")
                       .arg(target.join(QLatin1Char('.'))));
    // IN parameters, loop indexes and trigger flags are constant.
    if (v->constant)
        fail(6550,
             QStringLiteral("PLS-00363: expression '%1' cannot be used as an assignment target")
                 .arg(target.join(QLatin1Char('.'))));
    put(*v, value);
    // NOT NULL is checked after conversion, since conversion itself may give NULL; records are
    // exempt.
    if (v->notNull && isNull(v->value) && v->type.dataType != QLatin1String("RECORD"))
        fail(6502, QStringLiteral("PL/SQL: numeric or value error"));
}

// ---- expressions ----

bool Interpreter::condition(const PExpr &e, Frame &frame) {
    // A BOOLEAN variable (a trigger's INSERTING, a flag) is read where it stands.
    QVariant scratch;
    // A Bool variable resolved in this scope before is read in place without a copy.
    if (const QVariant *in = operandInPlace(*e.expr, frame, scratch);
        in && in->typeId() == QMetaType::Bool)
        return !in->isNull() && *static_cast<const bool *>(in->constData());
    const QVariant v = eval(e, frame);
    // NULL counts as FALSE, so IF NULL THEN skips its branch.
    if (isNull(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // A number, for example 1 or 0 from a condition SQL computed, is TRUE when non-zero.
    return toNumber(v) != 0.0;
}

QVariant Interpreter::eval(const PExpr &e, Frame &frame) {
    bool handled = true;
    // handled false guarantees nothing ran yet, so sending the expression to SQL cannot run a call
    // twice.
    QVariant v = evalNative(*e.expr, frame, handled);
    if (handled)
        return v;
    return evalThroughSql(e, frame);
}

std::optional<QVariant> Interpreter::cursorAttribute(const QStringList &parts, Frame &frame) {
    // Only name%attribute pairs are cursor attributes; nullopt lets the caller try other meanings.
    if (parts.size() != 2 || !parts[1].startsWith(QLatin1Char('%')))
        return std::nullopt;
    const QString attribute = parts[1].mid(1);
    // SQL% attributes are NULL until any statement ran; ISOPEN and any other attribute of SQL give
    // FALSE.
    if (parts[0] == QLatin1String("SQL")) {
        if (attribute == QLatin1String("ROWCOUNT"))
            return sql_.any ? QVariant(qlonglong(sql_.rowCount)) : QVariant();
        if (attribute == QLatin1String("FOUND"))
            return sql_.any ? QVariant(sql_.found) : QVariant();
        if (attribute == QLatin1String("NOTFOUND"))
            return sql_.any ? QVariant(!sql_.found) : QVariant();
        return QVariant(false); // ISOPEN
    }
    // A REF CURSOR variable that never got a cursor: %ISOPEN is FALSE and the others fail.
    if (Variable *v = cursorVariable(parts[0], frame);
        v && !v->value.value<std::shared_ptr<CursorState>>()) {
        if (attribute == QLatin1String("ISOPEN"))
            return QVariant(false);
        fail(1001, QStringLiteral("invalid cursor"));
    }
    CursorState &c = cursor(parts[0], frame);
    if (attribute == QLatin1String("ISOPEN"))
        return QVariant(c.open);
    // %ROWCOUNT still works on a closed cursor and gives the count at closing, since closing keeps
    // it.
    if (!c.open && attribute != QLatin1String("ROWCOUNT"))
        fail(1001, QStringLiteral("invalid cursor"));
    if (attribute == QLatin1String("ROWCOUNT"))
        return QVariant(qlonglong(c.rowCount));
    // %FOUND and %NOTFOUND are NULL before the first FETCH.
    if (!c.fetched)
        return QVariant();
    return QVariant(attribute == QLatin1String("FOUND") ? c.found : !c.found);
}

// Simple expressions run here; anything else (SQL functions, subqueries, dates) goes to
// SQLite. `handled` is false when nothing was evaluated yet, so nothing runs twice. One case
// per expression kind, kept together so that what runs natively can be read in one place.
QVariant Interpreter::evalNative(const Expr &e, Frame &frame, bool &handled) {
    switch (e.kind) {
    case ExprKind::Number:
        // The literal's text is parsed once and the number kept on the expression.
        if (!e.number)
            e.number = e.text.toDouble();
        return numberValue(*e.number);
    case ExprKind::String:
        return e.text;
    case ExprKind::Null:
        return QVariant();
    case ExprKind::Bind: {
        QVariant *slot = bindSlot(QLatin1Char(':') + e.text, frame);
        if (!slot)
            raise(1008);
        return *slot;
    }
    case ExprKind::Column: {
        const QStringList &p = e.parts;
        // A variable this expression named in this scope before (nothing below comes first
        // for a name that was a variable).
        if (resolvedHere(e.resolved, frame))
            if (Variable *v = findVariable(p, frame, e.resolved))
                return valueOf(*v);
        // Checked in order: TRUE and FALSE, SQLCODE, SQLERRM, cursor attributes, variables,
        // collection expressions, then a function called without parentheses.
        if (p.size() == 1 && (p[0] == QLatin1String("TRUE") || p[0] == QLatin1String("FALSE")))
            return QVariant(p[0] == QLatin1String("TRUE"));
        if (p.size() == 1 && p[0] == QLatin1String("SQLCODE"))
            return QVariant(errorCode());
        if (p.size() == 1 && p[0] == QLatin1String("SQLERRM"))
            return errorMessage();
        if (std::optional<QVariant> a = cursorAttribute(p, frame))
            return *a;
        if (Variable *v = findVariable(p, frame, e.resolved))
            return valueOf(*v);
        if (std::optional<QVariant> c = collectionExpression(e, frame))
            return *c; // coll.COUNT, coll.FIRST ...
        // A function called without parentheses.
        if (std::optional<RoutineRef> r = findRoutine(p, true, &frame)) {
            std::vector<QVariant> args;
            return invoke(*r, args, QStringList(), nullptr, &frame);
        }
        // Anything else is for SQL, which may know the name as a column or built-in function.
        handled = false;
        return QVariant();
    }
    case ExprKind::Function: {
        // A function over a database link always runs in SQL.
        if (!e.link.isEmpty()) {
            handled = false;
            return QVariant();
        }
        if (std::optional<QVariant> c = collectionExpression(e, frame))
            return *c; // coll(i), coll.NEXT(i), a constructor
        if (e.parts.size() == 1 && e.parts[0] == QLatin1String("SQLERRM") && e.args.size() == 1) {
            const QVariant code = evalNative(*e.args[0], frame, handled);
            // SQLERRM(NULL) gives NULL; an argument that needs SQL sends the whole call there.
            if (!handled || isNull(code))
                return QVariant();
            return errorNumberMessage(qint64(toNumber(code)));
        }
        QString routine;
        // Built-in package functions get every argument evaluated, through SQL if needed, and are
        // called with the routine name and argument names.
        if (const BuiltinPackage *package = builtinPackage(e.parts, &routine);
            package && package->function) {
            QVariantList arguments;
            QStringList names;
            for (const ExprPtr &a : e.args) {
                arguments.append(evalArgument(*a, frame));
                // A named argument carries '=>' and its name in link; a positional one gets an
                // empty name.
                names.append(a->link.startsWith(QLatin1String("=>")) ? a->link.mid(2) : QString());
            }
            return (this->*package->function)(routine, arguments, names);
        }
        // An unknown function is left to SQL.
        std::optional<RoutineRef> r = findRoutine(e.parts, true, &frame);
        if (!r) {
            handled = false;
            return QVariant();
        }
        std::vector<QVariant> args;
        QStringList names;
        for (const ExprPtr &a : e.args) {
            bool ok = true;
            // All arguments must be native; the first one that is not sends the whole call to SQL.
            args.push_back(evalNative(*a, frame, ok));
            if (!ok) { // an argument SQL must compute: the whole call goes to SQLite
                handled = false;
                return QVariant();
            }
            names.append(a->link.startsWith(QLatin1String("=>")) ? a->link.mid(2) : QString());
        }
        return invoke(*r, args, names, nullptr, &frame);
    }
    case ExprKind::Unary: {
        if (e.text == QLatin1String("NOT")) {
            const QVariant v = evalNative(*e.args[0], frame, handled);
            if (!handled || isNull(v))
                return QVariant();
            // NOT NULL gives NULL; otherwise a Bool is negated, and a number counts as TRUE when
            // non-zero.
            return QVariant(!(v.typeId() == QMetaType::Bool ? v.toBool() : toNumber(v) != 0.0));
        }
        const QVariant v = evalNative(*e.args[0], frame, handled);
        if (!handled || isNull(v))
            return QVariant();
        // Unary minus negates a number; unary plus gives the value back.
        return e.text == QLatin1String("-") ? numberValue(-toNumber(v)) : v;
    }
    case ExprKind::IsNull: {
        const QVariant v = evalNative(*e.args[0], frame, handled);
        if (!handled)
            return QVariant();
        // IS NULL and IS NOT NULL, with negated flipping the result; never NULL itself.
        return QVariant(isNull(v) != e.negated);
    }
    case ExprKind::Binary:
        return evalNativeBinary(e, frame, handled);
    default:
        handled = false;
        return QVariant();
    }
}

namespace {
// Two numbers combined by an arithmetic or comparison operator; nothing for another operator.
std::optional<QVariant> numericBinary(const QString &op, double a, double b) {
    // Single-character operators are switched on; two-character ones are compared as text;
    // anything else, such as '||', gives nullopt.
    switch (op.size() == 1 ? op[0].unicode() : 0) {
    case u'+':
        return numberValue(a + b);
    case u'-':
        return numberValue(a - b);
    case u'*':
        return numberValue(a * b);
    case u'/':
        // Division by zero fails with 1476, the code the predefined table gives ZERO_DIVIDE.
        if (b == 0.0)
            fail(1476, QStringLiteral("divisor is equal to zero"));
        return numberValue(a / b);
    case u'=':
        return QVariant(a == b);
    case u'<':
        return QVariant(a < b);
    case u'>':
        return QVariant(a > b);
    default:
        if (op == QLatin1String("<>"))
            return QVariant(a != b);
        if (op == QLatin1String("<="))
            return QVariant(a <= b);
        if (op == QLatin1String(">="))
            return QVariant(a >= b);
    }
    return std::nullopt;
}
} // namespace

// An operand read where it is, when that is certain to give what evaluating it would: a
// number literal, or a plain variable this expression resolved in this scope before.
const QVariant *Interpreter::operandInPlace(const Expr &e, Frame &frame, QVariant &scratch) {
    // Only a literal already parsed once qualifies; its value is rebuilt in scratch.
    if (e.kind == ExprKind::Number && e.number) {
        scratch = numberValue(*e.number);
        return &scratch;
    }
    if (e.kind != ExprKind::Column || !resolvedHere(e.resolved, frame))
        return nullptr;
    const Variable *v = findVariable(e.parts, frame, e.resolved);
    // Collections and records have no single stored value to read in place.
    if (!v || v->collection || typeIs(v->type.dataType, kRecord))
        return nullptr;
    return &v->value;
}

// A binary operator evaluated here when both sides are (`handled` false: let SQL do it).
QVariant Interpreter::evalNativeBinary(const Expr &e, Frame &frame, bool &handled) {
    const QString &op = e.text;
    // AND and OR go to evalNativeLogical for their three-valued, short-circuit rules.
    if (op.size() >= 2 && (op == QLatin1String("AND") || op == QLatin1String("OR")))
        return evalNativeLogical(e, frame, handled);
    // Numbers in variables and literals (a loop's sums and bounds) are read in place.
    if (op.size() <= 2) {
        QVariant leftScratch, rightScratch;
        const QVariant *l = operandInPlace(*e.args[0], frame, leftScratch);
        // The right side is tried only when the left was readable in place.
        const QVariant *r = l ? operandInPlace(*e.args[1], frame, rightScratch) : nullptr;
        if (r && isNumeric(*l) && isNumeric(*r))
            if (std::optional<QVariant> result =
                    numericBinary(op, numericValue(*l), numericValue(*r)))
                return *result;
    }
    // Both sides must be native before anything runs.
    bool leftOk = true, rightOk = true;
    // The left side first; if it needs SQL, nothing on the right has been evaluated.
    const QVariant l = evalNative(*e.args[0], frame, leftOk);
    if (!leftOk) {
        handled = false;
        return QVariant();
    }
    const QVariant r = evalNative(*e.args[1], frame, rightOk);
    if (!rightOk) {
        handled = false;
        return QVariant();
    }
    // Two numbers, the commonest case (loop counters, sums): no conversions to look for.
    if (isNumeric(l) && isNumeric(r) && op.size() <= 2)
        if (std::optional<QVariant> result = numericBinary(op, numericValue(l), numericValue(r)))
            return *result;
    if (op == QLatin1String("||")) {
        // NULL prints as empty, so 'a' || NULL gives 'a', and an empty result is NULL.
        const QString joined = text(l) + text(r);
        // The UTF-8 size is computed only once the character count is already past the limit.
        if (joined.size() > 32767 && joined.toUtf8().size() > 32767) // PL/SQL's VARCHAR2
            fail(6502, QStringLiteral("PL/SQL: numeric or value error: character string "
                                      "buffer too small"));
        return joined.isEmpty() ? QVariant() : QVariant(joined);
    }
    // For arithmetic and comparison, a NULL on either side gives NULL.
    if (isNull(l) || isNull(r))
        return QVariant();
    // Timestamps and intervals compute in SQL, which knows their arithmetic.
    const auto datetime = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDateTime ||
               v.metaType() == QMetaType::fromType<TypedTimestamp>() ||
               v.metaType() == QMetaType::fromType<Interval>();
    };
    // Dates, timestamps and intervals are handed to SQL.
    if (datetime(l) || datetime(r)) {
        handled = false;
        return QVariant();
    }
    // A 19-character string in the stored date text form counts as a date, so its arithmetic also
    // goes to SQL.
    const bool dates = (l.typeId() == QMetaType::QString && parseDateText(l.toString()) &&
                        l.toString().size() == 19) ||
                       (r.typeId() == QMetaType::QString && parseDateText(r.toString()) &&
                        r.toString().size() == 19);
    if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*") ||
        op == QLatin1String("/")) {
        if (dates) {
            handled = false;
            return QVariant();
        }
        // Text operands are converted to numbers: '2' + '3' gives 5.
        const double a = toNumber(l), b = toNumber(r);
        if (op == QLatin1String("+"))
            return numberValue(a + b);
        if (op == QLatin1String("-"))
            return numberValue(a - b);
        if (op == QLatin1String("*"))
            return numberValue(a * b);
        if (b == 0.0)
            fail(1476, QStringLiteral("divisor is equal to zero"));
        return numberValue(a / b);
    }
    int cmp;
    // Booleans compare only for equality or inequality.
    if (l.typeId() == QMetaType::Bool || r.typeId() == QMetaType::Bool) {
        if (op != QLatin1String("=") && op != QLatin1String("<>"))
            fail(6550, QStringLiteral("PLS-00306: wrong types in comparison"));
        cmp = l.toBool() == r.toBool() ? 0 : 1;
    } else if (isNumeric(l) || isNumeric(r)) {
        const double a = toNumber(l), b = toNumber(r);
        cmp = a < b ? -1 : a > b ? 1 : 0;
    } else {
        // Otherwise text compares by UTF-16 code units, case-sensitively.
        cmp = QString::compare(textOf(l), textOf(r));
    }
    if (op == QLatin1String("="))
        return QVariant(cmp == 0);
    if (op == QLatin1String("<>"))
        return QVariant(cmp != 0);
    if (op == QLatin1String("<"))
        return QVariant(cmp < 0);
    if (op == QLatin1String(">"))
        return QVariant(cmp > 0);
    if (op == QLatin1String("<="))
        return QVariant(cmp <= 0);
    return QVariant(cmp >= 0);
}

// Whether SQL may evaluate an expression PL/SQL already did: no calls (a function may change
// something), no cursor attributes (SQL has none).
bool Interpreter::evaluatesAgainSafely(const Expr &e) {
    // Function calls and subqueries could run twice, and cursor attributes have no SQL meaning.
    if (e.kind == ExprKind::Function || e.kind == ExprKind::Subquery)
        return false;
    if (e.kind == ExprKind::Column &&
        std::any_of(e.parts.begin(), e.parts.end(),
                    [](const QString &p) { return p.startsWith(QLatin1Char('%')); }))
        return false;
    // Every operand below must pass as well; a missing operand does.
    return std::all_of(e.args.begin(), e.args.end(),
                       [](const ExprPtr &a) { return !a || evaluatesAgainSafely(*a); });
}

// AND and OR with SQL's three values, the right side only when the left does not decide.
QVariant Interpreter::evalNativeLogical(const Expr &e, Frame &frame, bool &handled) {
    const QString &op = e.text;
    // The left side is evaluated first and may decide the result alone.
    const QVariant l = evalNative(*e.args[0], frame, handled);
    if (!handled)
        return QVariant();
    auto truth = [](const QVariant &v) -> int { // 1 true, 0 false, -1 null
        if (isNull(v))
            return -1;
        return (v.typeId() == QMetaType::Bool ? v.toBool() : toNumber(v) != 0.0) ? 1 : 0;
    };
    const int a = truth(l);
    // FALSE AND anything is FALSE, TRUE OR anything is TRUE: the right side is not evaluated.
    if (op == QLatin1String("AND") && a == 0)
        return QVariant(false);
    if (op == QLatin1String("OR") && a == 1)
        return QVariant(true);
    const QVariant r = evalNative(*e.args[1], frame, handled);
    if (!handled) {
        // The right side needs SQL: the whole condition goes there (PL/SQL's booleans bound as
        // 1 and 0) when evaluating its left side again does nothing twice.
        if (evaluatesAgainSafely(*e.args[0]))
            return QVariant();
        fail(6550,
             QStringLiteral("PLS-00306: a condition mixes PL/SQL and SQL in a way this engine "
                            "evaluates only as a whole; put the SQL part in a variable first"));
    }
    const int b = truth(r);
    // TRUE AND NULL gives NULL, FALSE AND NULL gives FALSE, and TRUE AND TRUE gives TRUE.
    if (op == QLatin1String("AND"))
        return a == 1 && b == 1                           ? QVariant(true)
               : (a == -1 || b == -1) && a != 0 && b != 0 ? QVariant()
                                                          : QVariant(false);
    // NULL OR FALSE gives NULL, NULL OR TRUE gives TRUE, and FALSE OR FALSE gives FALSE.
    return a == 1 || b == 1 ? QVariant(true) : (a == -1 || b == -1) ? QVariant() : QVariant(false);
}

qlonglong Interpreter::errorCode() const {
    // NO_DATA_FOUND gives 100, a user exception 1, no error 0, and any other code its negation:
    // 1476 gives -1476.
    return current_.code == kNoDataFound     ? 100
           : current_.code == kUserException ? 1
                                             : -current_.code;
}

QString Interpreter::errorMessage() const {
    // The fixed text for no error; user exceptions and NO_DATA_FOUND also get fixed texts, and
    // others their own message.
    if (current_.code == 0)
        return QStringLiteral("ORA-0000: normal, successful completion");
    if (current_.code == kUserException)
        return QStringLiteral("User-Defined Exception");
    if (current_.code == kNoDataFound)
        return QStringLiteral("ORA-01403: no data found");
    return current_.message;
}

QVariant Interpreter::evalThroughSql(const PExpr &e, Frame &frame) {
    // In a PL/SQL expression (not in a SQL statement, where Oracle refuses them) SQLCODE and
    // SQLERRM may stand inside SQL functions: `substr(sqlerrm, 1, 200)`. They reach SQLite
    // as variables of a frame of their own.
    Frame errors;
    Frame *where = &frame;
    // A plain text test, case-insensitive; a mention inside a string literal also adds the frame,
    // which does no harm.
    if (e.text.contains(QLatin1String("SQLERRM"), Qt::CaseInsensitive) ||
        e.text.contains(QLatin1String("SQLCODE"), Qt::CaseInsensitive)) {
        errors.parent = &frame;
        Variable code;
        code.name = QStringLiteral("SQLCODE");
        code.type.dataType = QStringLiteral("NUMBER");
        code.value = errorCode();
        Variable message;
        message.name = QStringLiteral("SQLERRM");
        message.type.dataType = QStringLiteral("VARCHAR2");
        message.value = errorMessage();
        errors.variables.emplace(code.name, code);
        errors.variables.emplace(message.name, message);
        where = &errors;
    }
    // While set, resolverFor lets cursor attributes bind as values; the rollback restores it when
    // this method ends.
    const QScopedValueRollback<bool> plsqlText(session_.plsqlExpression_, true);
    std::unique_ptr<Prepared> p =
        runSql(QStringLiteral("SELECT ") + e.text + QStringLiteral(" FROM DUAL"), *where, &e);
    // No row gives NULL.
    QVariant v = p->next() ? p->value(0) : QVariant();
    if (v.typeId() == QMetaType::QDateTime)
        v = dateText(v.toDateTime());
    recycle(&e, std::move(p));
    return v;
}

// ---- SQL ----

std::function<std::optional<ColumnInfo>(const QStringList &)>
Interpreter::resolverFor(Frame &frame) {
    // Answers the SQL parser's question for each name: the PL/SQL type to bind it as, or nullopt
    // when the name is not PL/SQL's.
    return [this, &frame](const QStringList &parts) -> std::optional<ColumnInfo> {
        // TRUE and FALSE are left to SQL.
        if (parts.size() == 1 &&
            (parts[0] == QLatin1String("TRUE") || parts[0] == QLatin1String("FALSE")))
            return std::nullopt;
        // A "()" part marks an element: [C, "()", F] is field F of collection C's element
        // prototype.
        const qsizetype call = parts.indexOf(QStringLiteral("()"));
        if (call > 0) { // coll(i).field: the element's type (see Session::collectionElement)
            Variable *c = findVariable(parts.mid(0, call), frame);
            if (!c || !c->collection)
                return std::nullopt;
            Variable *v = &c->collection->prototype;
            for (const QString &f : parts.mid(call + 1)) {
                v = v->field(f);
                if (!v)
                    return std::nullopt;
            }
            if (v->type.dataType == QLatin1String("RECORD") || v->collection)
                return std::nullopt;
            // BOOLEAN binds as an empty ColumnInfo rather than a typed column.
            return v->type.dataType == QLatin1String("BOOLEAN") ? ColumnInfo() : v->type;
        }
        if (Variable *v = findVariable(parts, frame)) {
            if (v->collection)
                return v->type; // COLLECTION: bound as its handle
            // A record cannot bind as one value.
            if (v->type.dataType == QLatin1String("RECORD"))
                return std::nullopt;
            return v->type.dataType == QLatin1String("BOOLEAN") ? ColumnInfo() : v->type;
        }
        // A cursor attribute in a PL/SQL expression that runs as SQL (`CASE WHEN c%FOUND`):
        // bound as its value when the statement runs. SQL statements have none, as in Oracle.
        if (session_.plsqlExpression_ && isCursorAttribute(parts, frame)) {
            // %FOUND, %NOTFOUND and %ISOPEN bind as booleans, %ROWCOUNT as a NUMBER.
            if (parts[1] != QLatin1String("%ROWCOUNT"))
                return ColumnInfo(); // a boolean
            ColumnInfo count;
            count.dataType = QStringLiteral("NUMBER");
            return count;
        }
        return std::nullopt;
    };
}

bool Interpreter::isCursorAttribute(const QStringList &parts, Frame &frame) {
    static const QStringList attributes{QStringLiteral("%FOUND"), QStringLiteral("%NOTFOUND"),
                                        QStringLiteral("%ISOPEN"), QStringLiteral("%ROWCOUNT")};
    // Two parts with one of the four attribute names, on SQL, a cursor variable or a cursor
    // declared in any enclosing frame.
    if (parts.size() != 2 || !attributes.contains(parts[1]))
        return false;
    if (parts[0] == QLatin1String("SQL") || cursorVariable(parts[0], frame))
        return true;
    for (Frame *f = &frame; f; f = f->parent)
        if (f->cursors.count(parts[0]))
            return true;
    return false;
}

std::unique_ptr<Prepared> Interpreter::runSql(const QString &text, Frame &frame, const void *site,
                                              bool singleReturn) {
    QList<QStringList> localReferences;
    QList<QStringList> *references = &localReferences;
    std::vector<ResolvedName> *resolved = nullptr;
    std::unique_ptr<Prepared> p;
    QVariantList localValues;
    QVariantList *values = &localValues;
    SqlSite *valuesOf = nullptr; // the place whose kept list holds the values
    // With a site the translation, the resolutions and up to four idle statements are kept per
    // place; without one, everything is made afresh and dropped.
    if (site) {
        // The names of a statement are those of its place in the code: its translation
        // holds as long as the dictionary does.
        SqlSite &cached = sites_[site];
        const quint64 version = session_.dictionaryVersion();
        // (a place may be taken by another statement once its unit was parsed again)
        if (!cached.model || cached.version != version || cached.text != text) {
            cached.idle.clear();
            cached.references.clear();
            cached.model = session_.prepareEmbedded(text, resolverFor(frame), cached.references);
            // One ResolvedName slot per referenced name, in the order of references.
            cached.resolved.assign(size_t(cached.references.size()), ResolvedName());
            cached.version = version;
            cached.text = text;
        }
        references = &cached.references;
        resolved = &cached.resolved;
        // An idle statement is reused; otherwise a copy of the kept model is prepared.
        if (!cached.idle.empty()) {
            p = std::move(cached.idle.back());
            cached.idle.pop_back();
        } else {
            p = session_.prepareCopy(*cached.model);
        }
        // Filling the place's kept list allocates nothing; a run of the same place inside
        // this one (a trigger firing itself) fills a list of its own.
        if (!cached.valuesInUse) {
            valuesOf = &cached;
            valuesOf->valuesInUse = true;
            values = &cached.values;
        }
    } else {
        p = session_.prepareEmbedded(text, resolverFor(frame), localReferences);
    }
    const auto giveBack = qScopeGuard([valuesOf] { // (a map's elements stay where they are)
        if (valuesOf) {
            valuesOf->values.clear(); // no value outlives its run
            valuesOf->valuesInUse = false;
        }
    });
    // Values go in the order the statement expects: host binds first, then referenced names.
    values->reserve(p->bindNames().size() + references->size());
    for (const QString &name : p->bindNames()) {
        QVariant *slot = bindSlot(QLatin1Char(':') + name, frame);
        // A host variable the caller did not bind raises 1008.
        if (!slot)
            raise(1008);
        values->append(*slot);
    }
    for (qsizetype i = 0; i < references->size(); ++i) {
        const QStringList &ref = (*references)[i];
        // Each reference is a variable's SQL value, else a cursor attribute's value, else NULL.
        if (Variable *v = resolved ? findVariable(ref, frame, (*resolved)[size_t(i)])
                                   : findVariable(ref, frame))
            values->append(sqlValue(*v));
        else
            values->append(cursorAttribute(ref, frame).value_or(QVariant()));
    }
    p->state().singleReturn = singleReturn;
    // The statement is returned executed, for the caller to step through or to count its rows.
    session_.execute(*p, *values);
    return p;
}

void Interpreter::recycle(const void *site, std::unique_ptr<Prepared> statement) {
    auto it = sites_.find(site);
    // Statements without a kept place are dropped, and at most four idle ones wait per place.
    if (it == sites_.end() || !statement || it->second.idle.size() >= 4)
        return;
    statement->resetKeepingBinds(); // its next run binds every value again
    it->second.idle.push_back(std::move(statement));
}

void Interpreter::selectInto(const Stmt &s, Frame &frame) {
    // The statement runs with its own address as the place.
    std::unique_ptr<Prepared> p = runSql(s.sql, frame, &s);
    // BULK COLLECT never raises NO_DATA_FOUND; SQL%ROWCOUNT is the number of rows collected.
    if (s.bulk) { // no NO_DATA_FOUND: the collections are just empty
        const int n = bulkCollect(s.into, *p, frame, -1);
        recycle(&s, std::move(p));
        sql_ = {n, n > 0, true};
        return;
    }
    if (!p->next()) {
        // Set before failing, so a handler reads SQL%ROWCOUNT 0 and SQL%NOTFOUND TRUE.
        sql_ = {0, false, true};
        fail(kNoDataFound, QStringLiteral("no data found"));
    }
    const int width = int(p->columns().size());
    QVariantList row;
    // The row is copied before another next(), which may move the statement off it.
    for (int i = 0; i < width; ++i)
        row.append(p->value(i));
    if (p->next()) {
        // A second row fails with 1422 and leaves SQL%ROWCOUNT 1.
        sql_ = {1, true, true};
        fail(1422, QStringLiteral("exact fetch returns more than requested number of rows"));
    }
    recycle(&s, std::move(p));
    sql_ = {1, true, true};
    // Assigned only after the row was checked to be the only one, so a failure leaves the targets
    // unchanged.
    assignRow(s.into, row, frame);
}

void Interpreter::assignRow(const std::vector<QStringList> &into, const QVariantList &row,
                            Frame &frame) {
    const int width = int(row.size());
    // One RECORD target takes columns by position; extra columns or fields are ignored.
    if (into.size() == 1) {
        if (Variable *v = findVariable(into[0], frame);
            v && v->type.dataType == QLatin1String("RECORD")) {
            for (int i = 0; i < width && i < int(v->fields.size()); ++i)
                v->fields[size_t(i)].value =
                    convert(row[i], v->fields[size_t(i)].type, v->fields[size_t(i)].name);
            return;
        }
    }
    // Otherwise the number of targets must equal the number of columns.
    if (int(into.size()) != width)
        fail(6550, width > int(into.size()) ? QStringLiteral("PL/SQL: ORA-00947: not enough values")
                                            : QStringLiteral("PL/SQL: ORA-00913: too many values"));
    for (int i = 0; i < width; ++i)
        assign(into[size_t(i)], row[i], frame);
}

// DML ... RETURNING ... INTO: the changed row's values (NULLs when no row changed), or with
// BULK COLLECT every changed row's into collections. SQL%ROWCOUNT stays the statement's.
void Interpreter::returningInto(const Stmt &s, Prepared &p, Frame &frame) {
    if (s.bulk) {
        bulkCollect(s.into, p, frame, -1);
        return;
    }
    // A row of NULLs as wide as the RETURNING list, filled only when a row was changed.
    QVariantList row(int(p.columns().size()));
    if (p.next())
        for (int i = 0; i < int(row.size()); ++i)
            row[i] = p.value(i);
    assignRow(s.into, row, frame);
}

// Dynamic SQL's USING values go to its binds by position: the i-th occurrence of a bind takes
// the i-th value (a name bound twice takes its first occurrence's).
void Interpreter::executeUsing(Prepared &p, const QVariantList &values) {
    QVariantList ordered(p.bindNames().size());
    const QList<int> &occurrences = p.bindOccurrences();
    // Walked backwards so the first occurrence of a name writes last and wins. For ':a, :b, :a'
    // with values 1, 2, 3 the binds get [1, 2]; extra values are ignored and missing ones stay
    // NULL.
    for (int i = int(occurrences.size()) - 1; i >= 0; --i)
        if (i < values.size())
            ordered[occurrences[i]] = values[i];
    session_.execute(p, ordered);
}

void Interpreter::executeImmediate(const Stmt &s, Frame &frame) {
    QString text = textOf(eval(*s.value, frame)).trimmed();
    // Trailing semicolons are removed from SQL text; PL/SQL text keeps its final one.
    while (text.endsWith(QLatin1Char(';')) && !isPlSqlText(text))
        text.chop(1);
    QVariantList values;
    // USING values are evaluated before the text runs, in order.
    for (const PExprPtr &v : s.usingValues)
        values.append(eval(*v, frame));
    if (isPlSqlText(text)) {
        ParsedUnit unit = parsePlsql(text);
        // Any PL/SQL text other than a block is executed directly by the session.
        if (unit.kind != ParsedUnit::Kind::Block) {
            session_.execute(text);
            return;
        }
        QVariantList binds(unit.bindNames.size());
        // A slot still NULL takes the next occurrence's value: for ':a, :b, :a' with 1, 2, 3, A
        // gets 1 and B gets 2.
        for (int i = 0; i < unit.bindOccurrences.size() && i < values.size(); ++i)
            if (binds[unit.bindOccurrences[i]].isNull())
                binds[unit.bindOccurrences[i]] = values[i];
        // The block runs in a fresh root frame: only its binds connect it to the caller's
        // variables.
        Frame root;
        root.binds = &binds;
        root.bindNames = &unit.bindNames;
        noGotoLeft(execBlock(*unit.block, root));
        // An OUT or IN OUT USING expression is taken as a variable name: USING OUT v writes the
        // bind's final value to V.
        for (int i = 0; i < unit.bindOccurrences.size() && i < int(s.usingValues.size()); ++i)
            if (s.usingModes[size_t(i)] != Param::Mode::In)
                assign(QStringList{s.usingValues[size_t(i)]->text.trimmed().toUpper()},
                       binds[unit.bindOccurrences[i]], frame);
        return;
    }
    // SQL text is prepared without any kept place, each time anew.
    std::unique_ptr<Prepared> p = session_.prepare(text);
    executeUsing(*p, values);
    if (p->isQuery()) {
        if (s.into.empty())
            return;   // Oracle parses a query without INTO and does not run it
        if (s.bulk) { // every row into the collections; none is no error
            const int n = bulkCollect(s.into, *p, frame, -1);
            sql_ = {n, n > 0, true};
            return;
        }
        // A single-row query with INTO must return exactly one row, as SELECT INTO does.
        if (!p->next())
            fail(kNoDataFound, QStringLiteral("no data found"));
        const int width = int(p->columns().size());
        QVariantList row;
        for (int i = 0; i < width; ++i)
            row.append(p->value(i));
        if (p->next())
            fail(1422, QStringLiteral("exact fetch returns more than requested number of rows"));
        // Extra columns or targets are ignored here.
        for (int i = 0; i < width && i < int(s.into.size()); ++i)
            assign(s.into[size_t(i)], row[i], frame);
        sql_ = {1, true, true};
        return;
    }
    // DML sets SQL%ROWCOUNT from the rows it changed.
    sql_.rowCount = p->rowsAffected();
    sql_.found = sql_.rowCount > 0;
    sql_.any = true;
}

// ---- cursors ----

CursorState &Interpreter::cursor(const QString &name, Frame &frame) {
    // A declared cursor's state lives in the frame that declares it, created on first use, so
    // every reference from inner blocks shares it.
    for (Frame *f = &frame; f; f = f->parent) {
        if (f->cursors.count(name)) {
            std::shared_ptr<CursorState> &c = f->openCursors[name];
            if (!c)
                c = std::make_shared<CursorState>();
            return *c;
        }
    }
    // Otherwise a REF CURSOR variable, whose value holds the handle.
    if (Variable *v = cursorVariable(name, frame)) {
        const auto c = v->value.value<std::shared_ptr<CursorState>>();
        if (!c) // never opened, or given a NULL
            fail(1001, QStringLiteral("invalid cursor"));
        return *c;
    }
    fail(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name));
}

Variable *Interpreter::cursorVariable(const QString &name, Frame &frame) {
    Variable *v = findVariable(QStringList{name}, frame);
    // A variable of any other type is not a cursor variable.
    return v && v->type.dataType == QLatin1String("REF CURSOR") ? v : nullptr;
}

// OPEN cursor-variable FOR query, or FOR a query's text with USING values: the variable
// points at a cursor of that query (the one it pointed at, if any, opened again: the other
// variables that share it see the new rows).
void Interpreter::openFor(const Stmt &s, Frame &frame) {
    Variable *v = cursorVariable(s.cursorName, frame);
    if (!v)
        fail(
            6550,
            QStringLiteral("PLS-00221: '%1' is not a procedure or is undefined").arg(s.cursorName));
    auto c = v->value.value<std::shared_ptr<CursorState>>();
    // A new state is stored in the variable; copies of this variable made afterwards share it.
    if (!c) {
        c = std::make_shared<CursorState>();
        v->value = QVariant::fromValue(c);
    }
    std::unique_ptr<Prepared> p;
    if (!s.query.isEmpty()) {
        // A static query runs through runSql with no kept place.
        p = runSql(s.query, frame);
    } else {
        const QString text = textOf(eval(*s.value, frame)).trimmed();
        QVariantList values;
        for (const PExprPtr &u : s.usingValues)
            values.append(eval(*u, frame));
        p = session_.prepare(text);
        // Dynamic OPEN FOR accepts only a query.
        if (!p->isQuery())
            fail(6550, QStringLiteral("PLS-00455: cursor '%1' cannot be used in dynamic SQL "
                                      "OPEN statement")
                           .arg(s.cursorName));
        executeUsing(*p, values);
    }
    // Any previous statement is replaced, so an open cursor variable can be opened again without
    // closing it.
    c->statement = std::move(p);
    c->open = true;
    c->rowCount = 0;
    c->found = false;
    c->fetched = false;
}

void Interpreter::openCursor(const QString &name, const std::vector<PExprPtr> &args, Frame &frame) {
    const CursorDecl *decl = nullptr;
    Frame *owner = nullptr;
    // The innermost frame declaring the name wins; owner is that frame.
    for (Frame *f = &frame; f && !decl; f = f->parent)
        if (f->cursors.count(name)) {
            decl = f->cursors.at(name);
            owner = f;
        }
    if (!decl)
        fail(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name));
    CursorState &c = cursor(name, frame);
    if (c.open)
        fail(6511, QStringLiteral("PL/SQL: cursor already open"));
    // The parameters are variables of the cursor's query.
    Frame parameters;
    // The query resolves names from the declaring frame outward, not from the block doing the
    // OPEN.
    parameters.parent = owner;
    for (size_t i = 0; i < decl->params.size(); ++i) {
        const Param &p = decl->params[i];
        Variable v = makeVariable(p.name, p.type, frame);
        // Arguments by position; a missing one takes its default, or stays NULL without one.
        if (i < args.size())
            put(v, eval(*args[i], frame));
        else if (p.defaultValue)
            put(v, eval(*p.defaultValue, frame));
        parameters.variables[p.name] = v;
    }
    // Runs without a kept place, so each OPEN prepares the query again.
    c.statement = runSql(decl->query, parameters);
    c.open = true;
    c.rowCount = 0;
    c.found = false;
    c.fetched = false;
}

// ---- exceptions ----

int Interpreter::exceptionCode(const QString &name, Frame &frame) {
    // Names declared in blocks come first, innermost outward.
    for (Frame *f = &frame; f; f = f->parent) {
        auto it = f->exceptions.find(name);
        if (it != f->exceptions.end())
            return it->second;
    }
    // Then predefined names by their last part, then built-in package exceptions; an unknown name
    // counts as a user exception.
    const QString plain = name.section(QLatin1Char('.'), -1);
    if (predefined().contains(plain))
        return predefined().value(plain);
    QString declared;
    const BuiltinPackage *package = builtinPackage(name.split(QLatin1Char('.')), &declared);
    if (package && package->exception)
        if (const int code = package->exception(declared))
            return code;
    return kUserException;
}

// A user exception's name as package.name when a package declares it, so that a handler
// outside the package (WHEN pkg.e) and one inside (WHEN e) catch the same exception.
QString Interpreter::qualifiedException(const QString &name, Frame &frame) {
    const QStringList parts = name.split(QLatin1Char('.'));
    // A dotted name keeps its last two parts: "A.B.E" becomes "B.E".
    if (parts.size() > 1)
        return parts.mid(parts.size() - 2).join(QLatin1Char('.'));
    for (Frame *f = &frame; f; f = f->parent)
        if (f->exceptions.count(name))
            return f->packageName.isEmpty() ? name : f->packageName + QLatin1Char('.') + name;
    return name;
}

// Always ends by throwing the built error.
void Interpreter::raiseNamed(const QString &name, Frame &frame) {
    const int code = exceptionCode(name, frame);
    PlsqlError e;
    e.code = code;
    e.exceptionName = qualifiedException(name, frame);
    if (code == kUserException)
        e.message = QStringLiteral("User-Defined Exception");
    else if (code == kNoDataFound)
        e.message = QStringLiteral("ORA-01403: no data found");
    else
        e.message = oraMessage(code, name);
    throw e;
}

// ---- calls ----

UnitOwnerGuard::UnitOwnerGuard(Session &session, const QString &owner) : session_(session) {
    // An empty owner leaves the session's unit owner as it is and makes the destructor do nothing.
    if (!owner.isEmpty()) {
        before_ = session.enterUnitOwner(owner);
        active_ = true;
    }
}

UnitOwnerGuard::~UnitOwnerGuard() {
    // Puts back the owner that was in effect before.
    if (active_)
        session_.enterUnitOwner(std::move(before_));
}

QVariant Interpreter::evalArgument(const Expr &e, Frame &frame) {
    bool handled = true;
    // Native first; only an argument that needs SQL runs a one-row SELECT of its source text.
    const QVariant v = evalNative(e, frame, handled);
    if (handled)
        return v;
    const QScopedValueRollback<bool> plsqlText(session_.plsqlExpression_, true);
    std::unique_ptr<Prepared> p =
        runSql(QStringLiteral("SELECT ") + e.sourceText + QStringLiteral(" FROM DUAL"), frame);
    return p->next() ? p->value(0) : QVariant();
}

// A procedure of a built-in package; false for any other call.
bool Interpreter::builtinCall(const Stmt &s, Frame &frame) {
    QString routine;
    const BuiltinPackage *package = builtinPackage(s.routine, &routine);
    // Not a built-in package, or one without procedures: the caller goes on with other kinds of
    // call.
    if (!package || !package->procedure)
        return false;
    (this->*package->procedure)(routine, s, frame);
    return true;
}

Interpreter::Flow Interpreter::call(const Stmt &s, Frame &frame) {
    // A routine over a link runs in the linked database's session (see Session::linkSession).
    Interpreter &where = s.link.isEmpty() ? *this : session_.linkSession(s.link).interpreter();
    // Collection methods and built-in procedures are tried only for local calls.
    if (s.link.isEmpty() && (collectionMethod(s, frame) || builtinCall(s, frame)))
        return Flow::Normal;
    std::optional<RoutineRef> r =
        where.findRoutine(s.routine, false, s.link.isEmpty() ? &frame : nullptr);
    if (!r)
        fail(6550, QStringLiteral("line %1, column 1:\nPLS-00201: identifier '%2' must be declared")
                       .arg(s.line)
                       .arg(s.routine.join(QLatin1Char('.'))));
    std::vector<QVariant> args;
    std::vector<QStringList> targets;
    for (const PExprPtr &a : s.arguments) {
        args.push_back(QVariant());
        // OUT targets are variable names or host binds; any other expression gets an empty target
        // and cannot receive a value.
        targets.push_back(a->expr->kind == ExprKind::Column ? a->expr->parts
                          : a->expr->kind == ExprKind::Bind
                              ? QStringList{QLatin1Char(':') + a->expr->text}
                              : QStringList());
    }
    // IN values are evaluated; OUT targets only named.
    const std::vector<Param> &params = r->routine->params;
    for (size_t i = 0; i < s.arguments.size(); ++i) {
        size_t p = i;
        // A named argument is matched to its parameter by exact name; otherwise its position is
        // its parameter.
        if (i < size_t(s.argumentNames.size()) && !s.argumentNames[int(i)].isEmpty())
            for (size_t k = 0; k < params.size(); ++k)
                if (params[k].name == s.argumentNames[int(i)])
                    p = k;
        // OUT arguments are not evaluated and go in as NULL.
        if (p < params.size() && params[p].mode == Param::Mode::Out)
            continue;
        args[i] = eval(*s.arguments[i], frame);
    }
    if (&where == this) {
        // Locally invoke itself writes the OUT and IN OUT values back.
        invoke(*r, args, s.argumentNames, &targets, &frame);
        return Flow::Normal;
    }
    // OUT values come back from the other session and go to this block's variables.
    std::vector<QVariant> finalValues(args.size());
    where.invoke(*r, args, s.argumentNames, nullptr, nullptr, &finalValues);
    for (size_t i = 0; i < args.size(); ++i) {
        size_t p = i;
        if (i < size_t(s.argumentNames.size()) && !s.argumentNames[int(i)].isEmpty())
            for (size_t k = 0; k < params.size(); ++k)
                if (params[k].name == s.argumentNames[int(i)])
                    p = k;
        // Only OUT and IN OUT parameters with a variable target are written back.
        if (p < params.size() && params[p].mode != Param::Mode::In && !targets[i].isEmpty())
            assign(targets[i], finalValues[i], frame);
    }
    return Flow::Normal;
}

std::optional<Interpreter::RoutineRef> Interpreter::findRoutine(const QStringList &parts,
                                                                bool function, Frame *frame) {
    Q_UNUSED(function);
    // No name, or more than three parts, is never a routine.
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    // Routines declared in an enclosing block or in the package being run come first.
    if (parts.size() == 1)
        for (Frame *f = frame; f; f = f->parent) {
            auto it = f->routines.find(parts[0]);
            // Only a routine with a body counts; a forward declaration is skipped so the search
            // goes on outward.
            if (it != f->routines.end() && it->second->block) {
                RoutineRef ref{f->packageOwner, f->packageName, parts[0], it->second};
                ref.scope = f;
                return ref;
            }
        }
    const QString &schema = session_.contextSchema();
    const QString &grantee = session_.contextGranteeUser();
    const bool roles = session_.contextGranteeRoles();
    // Stored routines are looked up once per dictionary version.
    const quint64 version = session_.dictionaryVersion();
    // A changed dictionary empties the cache, including remembered misses.
    if (version != routineCacheVersion_) {
        routineCache_.clear();
        lastRoutine_.reset();
        routineCacheVersion_ = version;
    }
    // SQL calls one function row after row: the last one is told without building a key.
    if (lastRoutine_ && lastRoutine_->first.matches(schema, grantee, roles, parts))
        return lastRoutine_->second;
    const RoutineKey cacheKey{schema, grantee, roles, parts}; // (copies: the look-up may run SQL)
    auto cached = routineCache_.find(cacheKey);
    // Misses are kept too, so a name that is not a routine is searched once per dictionary
    // version.
    if (cached == routineCache_.end())
        cached = routineCache_.emplace(cacheKey, findStoredRoutine(parts, cacheKey.schema)).first;
    lastRoutine_.emplace(cacheKey, cached->second);
    return cached->second;
}

bool Interpreter::RoutineKey::operator<(const RoutineKey &o) const {
    // Ordered by schema, grantee, roles, number of parts, then each part.
    if (const int c = schema.compare(o.schema))
        return c < 0;
    if (const int c = grantee.compare(o.grantee))
        return c < 0;
    if (roles != o.roles)
        return roles < o.roles;
    if (parts.size() != o.parts.size())
        return parts.size() < o.parts.size();
    for (int i = 0; i < parts.size(); ++i)
        if (const int c = parts[i].compare(o.parts[i]))
            return c < 0;
    return false;
}

std::optional<Interpreter::RoutineRef> Interpreter::findStoredRoutine(const QStringList &parts,
                                                                      const QString &schema) {
    // Standalone procedure or function: wrong type or no EXECUTE right gives nullopt; the unit is
    // parsed once per owner.name and kept.
    auto standalone = [&](const QString &owner, const QString &name) -> std::optional<RoutineRef> {
        const int type = session_.unitType(owner, name);
        if (type != ProcedureObject && type != FunctionObject)
            return std::nullopt;
        // A unit the caller may not execute is not there for them.
        if (!session_.mayExecute(owner, name, type))
            return std::nullopt;
        const QString key = owner + QLatin1Char('.') + name;
        auto it = standalone_.find(key);
        if (it == standalone_.end()) {
            ParsedUnit u = session_.loadUnit(owner, name, type);
            it = standalone_.emplace(key, u.routine).first;
        }
        return RoutineRef{owner, QString(), name, it->second};
    };
    auto inPackage = [&](const QString &owner, const QString &package,
                         const QString &name) -> std::optional<RoutineRef> {
        // Package routine: an unknown or non-executable package gives nullopt, but a missing
        // routine or one without a body fails.
        if (session_.unitType(owner, package) != PackageObject)
            return std::nullopt;
        if (!session_.mayExecute(owner, package, PackageObject))
            return std::nullopt;
        Frame &p = packageFrame(owner, package);
        auto it = p.routines.find(name);
        if (it == p.routines.end())
            fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(name));
        if (!it->second->block)
            fail(6550,
                 QStringLiteral("PLS-00201: identifier '%1.%2' has no body").arg(package, name));
        return RoutineRef{owner, package, name, it->second};
    };
    // One part: the schema's own, then SYS's, then a synonym's target.
    if (parts.size() == 1) {
        if (std::optional<RoutineRef> r = standalone(schema, parts[0]))
            return r;
        if (schema != QLatin1String("SYS"))
            if (std::optional<RoutineRef> r = standalone(QStringLiteral("SYS"), parts[0]))
                return r;
        // A synonym (the schema's or a public one) for a procedure or function.
        if (auto target = session_.synonymTarget(schema, parts[0]))
            return standalone(target->first, target->second);
        return std::nullopt;
    }
    // Two parts: a package in the schema, owner.routine, a SYS package, then a synonym for a
    // package.
    if (parts.size() == 2) {
        if (std::optional<RoutineRef> r = inPackage(schema, parts[0], parts[1]))
            return r;
        if (std::optional<RoutineRef> r = standalone(parts[0], parts[1]))
            return r;
        if (std::optional<RoutineRef> r = inPackage(QStringLiteral("SYS"), parts[0], parts[1]))
            return r;
        // A synonym for a package.
        if (auto target = session_.synonymTarget(schema, parts[0]))
            return inPackage(target->first, target->second, parts[1]);
        return std::nullopt;
    }
    // Three parts: owner.package.routine only.
    return inPackage(parts[0], parts[1], parts[2]);
}

Frame &Interpreter::packageFrame(const QString &owner, const QString &name) {
    const QString key = owner + QLatin1Char('.') + name;
    auto it = packages_.find(key);
    // Built once per owner.name and kept until forget.
    if (it != packages_.end())
        return *it->second;
    ParsedUnit spec = session_.loadUnit(owner, name, PackageObject);
    auto frame = std::make_unique<Frame>();
    frame->packageOwner = owner;
    frame->packageName = name;
    Frame &f = *frame;
    // Stored before declaring, so declarations naming this package find this frame instead of
    // loading it again.
    packages_[key] = std::move(frame);
    packageSpecs_[key] = spec.package;
    // The package's declarations run as its owner unless the package has invoker rights.
    UnitOwnerGuard asOwner(session_, spec.package->invokerRights ? QString() : owner);
    declare(*spec.package->declarations, f);
    // The body's declarations go into the same frame as the spec's, then the initialization runs
    // once.
    if (session_.unitType(owner, name, PackageBodyObject) == PackageBodyObject) {
        ParsedUnit body = session_.loadUnit(owner, name, PackageBodyObject);
        packageBodies_[key] = body.package;
        declare(*body.package->declarations, f);
        if (!body.package->initialization.empty())
            execList(body.package->initialization, f);
    }
    return f;
}

Variable Interpreter::makeParameter(const Param &p, Frame &frame) {
    Variable v = makeVariable(p.name, p.type, frame);
    v.type.length = v.type.dataType == QLatin1String("VARCHAR2")
                        ? 32767
                        : v.type.length; // parameters take any length
    // A parameter takes values of any length and precision.
    v.type.precision = -1;
    return v;
}

std::shared_ptr<Interpreter::RoutineFrame> Interpreter::routineFrame(const RoutineRef &ref,
                                                                     Frame *parent) {
    const Routine &r = *ref.routine;
    std::shared_ptr<RoutineFrame> *kept = nullptr;
    // A local routine (or a package's routine called from inside it) runs in a block's frame
    // that is made anew each time: only a stored routine called from outside keeps its frame.
    if (!ref.scope) {
        // Parameter types may name columns (%TYPE): a changed dictionary makes them again.
        const quint64 version = session_.dictionaryVersion();
        if (version != routineFramesVersion_) {
            routineFrames_.clear();
            routineFramesVersion_ = version;
        }
        // Kept per Routine address.
        kept = &routineFrames_[&r];
        // The kept frame is reused when not busy and made for this very routine; a recursive call
        // finds it busy and gets a new frame.
        if (*kept && !(*kept)->busy && (*kept)->routine == ref.routine) {
            RoutineFrame &call = **kept;
            call.frame.parent = parent;
            for (size_t k = 0; k < r.params.size(); ++k) {
                Variable &v = *call.params[k];
                // Records and collections are rebuilt empty, since values from the last call may
                // remain in them.
                if (v.collection || !v.fields.empty()) // (scalars were emptied when it ended)
                    v = makeParameter(r.params[k], call.frame);
            }
            call.busy = true; // (once nothing here can fail: the caller's release frees it)
            return *kept;
        }
    }
    // A new frame for the first call, a busy kept frame, or a scoped routine.
    auto call = std::make_shared<RoutineFrame>();
    call->routine = ref.routine;
    call->frame.parent = parent;
    // A stored unit runs in its owner's schema with the owner's privileges, unless it was
    // made AUTHID CURRENT_USER; a local routine runs as the block around it.
    bool invoker = r.invokerRights;
    // A package routine takes its invoker-rights setting from the package spec.
    if (!ref.package.isEmpty())
        if (auto spec = packageSpecs_.find(ref.owner + QLatin1Char('.') + ref.package);
            spec != packageSpecs_.end())
            invoker = spec->second->invokerRights;
    // Runs as the owner only for a stored unit with an owner and without invoker rights.
    call->definer = !ref.scope && !ref.owner.isEmpty() && !invoker;
    call->params.reserve(r.params.size());
    for (const Param &p : r.params) {
        Variable v = makeParameter(p, call->frame);
        // A name given twice is one variable, which the last such parameter fills.
        auto at = call->frame.variables.find(p.name);
        if (at != call->frame.variables.end())
            at->second = std::move(v);
        else
            at = call->frame.variables.emplace(p.name, std::move(v)).first;
        call->params.push_back(&at->second);
    }
    call->busy = true;
    // Only the first frame made is kept; one made because the kept one was busy is dropped after
    // its call.
    if (kept && !*kept)
        *kept = call;
    return call;
}

QVariant Interpreter::invoke(const RoutineRef &ref, std::vector<QVariant> &arguments,
                             const QStringList &argumentNames, std::vector<QStringList> *outTargets,
                             Frame *callerFrame, std::vector<QVariant> *finalValues) {
    const Routine &r = *ref.routine;
    if (!r.block)
        fail(6550, QStringLiteral("PLS-00201: identifier '%1' has no body").arg(ref.name));
    // At most 200 nested calls, so runaway recursion fails with 6500.
    if (depth_ >= 200)
        fail(6500, QStringLiteral("PL/SQL: storage error: call depth exceeded"));
    const QScopedValueRollback<int> deeper(depth_, depth_ + 1);
    // A scoped routine's parent is its declaring frame, a package routine's is the package frame,
    // and a standalone routine has none, so it sees no caller variables.
    Frame *parent = ref.scope               ? ref.scope
                    : ref.package.isEmpty() ? nullptr
                                            : &packageFrame(ref.owner, ref.package);
    const std::shared_ptr<RoutineFrame> call = routineFrame(ref, parent);
    // Clears scalar parameters and frees the frame on every exit, normal or thrown.
    const auto release = qScopeGuard([&] {
        for (Variable *v : call->params) // a kept frame holds no caller's value
            if (!v->collection && v->fields.empty())
                v->value = QVariant();
        call->busy = false;
    });
    UnitOwnerGuard asOwner(session_, call->definer ? ref.owner : QString());
    Frame &params = call->frame;
    const auto wrongArguments = [&] {
        fail(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'")
                       .arg(ref.name));
    };
    // (on the stack for the parameter counts routines have: a call allocates nothing here)
    QVarLengthArray<int, 16> argumentOf(qsizetype(r.params.size()), -1);
    for (size_t i = 0; i < arguments.size(); ++i) {
        int p = int(i);
        // Named arguments match case-insensitively: for parameters (A, B), f(1, b => 2) gives
        // argumentOf [0, 1]; an unknown name or one argument too many fails.
        if (i < size_t(argumentNames.size()) && !argumentNames[int(i)].isEmpty()) {
            p = -1;
            for (size_t k = 0; k < r.params.size(); ++k)
                if (r.params[k].name.compare(argumentNames[int(i)], Qt::CaseInsensitive) == 0)
                    p = int(k);
        }
        if (p < 0 || p >= int(r.params.size()))
            wrongArguments();
        argumentOf[p] = int(i);
    }
    for (size_t k = 0; k < r.params.size(); ++k) {
        const Param &p = r.params[k];
        Variable &v = *call->params[k];
        // Cleared so that put can fill the parameter, then set again only for IN parameters.
        v.constant = false;
        if (argumentOf[qsizetype(k)] >= 0) {
            // An OUT parameter starts NULL, whatever the caller passed.
            if (p.mode != Param::Mode::Out)
                put(v, arguments[size_t(argumentOf[qsizetype(k)])]);
        } else if (p.defaultValue) {
            // A default is evaluated in the parameter frame, so it can use parameters filled
            // before it.
            put(v, eval(*p.defaultValue, params));
        } else if (p.mode != Param::Mode::Out) {
            // A missing IN or IN OUT argument without a default fails.
            wrongArguments();
        }
        v.constant = p.mode == Param::Mode::In;
    }
    QVariant result;
    // Cleared so an earlier call's value cannot leak into this one.
    returnValue_ = QVariant();
    const Flow flow = execBlock(*r.block, params);
    noGotoLeft(flow);
    if (r.kind == Routine::Kind::Function) {
        // A function must end through RETURN, not by reaching the end of its block.
        if (flow != Flow::Return)
            fail(6503, QStringLiteral("PL/SQL: Function returned without value"));
        // Resolved once per frame and widened like a parameter: any length, no precision check.
        if (!call->returnType) {
            ColumnInfo type = resolveType(r.returnType, params, nullptr);
            type.length = type.dataType == QLatin1String("VARCHAR2") ? 32767 : type.length;
            type.precision = -1;
            call->returnType = std::move(type);
        }
        // The result is converted to the declared return type.
        result = convert(returnValue_, *call->returnType, ref.name);
    }
    // Each argument's slot gets its parameter's final value, whatever the mode.
    if (finalValues)
        for (size_t k = 0; k < r.params.size(); ++k)
            if (const int a = argumentOf[qsizetype(k)]; a >= 0 && size_t(a) < finalValues->size())
                (*finalValues)[size_t(a)] = valueOf(*call->params[k]);
    // OUT and IN OUT parameters go back to the caller's variables.
    if (outTargets && callerFrame) {
        for (size_t k = 0; k < r.params.size(); ++k) {
            // IN parameters and parameters without a caller argument are not written back.
            if (r.params[k].mode == Param::Mode::In || argumentOf[qsizetype(k)] < 0)
                continue;
            const QStringList &target = (*outTargets)[size_t(argumentOf[qsizetype(k)])];
            // An OUT or IN OUT argument that is not a variable fails here, after the routine
            // already ran.
            if (target.isEmpty())
                fail(6550, QStringLiteral(
                               "PLS-00363: expression cannot be used as an assignment target"));
            assign(target, valueOf(*call->params[k]), *callerFrame);
        }
    }
    return result;
}

} // namespace nevdb::plsql
