#include "Session.h"

#include "InDoubt.h"

#include "SessionRegistry.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlParser.h"
#include "embedded/sql/Parser.h"
#include "embedded/translate/LiteralInsert.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <ctime>

namespace nevdb {

namespace {

QString quoted(const QString &owner, const QString &name, const QString &column = QString()) {
    QString s = QStringLiteral("\"%1\".\"%2\"").arg(owner, name);
    if (!column.isEmpty())
        s += QStringLiteral(".\"%1\"").arg(column);
    return s;
}

} // namespace

// The statement as the linked database reads it: every "@link" taken out of it (all its
// names are in that one database).
QString Session::withoutLinks(const QString &text) {
    const std::vector<Token> tokens = tokenize(text);
    QString out;
    int copied = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].isSymbol("@"))
            continue;
        size_t end = i + 1; // the link's name: name[.domain...]
        while (end < tokens.size() && (tokens[end].is(TokenKind::Identifier) ||
                                       tokens[end].is(TokenKind::QuotedIdentifier))) {
            ++end;
            if (end + 1 < tokens.size() && tokens[end].isSymbol(".") &&
                (tokens[end + 1].is(TokenKind::Identifier) ||
                 tokens[end + 1].is(TokenKind::QuotedIdentifier)))
                ++end;
            else
                break;
        }
        out += text.mid(copied, tokens[i].offset - copied);
        const Token &last = tokens[end - 1];
        copied = last.offset + last.length;
        i = end - 1;
    }
    return out + text.mid(copied);
}

namespace {

// The SID in a link's USING text: a plain name, host:port/SID, or a descriptor with SID=
// or SERVICE_NAME=.
QString sidOfConnectString(const QString &text) {
    const QString t = text.trimmed();
    static const QRegularExpression descriptor(
        QStringLiteral(R"(\((?:SID|SERVICE_NAME)\s*=\s*([^)\s]+)\))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = descriptor.match(t);
    if (m.hasMatch())
        return m.captured(1).section(QLatin1Char('.'), 0, 0).toUpper();
    if (t.contains(QLatin1Char('/')))
        return t.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toUpper();
    return t.section(QLatin1Char('.'), 0, 0).toUpper();
}

} // namespace

// ---- Prepared ----

bool Prepared::next() {
    if (state_.translation.returns) {
        if (state_.returnedRead >= state_.returned.size())
            return false;
        ++state_.returnedRead;
        return true;
    }
    if (!isQuery() || state_.atEnd)
        return false;
    if (state_.pendingRow) {
        state_.pendingRow = false;
        return true;
    }
    try {
        if (state_.stmt->step())
            return true;
    } catch (const SqliteFailure &f) {
        state_.atEnd = true;
        state_.session->raiseMapped(f, *this);
    }
    state_.atEnd = true;
    return false;
}

QVariant Prepared::value(int column) const {
    if (state_.translation.returns)
        return state_.returnedRead > 0 ? state_.returned[state_.returnedRead - 1].value(column)
                                       : QVariant();
    return typed(state_.stmt->value(column), column);
}

QVariant Prepared::stored(int column) const {
    if (state_.translation.returns)
        return value(column);
    return state_.stmt->value(column);
}

QVariant Prepared::typed(const QVariant &v, int column) const {
    if (v.isNull() || column >= int(state_.translation.columns.size()))
        return v;
    const ColumnInfo &type = state_.translation.columns[size_t(column)].type;
    if (isDateType(type)) {
        if (std::optional<QDateTime> dt = parseDateText(v.toString()))
            return *dt;
        return v;
    }
    // PL/SQL keeps a timestamp and an interval whole, with its type's precision; a client
    // gets a QDateTime (to the millisecond) and Oracle's text of an interval.
    if (isTimestampType(type)) {
        const std::optional<Timestamp> ts = parseTimestampText(v.toString());
        if (!ts)
            return v;
        if (state_.embedded)
            return QVariant::fromValue(TypedTimestamp{*ts, std::max(type.scale, 0)});
        return ts->at.addMSecs(ts->nanos / 1000000);
    }
    if (isIntervalType(type)) {
        const Interval interval{v.toDouble(), isYearMonthType(type), std::max(type.precision, 0),
                                std::max(type.scale, 0)};
        if (state_.embedded)
            return QVariant::fromValue(interval);
        return intervalText(interval.value, interval.yearMonth, interval.leading,
                            interval.fractional);
    }
    if (isNumberType(type) && v.typeId() == QMetaType::QString) {
        if (std::optional<double> n = parseNumber(v.toString()))
            return *n;
    }
    if (!isNumberType(type) && !type.dataType.isEmpty() && v.typeId() != QMetaType::QString) {
        // A number in a text column reads as Oracle would print it.
        return v.typeId() == QMetaType::Double ? numberText(v.toDouble())
                                               : numberText(v.toLongLong());
    }
    return v;
}

void Prepared::reset() {
    if (state_.stmt)
        state_.stmt->reset();
    state_.pendingRow = false;
    state_.atEnd = true;
}

void Prepared::resetKeepingBinds() {
    if (state_.stmt)
        state_.stmt->resetKeepingBinds();
    state_.pendingRow = false;
    state_.atEnd = true;
}

// ---- Session ----

Session::Session(const DataDirectory &directory, const ConnectOptions &options)
    : directory_(directory), sid_(options.sid.trimmed().toUpper()) {
    if (!directory_.exists(sid_))
        raise(12154);
    db_ = std::make_unique<SqliteConnection>(directory_.fileOf(sid_));
    registerFunctions(*db_, this);
    db_->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    upgradeDictionary(*db_);
    try {
        // A distributed transaction this database decided and a crash left unfinished is
        // finished before anyone works here (when the other database is free now).
        resolveInDoubt(directory_, sid_, *db_, 0);
    } catch (const OraError &) {
    }
    // So is what autonomous transactions of a process that died committed.
    try {
        settleOrphanedAutonomous(directory_.fileOf(sid_), 0);
    } catch (const OraError &) {
    }
    versionQuery_ = std::make_unique<SqliteStatement>(*db_, QStringLiteral("PRAGMA user_version"));

    const QString user = options.user.trimmed().toUpper();
    // Read and finished before the session registers itself: an open read would keep the
    // registration from waiting for another writer.
    const QVariantList account = db_->row(
        QStringLiteral(
            R"(SELECT "USER#", "PASSWORD", "ACCOUNT_STATUS" FROM "SYS.USER$" WHERE "NAME" = ? AND "TYPE#" = 1)"),
        {user});
    if (account.isEmpty() ||
        (!options.trusted && account[1].toString() != passwordHash(user, options.password)))
        raise(1017);
    if (options.sysdba && user != QLatin1String("SYS"))
        raise(1031);
    if (!options.sysdba && !options.trusted && user == QLatin1String("SYS"))
        throw OraError(28009, QStringLiteral("connection as SYS should be as SYSDBA or SYSOPER"));
    if (account[2].toString().contains(QLatin1String("LOCKED")))
        throw OraError(28000, QStringLiteral("the account is locked"));
    userId_ = account[0].toLongLong();
    user_ = user;
    schema_ = user;
    sysdba_ = options.sysdba;
    nls_.insert(QStringLiteral("NLS_DATE_FORMAT"), QStringLiteral("DD-MON-RR"));
    nls_.insert(QStringLiteral("NLS_TIMESTAMP_FORMAT"), QStringLiteral("DD-MON-RR HH.MI.SSXFF AM"));
    nls_.insert(QStringLiteral("NLS_LANGUAGE"), QStringLiteral("AMERICAN"));
    nls_.insert(QStringLiteral("NLS_TERRITORY"), QStringLiteral("AMERICA"));
    registerSession(options.program.isEmpty() ? QCoreApplication::applicationName()
                                              : options.program);
}

Session::~Session() {
    try {
        plsql_.interpreter.reset();
        linkState_.sessions.clear();
        if (transaction_.open)
            db_->exec(QStringLiteral("ROLLBACK"));
        transaction_.open = false;
        autonomous_.levels.clear();
        settleCommittedAutonomous();
        unregisterSession();
    } catch (...) {
        // The file may be gone (database dropped); nothing is left to clean.
    }
}

namespace {

// Whether another session killed this one is looked at every 200 ms at most, and the clock is
// read before every statement: the coarse clock is precise enough and costs a fraction.
qint64 coarseMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

void Session::registerSession(const QString &program) {
    registry_ = std::make_unique<SessionRegistry>(directory_.fileOf(sid_));
    const SessionRegistry::Entry entry = registry_->add(userId_, user_, program);
    sessionRow_ = entry.sid;
    audsid_ = entry.audsid;
    // V$SESSION of this connection reads the registry; a temporary view is found before
    // the database's own.
    SqliteStatement attach(*db_, QStringLiteral("ATTACH DATABASE ? AS \"NEV_SESSIONS\""));
    attach.bind(1, readOnlyUri(SessionRegistry::fileFor(directory_.fileOf(sid_))));
    attach.step();
    db_->exec(QStringLiteral("CREATE TEMP VIEW \"SYS.V$SESSION\" AS ") +
              SessionRegistry::viewSql(QStringLiteral("\"NEV_SESSIONS\"")));
    // A long statement looks now and then whether another session killed this one.
    sqlite3_progress_handler(
        db_->handle(), 20000,
        [](void *self) -> int {
            auto *session = static_cast<Session *>(self);
            if (session->killed_)
                return 1;
            const qint64 now = coarseMilliseconds();
            if (now - session->lastKillCheck_ < 200)
                return 0;
            session->lastKillCheck_ = now;
            try {
                session->killed_ = session->registry_->isKilled(session->sessionRow_);
            } catch (...) {
            }
            return session->killed_ ? 1 : 0;
        },
        this);
}

void Session::checkKilled() {
    if (killed_)
        throw OraError(1012, QStringLiteral("not logged on"));
    const qint64 now = coarseMilliseconds();
    if (now - lastKillCheck_ < 200 || !registry_)
        return;
    lastKillCheck_ = now;
    if (registry_->isKilled(sessionRow_)) {
        killed_ = true;
        if (transaction_.open)
            db_->exec(QStringLiteral("ROLLBACK"));
        transaction_.open = false;
        raise(28);
    }
}

void Session::unregisterSession() {
    if (registry_ && sessionRow_)
        registry_->remove(sessionRow_);
}

// The dictionary's version (bumped by every DDL) is read again only when another connection
// changed the file since the last look: SQLite's data version tells that without a query.
quint64 Session::dictionaryVersion() {
    // While this session's transaction holds the write lock nobody else commits: only its own
    // DDL changes the dictionary, and that forgets the version known.
    // (Looked at once after the transaction began: others may have committed before.)
    const bool locked = transaction_.open && !sqlite3_get_autocommit(db_->handle());
    if (versionKnown_ && versionLocked_ && locked)
        return version_ + (localGeneration_ << 40);
    versionLocked_ = locked;
    unsigned int dataVersion = 0;
    // (no name: the main database, without looking its name up)
    sqlite3_file_control(db_->handle(), nullptr, SQLITE_FCNTL_DATA_VERSION, &dataVersion);
    if (versionKnown_ && dataVersion == dataVersion_)
        return version_ + (localGeneration_ << 40);
    versionQuery_->reset();
    versionQuery_->step();
    version_ = quint64(versionQuery_->value(0).toLongLong());
    versionQuery_->reset(); // an unfinished statement would keep a read transaction open
    dataVersion_ = dataVersion;
    versionKnown_ = true;
    return version_ + (localGeneration_ << 40);
}

void Session::bumpDictionaryVersion() {
    versionKnown_ = false;
    db_->exec(QStringLiteral("PRAGMA user_version = %1").arg(dictionaryVersion() + 1));
    versionKnown_ = false;
}

bool Session::isDba() const {
    return Privileges(*db_).isDba(currentGrantee());
}

void Session::requireDba() const {
    if (!isDba())
        raise(1031);
}

QString Session::sysContext(const QString &ns, const QString &parameter) const {
    if (ns == QLatin1String("NEVRAL$EVENT")) { // the event attributes of system triggers
        if (parameter == QLatin1String("LOGIN_USER"))
            return user_;
        if (!ddlEvent_)
            return {};
        return parameter == QLatin1String("SYSEVENT")    ? ddlEvent_->sysevent
               : parameter == QLatin1String("OBJ_OWNER") ? ddlEvent_->owner
               : parameter == QLatin1String("OBJ_NAME")  ? ddlEvent_->name
               : parameter == QLatin1String("OBJ_TYPE")  ? ddlEvent_->type
                                                         : QString();
    }
    if (ns != QLatin1String("USERENV"))
        return {};
    const QString &p = parameter;
    if (p == "SESSIONID" || p == "AUDSID")
        return QString::number(audsid_);
    if (p == "SID")
        return QString::number(sessionRow_);
    if (p == "CURRENT_SCHEMA")
        return schema_;
    if (p == "CURRENT_USER" || p == "SESSION_USER")
        return user_;
    if (p == "SESSION_USERID" || p == "CURRENT_USERID" || p == "CURRENT_SCHEMAID")
        return QString::number(userId_);
    if (p == "DB_NAME" || p == "INSTANCE_NAME")
        return sid_;
    if (p == "DB_DOMAIN")
        return db_
            ->scalar(
                QStringLiteral(R"(SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'DB_DOMAIN')"))
            .toString();
    if (p == "HOST" || p == "TERMINAL")
        return QHostInfo::localHostName();
    if (p == "SERVER_HOST")
        return db_
            ->scalar(
                QStringLiteral(R"(SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'HOST_NAME')"))
            .toString();
    if (p == "OS_USER")
        return qEnvironmentVariable("USER");
    if (p == "IP_ADDRESS")
        return QStringLiteral("127.0.0.1");
    if (p == "INSTANCE")
        return QStringLiteral("1");
    if (p == "ISDBA")
        return sysdba_ ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (p == "LANGUAGE")
        return QStringLiteral("AMERICAN_AMERICA.AL32UTF8");
    if (p == "LANG")
        return QStringLiteral("US");
    if (p == "NLS_DATE_FORMAT")
        return dateFormat();
    if (p == "MODULE" || p == "ACTION" || p == "CLIENT_INFO" || p == "CLIENT_IDENTIFIER")
        return {};
    raise(2003);
}

qint64 Session::nextValue(const QString &owner, const QString &sequence) {
    SqliteStatement s(
        *db_,
        QStringLiteral(
            R"(SELECT q."OBJ#", q."INCREMENT$", q."MINVALUE", q."MAXVALUE", q."CYCLE#", q."HIGHWATER"
           FROM "SYS.SEQ$" q JOIN "SYS.OBJ$" o ON o."OBJ#" = q."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE u."NAME" = ? AND o."NAME" = ?)"));
    s.bindAll({owner, sequence});
    if (!s.step())
        raise(2289);
    const qint64 id = s.value(0).toLongLong();
    const qint64 increment = s.value(1).toLongLong();
    const QVariant minValue = s.value(2), maxValue = s.value(3);
    const bool cycle = s.value(4).toInt() == 1;
    qint64 value = s.value(5).toLongLong();
    const bool beyond = increment > 0 ? (!maxValue.isNull() && value > maxValue.toLongLong())
                                      : (!minValue.isNull() && value < minValue.toLongLong());
    if (beyond) {
        if (!cycle)
            raise(8004, {owner + QLatin1Char('.') + sequence});
        value = increment > 0 ? minValue.toLongLong() : maxValue.toLongLong();
    }
    Dictionary(*db_).setSequenceHighwater(id, value + increment);
    currval_.insert(owner + QLatin1Char('.') + sequence, value);
    return value;
}

qint64 Session::currentValue(const QString &owner, const QString &sequence) {
    const QString key = owner + QLatin1Char('.') + sequence;
    if (!currval_.contains(key))
        raise(8002, {key});
    return currval_.value(key);
}

// A linked database is attached read-only for queries, so that this session's transactions
// never lock it; a second, writable attachment serves DML on remote tables.
// The database and user a link reaches, its password checked there (ORA-02019 for no such
// link, ORA-12154 for an unknown SID, ORA-01017 for a wrong password).
Session::LinkTarget Session::resolveLink(const QString &link) {
    const QString name = link.toUpper();
    // The session's own link first, then a public one; a name given without its domain
    // matches a link that has one.
    const QVariantList row = db_->row(
        QStringLiteral(
            R"(SELECT "USERID", "PASSWORDX", "HOST" FROM "SYS.LINK$" WHERE "OWNER#" IN (?, 1)
           AND ("NAME" = ? OR "NAME" LIKE ? || '.%' OR ? LIKE "NAME" || '.%') ORDER BY "OWNER#" = 1, length("NAME"))"),
        {userId_, name, name, name});
    if (row.isEmpty())
        raise(2019);
    LinkTarget target;
    target.user = row[0].toString();
    QString password = revealPassword(row[1].toString());
    if (target.user.isEmpty()) { // a link without CONNECT TO connects as the current user
        target.user = user_;
        password.clear();
    }
    target.sid = sidOfConnectString(row[2].toString());
    if (!directory_.exists(target.sid))
        raise(12154);
    SqliteConnection remote(directory_.fileOf(target.sid));
    const QVariant stored = remote.scalar(
        QStringLiteral(R"(SELECT "PASSWORD" FROM "SYS.USER$" WHERE "NAME" = ? AND "TYPE#" = 1)"),
        {target.user});
    if (stored.isNull() || stored.toString() != passwordHash(target.user, password))
        raise(1017);
    return target;
}

// Routines called over a link run in a session of their own in the linked database, as the
// link's user; its work is committed and rolled back with this session's.
Session &Session::linkSession(const QString &link) {
    const QString name = link.toUpper();
    auto it = linkState_.sessions.find(name);
    if (it != linkState_.sessions.end())
        return *it->second;
    const LinkTarget target = resolveLink(link);
    if (target.sid == sid_)
        return *this;
    auto session = std::make_unique<Session>(
        directory_, ConnectOptions{target.sid, target.user, QString(), false,
                                   QStringLiteral("link from ") + sid_, true});
    Session &s = *session;
    s.root_ = root_; // one group of sessions whose work commits together
    linkState_.sessions[name] = std::move(session);
    return s;
}

// The SQLite schema of a linked database: L_ reads it, W_ writes it, as the link's user (the
// translator takes the two as the same database).
QString Session::linkAlias(const QString &sid, const QString &user, bool forWrite) {
    QString alias = QStringLiteral("%1_%2_%3")
                        .arg(forWrite ? QLatin1Char('W') : QLatin1Char('L'))
                        .arg(sid, user);
    alias.replace(QRegularExpression(QStringLiteral("[^A-Z0-9_]")), QStringLiteral("_"));
    return alias;
}

// One transaction changes a linked database either through its attachment here (DML that
// reads this database as well) or through the session there (all other DML): the two would
// wait for each other until the transaction ends.
void Session::checkLinkedWrites(const QString &alias, bool throughSession) {
    bool conflict = false;
    if (throughSession) {
        const int state = sqlite3_txn_state(db_->handle(), alias.toUtf8().constData());
        conflict = state == SQLITE_TXN_WRITE;
    } else {
        for (const auto &[name, remote] : linkState_.sessions)
            conflict = conflict || (remote.get() != this && remote->transaction_.open &&
                                    linkAlias(remote->sid_, remote->user_, true) == alias);
    }
    if (conflict)
        raiseUnsupported(QStringLiteral("DML over a database link that reads this database, "
                                        "together with other DML there in one transaction"));
}

NameContext Session::attachLink(const QString &link, bool forWrite) {
    const QString name = link.toUpper();
    const QString key = forWrite ? name + QStringLiteral("#W") : name;
    if (linkState_.attached.contains(key))
        return linkState_.attached.value(key);
    const LinkTarget target = resolveLink(link);
    const QString sid = target.sid;
    const QString remoteUser = target.user;
    if (sid == sid_) {
        // A link back to this database reads and writes it directly, as the link's user:
        // attaching the file a second time would make the session wait for itself.
        const NameContext context{QString(), remoteUser, Grantee{remoteUser, true}};
        linkState_.attached.insert(key, context);
        return context;
    }
    const QString alias = linkAlias(sid, remoteUser, forWrite);
    bool attached = false;
    for (const NameContext &c : std::as_const(linkState_.attached))
        attached = attached || c.schema == alias;
    if (!attached) {
        SqliteStatement attach(*db_, QStringLiteral("ATTACH DATABASE ? AS ") +
                                         Translator::quoteName(alias));
        attach.bind(1, forWrite ? directory_.fileOf(sid) : readOnlyUri(directory_.fileOf(sid)));
        attach.step();
    }
    const NameContext context{alias, remoteUser, Grantee{remoteUser, true}};
    linkState_.attached.insert(key, context);
    return context;
}

ObjectInfo Session::resolveObject(const ObjectName &name, const NameContext &context, Lookup lookup,
                                  std::optional<Access> access) {
    NameContext where = context;
    if (!name.link.isEmpty())
        where = attachLink(name.link, lookup == Lookup::WriteTarget);
    Dictionary dict(*db_, where.schema);
    std::optional<ObjectInfo> found = dict.resolve(where.user, name.owner, name.name);
    if (found && where.schema.isEmpty() && !triggers_.mutatingTables.isEmpty() &&
        triggers_.mutatingTables.contains(found->owner + QLatin1Char('.') + found->name))
        raise(4091, {found->owner, found->name});
    auto checked = [&](const ObjectInfo &object, int missing) {
        if (access && !where.grantee.user.isEmpty())
            if (const int error =
                    accessError(where, object.owner, object.name, object.type, *access))
                raise(error == 942 ? missing : error);
        return object;
    };
    if (lookup == Lookup::Sequence) {
        if (!found || found->type != SequenceObject)
            raise(2289);
        return checked(*found, 2289);
    }
    if (!found ||
        (found->type != TableObject && found->type != ViewObject && found->type != SequenceObject))
        raise(942);
    return checked(*found, 942);
}

// The packages any user may call, as Oracle grants them to PUBLIC; the others (DBMS_CRYPTO)
// need SYS's grant of EXECUTE, which the ANY privileges do not stand for.
bool Session::mayUsePackage(const QString &package, const NameContext &context) {
    static const QStringList forEverybody = {"DBMS_ASSERT", "UTL_RAW", "UTL_I18N"};
    if (forEverybody.contains(package) || context.grantee.user.isEmpty())
        return true;
    return Privileges(*db_, context.schema)
               .check(context.grantee, QStringLiteral("SYS"), package, PackageObject,
                      Access::Execute) == 0;
}

bool Session::mayExecute(const QString &owner, const QString &unit, int type) {
    return accessError(NameContext{QString(), QString(), currentGrantee()}, owner, unit, type,
                       Access::Execute) == 0;
}

// The decisions on this database are kept until its dictionary changes (a GRANT, a REVOKE or
// a new role changes it too): statements are translated again and again, their grants do not
// change meanwhile. A linked database's are asked each time.
int Session::accessError(const NameContext &where, const QString &owner, const QString &name,
                         int type, Access access) {
    if (!where.schema.isEmpty())
        return Privileges(*db_, where.schema).check(where.grantee, owner, name, type, access);
    const quint64 version = dictionaryVersion();
    if (version != access_.version) {
        access_.decided.clear();
        access_.version = version;
    }
    const QString key = where.grantee.user + QChar(where.grantee.roles ? u'R' : u'D') + owner +
                        QChar(0) + name + QChar(u'0' + int(access));
    if (auto it = access_.decided.constFind(key); it != access_.decided.constEnd())
        return *it;
    const int error = Privileges(*db_).check(where.grantee, owner, name, type, access);
    access_.decided.insert(key, error);
    return error;
}

Translation Session::translateStatement(const Statement &ast) {
    Translator t(*this);
    switch (ast.kind) {
    case StatementKind::Select:
        return t.query(*static_cast<const SelectStatement &>(ast).query);
    case StatementKind::Insert:
        return t.insert(static_cast<const InsertStatement &>(ast));
    case StatementKind::Update:
        return t.update(static_cast<const UpdateStatement &>(ast));
    case StatementKind::Delete:
        return t.remove(static_cast<const DeleteStatement &>(ast));
    default:
        return {};
    }
}

std::shared_ptr<Session::Cached> Session::translate(const QString &text) {
    const quint64 version = dictionaryVersion();
    // The same text names other objects, with other privileges, inside a definer's unit.
    const QString key = contextOwner_.isEmpty() ? text : contextOwner_ + QChar(0) + text;
    auto it = cache_.find(key);
    if (it != cache_.end() && it->second->version == version)
        return it->second;
    auto cached = std::make_shared<Cached>();
    std::shared_ptr<Statement> ast(parseStatement(text).release());
    if (ast->kind == StatementKind::PlSql && isPlSqlText(text) &&
        !text.trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)) {
        // An anonymous block: its host variables, for the driver to bind.
        auto unit = std::make_shared<plsql::ParsedUnit>(plsql::parsePlsql(text));
        ast->bindNames = unit->bindNames;
        ast->bindOccurrences = unit->bindOccurrences;
        ast->bindCount = int(unit->bindNames.size());
        plsql_.blockCache.insert(text, unit);
    }
    cached->translation = translateStatement(*ast);
    cached->ast = ast;
    cached->version = version;
    if (cache_.size() > 500)
        cache_.clear();
    cache_.insert_or_assign(key, cached);
    return cached;
}

std::unique_ptr<Prepared> Session::prepare(const QString &text) {
    std::shared_ptr<Cached> c = translate(text);
    if (c->translation.shipped)
        return linkSession(c->translation.remoteLink).prepare(withoutLinks(text));
    auto p = std::unique_ptr<Prepared>(new Prepared);
    p->state().session = this;
    p->state().ast = c->ast;
    p->state().translation = c->translation;
    p->state().version = c->version;
    if (!c->translation.sql.isEmpty()) {
        static const bool trace = qEnvironmentVariableIsSet("NEVDB_TRACE");
        if (trace) // the SQLite text of each statement, for whoever debugs a translation
            qWarning("nevdb: %s\n    -> %s", qPrintable(text), qPrintable(c->translation.sql));
        p->state().stmt = std::make_unique<SqliteStatement>(*db_, c->translation.sql);
    }
    return p;
}

bool Session::inTransaction() const {
    if (transaction_.open)
        return true;
    for (const auto &[name, remote] : linkState_.sessions)
        if (remote.get() != this && remote->inTransaction())
            return true;
    return false;
}

void Session::beginIfNeeded() {
    if (transaction_.open)
        return;
    beginWriting();
    transaction_.open = true;
    versionLocked_ = false;
}

// A transaction that holds this database's write lock from its start (so that it never has
// to upgrade a read and fail), and no other: BEGIN IMMEDIATE would also lock every linked
// database attached for writing, which the sessions there may be writing in.
void Session::beginWriting() {
    // The first database of a transaction to be written needs no redo: if others follow, its
    // commit is the decision. Every later one keeps the redo of its part from its first row.
    // (a unit of an autonomous transaction has the redo on while it runs)
    db_->recordRedo(root_->writingBesides(this) || !autonomous_.levels.empty());
    db_->exec(QStringLiteral("BEGIN"));
    try {
        db_->exec(QStringLiteral(R"(UPDATE main."SYS.OBJ$" SET "OBJ#" = "OBJ#" WHERE 0)"));
    } catch (...) {
        db_->exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void Session::commit() {
    if (autonomousHere())
        return commitAutonomous();
    if (triggers_.depth > 0)
        throw OraError(4092, QStringLiteral("cannot COMMIT in a trigger"));
    std::vector<Session *> others;
    collectWriters(others);
    if (others.size() + (transaction_.open ? 1 : 0) > 1)
        return commitDistributed(others);
    // One database changed at most: its own commit is all or nothing.
    try {
        commitOwn();
    } catch (const OraError &e) {
        if (e.code() == 2091)
            rollback();
        throw;
    }
    for (auto &[name, remote] : linkState_.sessions)
        remote->commit();
}

void Session::rollback() {
    if (autonomousHere())
        return rollbackAutonomous();
    if (triggers_.depth > 0)
        throw OraError(4092, QStringLiteral("cannot ROLLBACK in a trigger"));
    rollbackOwn();
    for (auto &[name, remote] : linkState_.sessions)
        remote->rollback();
}

std::unique_ptr<Prepared> Session::execute(const QString &text, const QVariantList &binds) {
    if (binds.isEmpty()) {
        // INSERT ... VALUES (literals): one translation for every such text of a table.
        if (std::optional<LiteralInsert> insert = parameterizeInsert(text)) {
            std::unique_ptr<Prepared> p = prepare(insert->text);
            execute(*p, insert->values);
            return p;
        }
    }
    std::unique_ptr<Prepared> p = prepare(text);
    execute(*p, binds);
    return p;
}

void Session::execute(Prepared &p, const QVariantList &binds) {
    checkKilled();
    if (p.state().session != this) { // DML shipped to a linked database
        checkLinkedWrites(linkAlias(p.state().session->sid_, p.state().session->user_, true), true);
        return p.state().session->execute(p, binds);
    }
    p.state().rowsAffected = 0;
    p.state().pendingRow = false;
    p.state().atEnd = true;
    p.state().returned.clear();
    p.state().returnedRead = 0;
    if (!p.state().stmt) {
        if (p.kind() == StatementKind::PlSql)
            runPlsql(p, binds);
        else if (p.kind() == StatementKind::Merge)
            runMerge(p, binds);
        else
            runNonQuery(*p.state().ast);
        return;
    }
    if (binds.size() < p.state().ast->bindCount)
        raise(1008);
    // A RETURNING clause needs somewhere to put its values: PL/SQL's INTO.
    if (p.state().translation.returns && !p.state().embedded)
        raise(925);
    // A statement that writes begins the transaction first: SQLite tells what other sessions
    // committed (their DDL too) only once a transaction has begun, and the dictionary version
    // read below must be the one the statement runs against.
    const bool begunHere = p.state().translation.writes && !transaction_.open;
    if (p.state().translation.writes)
        beginIfNeeded();
    quint64 dictionary = 0;
    try {
        // Read once: whether the statement is translated again, and a DML statement's
        // statement triggers (PL/SQL's own queries need neither).
        dictionary = p.state().embedded && p.isQuery() ? 0 : dictionaryVersion();
        if (!p.state().embedded && p.state().version != dictionary) {
            // The dictionary changed since it was prepared: translate again.
            std::shared_ptr<Cached> c = translate(p.state().ast->text);
            p.state().translation = c->translation;
            p.state().version = c->version;
            p.state().stmt = std::make_unique<SqliteStatement>(*db_, c->translation.sql);
        }
        // Beyond the statement's own binds come the PL/SQL variables of embedded SQL.
        const int count = p.state().embedded ? int(binds.size()) : p.state().ast->bindCount;
        if (count >= p.state().stmt->parameterCount())
            p.state().stmt->resetKeepingBinds();
        else
            p.state().stmt->reset();
        for (int i = 0; i < count; ++i)
            p.state().stmt->bind(i + 1, binds[i]);
    } catch (...) {
        if (begunHere && !autonomousHere()) // a statement that did not run holds no lock
            rollbackOwn();
        throw;
    }
    if (p.state().translation.writes) // (translated again, it may write where it did not)
        beginIfNeeded();
    try {
        if (!p.state().translation.remoteInsert.isEmpty()) {
            insertRemote(p);
        } else if (p.isQuery()) {
            p.state().atEnd = false;
            p.state().pendingRow = p.state().stmt->step();
            if (!p.state().pendingRow)
                p.state().atEnd = true;
        } else {
            runDml(p, dictionary);
        }
    } catch (const SqliteFailure &f) {
        p.state().atEnd = true;
        remakeUndoneAutonomous();
        raiseMapped(f, p);
    } catch (const OraError &e) {
        p.state().atEnd = true;
        remakeUndoneAutonomous();
        if (e.code() == 28) { // killed while running: the session's work is undone
            killed_ = true;
            if (transaction_.open && !sqlite3_get_autocommit(db_->handle()))
                db_->exec(QStringLiteral("ROLLBACK"));
            transaction_.open = false;
        }
        throw;
    }
}

// SET CONSTRAINTS for the rest of the transaction. Foreign keys are what can wait here: a
// deferred one is checked at COMMIT (SQLite defers all foreign keys of the transaction at
// once, so deferring one defers the others too).
void Session::setConstraints(const SetConstraintsStatement &s) {
    for (const ObjectName &name : s.names) {
        const QVariantList row = db_->row(
            QStringLiteral(
                R"(SELECT d."TYPE", d."DEFER" FROM "SYS.CDEF$" d JOIN "SYS.USER$" u ON u."USER#" = d."OWNER#"
               WHERE u."NAME" = ? AND d."NAME" = ?)"),
            {ownerOf(name), name.name});
        if (row.isEmpty())
            throw OraError(2448, QStringLiteral("constraint does not exist"));
        if (!s.deferred)
            continue;
        if (row[1].toInt() == 0)
            throw OraError(2447,
                           QStringLiteral("cannot defer a constraint that is not deferrable"));
        if (row[0].toString() != QLatin1String("R"))
            raiseUnsupported(QStringLiteral("deferring a primary key, unique or check constraint"));
    }
    beginIfNeeded();
    db_->exec(QStringLiteral("PRAGMA defer_foreign_keys = %1")
                  .arg(s.deferred ? QStringLiteral("ON") : QStringLiteral("OFF")));
    transaction_.foreignKeysDeferred = s.deferred;
    statementsCompiledAgain();
}

// SQLite compiles whether foreign keys wait into each statement: after a change, every
// statement of this session is prepared again.
void Session::statementsCompiledAgain() {
    ++localGeneration_;
    db_->forgetPrepared();
}

void Session::raiseMapped(const SqliteFailure &failure, const Prepared &p) {
    const QString &text = failure.sqliteText();
    const ObjectInfo &target = p.state().translation.target;
    Dictionary dict(*db_, target.schema);
    auto constraintName = [&](const QString &sql, const QVariantList &binds) {
        const QVariant v = db_->scalar(dict.sql(sql), binds);
        return v.isNull() ? QString() : v.toString();
    };
    if (text.startsWith(QLatin1String("UNIQUE constraint failed: "))) {
        QStringList columns;
        for (const QString &item : text.mid(26).split(QStringLiteral(", ")))
            columns.append(item.section(QLatin1Char('.'), -1));
        const QString name = constraintName(
            QStringLiteral(
                R"(SELECT d."NAME" FROM "SYS.CDEF$" d WHERE d."OBJ#" = ? AND d."TYPE" IN ('P', 'U')
               AND (SELECT group_concat("NAME", ',') FROM (SELECT "NAME" FROM "SYS.CCOL$" c WHERE c."CON#" = d."CON#" ORDER BY "POS#")) = ?)"),
            {target.id, columns.join(QLatin1Char(','))});
        raise(1, {target.owner + QLatin1Char('.') + (name.isEmpty() ? target.name : name)});
    }
    if (text.startsWith(QLatin1String("NOT NULL constraint failed: "))) {
        const QString column = text.section(QLatin1Char('.'), -1);
        raise(p.kind() == StatementKind::Update ? 1407 : 1400,
              {quoted(target.owner, target.name, column)});
    }
    if (text.startsWith(QLatin1String("CHECK constraint failed: "))) {
        const QString name = text.mid(25).trimmed();
        raise(2290, {target.owner + QLatin1Char('.') + name});
    }
    if (text.startsWith(QLatin1String("FOREIGN KEY constraint failed"))) {
        if (p.kind() == StatementKind::Delete) {
            const QString name = constraintName(
                QStringLiteral(
                    R"(SELECT d."NAME" FROM "SYS.CDEF$" d JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#" WHERE r."OBJ#" = ? AND d."TYPE" = 'R')"),
                {target.id});
            raise(2292, {target.owner + QLatin1Char('.') + name});
        }
        const QString name = constraintName(
            QStringLiteral(
                R"(SELECT d."NAME" FROM "SYS.CDEF$" d WHERE d."OBJ#" = ? AND d."TYPE" = 'R')"),
            {target.id});
        raise(2291, {target.owner + QLatin1Char('.') + name});
    }
    if (text.startsWith(QLatin1String("no such table")))
        raise(942);
    throw failure;
}

void Session::rollbackTo(const QString &savepoint) {
    const auto unknown = [&] {
        return OraError(
            1086, QStringLiteral("savepoint '%1' never established in this session or is invalid")
                      .arg(savepoint));
    };
    if (!transaction_.open)
        throw unknown();
    // Inside an autonomous transaction only its own savepoints are known.
    if (autonomousHere() &&
        !autonomous_.levels.back().savepoints.contains(savepoint, Qt::CaseInsensitive))
        throw unknown();
    try {
        db_->exec(QStringLiteral("ROLLBACK TO ") + Translator::quoteName(savepoint));
    } catch (const SqliteFailure &) {
        throw unknown();
    }
    remakeUndoneAutonomous();
}

// One case per statement kind that is no query and no DML, each handing the statement to the
// function that runs its kind.
void Session::runNonQuery(const Statement &ast) {
    // What the system triggers of this statement see; the previous event comes back after.
    const QScopedValueRollback<std::optional<DdlEvent>> event(ddlEvent_, ddlEventOf(ast));
    switch (ast.kind) {
    case StatementKind::Commit:
        return commit();
    case StatementKind::Rollback: {
        const QString &savepoint = static_cast<const SimpleStatement &>(ast).name;
        return savepoint.isEmpty() ? rollback() : rollbackTo(savepoint);
    }
    case StatementKind::Savepoint:
        beginIfNeeded();
        if (autonomousHere())
            autonomous_.levels.back().savepoints.append(
                static_cast<const SimpleStatement &>(ast).name);
        db_->exec(QStringLiteral("SAVEPOINT ") +
                  Translator::quoteName(static_cast<const SimpleStatement &>(ast).name));
        return;
    case StatementKind::CreateTable:
        return createTable(static_cast<const CreateTableStatement &>(ast));
    case StatementKind::AlterTable:
        return alterTable(static_cast<const AlterTableStatement &>(ast));
    case StatementKind::DropTable:
        return dropTable(static_cast<const DropStatement &>(ast));
    case StatementKind::TruncateTable:
        return truncateTable(static_cast<const DropStatement &>(ast));
    case StatementKind::CreateIndex:
        return createIndex(static_cast<const CreateIndexStatement &>(ast));
    case StatementKind::DropIndex:
        return dropIndex(static_cast<const DropStatement &>(ast));
    case StatementKind::CreateView:
        return createView(static_cast<const CreateViewStatement &>(ast));
    case StatementKind::DropView:
        return dropView(static_cast<const DropStatement &>(ast));
    case StatementKind::CreateSequence:
    case StatementKind::AlterSequence:
        return sequenceDdl(static_cast<const SequenceStatement &>(ast));
    case StatementKind::DropSequence:
        return dropSequence(static_cast<const DropStatement &>(ast));
    case StatementKind::CreateSynonym:
        return createSynonym(static_cast<const SynonymStatement &>(ast));
    case StatementKind::DropSynonym:
        return dropSynonym(static_cast<const DropStatement &>(ast));
    case StatementKind::CreateUser:
    case StatementKind::AlterUser:
        return userDdl(static_cast<const UserStatement &>(ast));
    case StatementKind::DropUser:
        return dropUser(static_cast<const DropStatement &>(ast));
    case StatementKind::CreateRole:
        return createRole(static_cast<const UserStatement &>(ast));
    case StatementKind::DropRole:
        return dropRole(static_cast<const DropStatement &>(ast));
    case StatementKind::Grant:
    case StatementKind::Revoke:
        return grantDdl(static_cast<const GrantStatement &>(ast));
    case StatementKind::CreateTablespace:
        return tablespaceDdl(static_cast<const TablespaceStatement &>(ast));
    case StatementKind::DropTablespace:
        return dropTablespace(static_cast<const DropStatement &>(ast));
    case StatementKind::CreateDatabaseLink:
        return createLink(static_cast<const DatabaseLinkStatement &>(ast));
    case StatementKind::DropDatabaseLink:
        return dropLink(static_cast<const DropStatement &>(ast));
    case StatementKind::AlterSession:
        return alterSession(static_cast<const SetParameterStatement &>(ast));
    case StatementKind::AlterSystem:
        return alterSystem(static_cast<const SetParameterStatement &>(ast));
    case StatementKind::SetConstraints:
        return setConstraints(static_cast<const SetConstraintsStatement &>(ast));
    case StatementKind::Comment:
        commit(); // COMMENT is DDL: it ends the transaction; comments are not kept
        return;
    case StatementKind::DropPlSqlUnit:
        return dropUnit(static_cast<const DropStatement &>(ast));
    default:
        raise(900);
    }
}

} // namespace nevdb
