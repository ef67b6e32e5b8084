// PL/SQL collections: associative arrays, nested tables and VARRAYs, their methods,
// constructors, BULK COLLECT, and the elements that SQL inside PL/SQL refers to.
#include "Interpreter.h"
#include "PlsqlValues.h"

#include "embedded/session/Session.h"

#include <cmath>

namespace nevdb::plsql {

namespace {

[[noreturn]] void uninitialized() {
    fail(6531, QStringLiteral("Reference to uninitialized collection"));
}

[[noreturn]] void beyondCount() {
    fail(6533, QStringLiteral("Subscript beyond count"));
}

} // namespace

bool Collection::KeyLess::operator()(const QVariant &a, const QVariant &b) const {
    if (text)
        return a.toString() < b.toString(); // binary order, as Oracle sorts VARCHAR2 keys
    return a.toLongLong() < b.toLongLong();
}

std::shared_ptr<Collection> Interpreter::newCollection(const TypeDecl &decl, Frame &where) {
    const Collection::Kind kind = decl.indexBy ? Collection::Kind::Associative
                                  : decl.kind == TypeDecl::Kind::Varray ? Collection::Kind::Varray
                                                                        : Collection::Kind::Nested;
    auto c = std::make_shared<Collection>(kind, decl.textKeys);
    c->limit = decl.limit;
    c->initialized = kind == Collection::Kind::Associative;
    c->prototype = makeVariable(QString(), *decl.element, where);
    return c;
}

// Assignment copies a collection with its elements (collections inside them too).
std::shared_ptr<Collection> Interpreter::copyOf(const Collection &c) {
    auto copy = std::make_shared<Collection>(c);
    copy->sqlId = 0;
    std::function<void(Variable &)> deepen = [&](Variable &v) {
        if (v.collection)
            v.collection = copyOf(*v.collection);
        for (Variable &f : v.fields)
            deepen(f);
    };
    deepen(copy->prototype);
    for (auto &[key, element] : copy->elements)
        deepen(element);
    return copy;
}

Variable *Interpreter::collectionVariable(const QStringList &parts, Frame &frame) {
    Variable *v = findVariable(parts, frame);
    return v && v->collection ? v : nullptr;
}

QVariant Interpreter::keyOf(const Collection &c, const QVariant &index) {
    if (isNull(index))
        fail(6502, QStringLiteral("PL/SQL: numeric or value error: NULL index table key value"));
    if (c.textKeys)
        return textOf(index);
    return QVariant(qlonglong(std::llround(toNumber(index))));
}

Variable &Interpreter::element(Collection &c, const QVariant &index, bool create) {
    if (!c.initialized)
        uninitialized();
    const QVariant key = keyOf(c, index);
    if (c.kind != Collection::Kind::Associative &&
        (key.toLongLong() < 1 || key.toLongLong() > c.allocated)) {
        if (c.kind == Collection::Kind::Varray && key.toLongLong() > c.limit)
            fail(6532, QStringLiteral("Subscript outside of limit"));
        beyondCount();
    }
    auto it = c.elements.find(key);
    if (it == c.elements.end()) {
        if (!create)
            fail(kNoDataFound, QStringLiteral("no data found"));
        Variable fresh = c.prototype;
        if (fresh.collection)
            fresh.collection = copyOf(*fresh.collection);
        it = c.elements.emplace(key, std::move(fresh)).first;
    }
    return it->second;
}

Variable &Interpreter::memberOf(Variable &v, const QStringList &fields) {
    Variable *at = &v;
    for (const QString &f : fields) {
        at = at->field(f);
        if (!at)
            fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(f));
    }
    return *at;
}

std::optional<QVariant> Interpreter::collectionExpression(const Expr &e, Frame &frame) {
    const QStringList &p = e.parts;
    if (e.kind == ExprKind::Column && p.size() >= 2) {
        Variable *v = collectionVariable(p.mid(0, p.size() - 1), frame);
        if (!v)
            return std::nullopt;
        Collection &c = *v->collection;
        const QString &method = p.last();
        if (method == QLatin1String("LIMIT"))
            return c.kind == Collection::Kind::Varray ? QVariant(c.limit) : QVariant();
        if (!c.initialized)
            uninitialized();
        if (method == QLatin1String("COUNT"))
            return QVariant(qlonglong(c.elements.size()));
        if (method == QLatin1String("FIRST"))
            return c.elements.empty() ? QVariant() : c.elements.begin()->first;
        if (method == QLatin1String("LAST"))
            return c.elements.empty() ? QVariant() : c.elements.rbegin()->first;
        fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(method));
    }
    if (e.kind != ExprKind::Function || !e.link.isEmpty())
        return std::nullopt;
    if (Variable *v = collectionVariable(p, frame)) { // coll(i)[.field]
        if (e.args.size() != 1)
            fail(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to "
                                      "'%1'")
                           .arg(p.join(QLatin1Char('.'))));
        Variable &found = element(*v->collection, evalArgument(*e.args[0], frame), false);
        return valueOf(memberOf(found, e.members));
    }
    if (p.size() >= 2) {
        if (Variable *v = collectionVariable(p.mid(0, p.size() - 1), frame)) {
            Collection &c = *v->collection;
            const QString &method = p.last();
            if (e.args.size() != 1)
                fail(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in "
                                          "call to '%1'")
                               .arg(method));
            const QVariant index = evalArgument(*e.args[0], frame);
            if (method == QLatin1String("EXISTS"))
                return QVariant(c.initialized && !isNull(index) &&
                                c.elements.count(keyOf(c, index)) > 0);
            if (!c.initialized)
                uninitialized();
            if (isNull(index))
                return QVariant();
            const QVariant key = keyOf(c, index);
            if (method == QLatin1String("NEXT")) {
                auto it = c.elements.upper_bound(key);
                return it == c.elements.end() ? QVariant() : it->first;
            }
            if (method == QLatin1String("PRIOR")) {
                auto it = c.elements.lower_bound(key);
                return it == c.elements.begin() ? QVariant() : std::prev(it)->first;
            }
            fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(method));
        }
    }
    // A constructor: type(a, b, ...) of a nested table or VARRAY type.
    const auto [decl, where] = findType(p, frame);
    if (!decl || !decl->element || decl->indexBy)
        return std::nullopt;
    std::shared_ptr<Collection> c = newCollection(*decl, *where);
    if (c->kind == Collection::Kind::Varray && int(e.args.size()) > c->limit)
        fail(6532, QStringLiteral("Subscript outside of limit"));
    c->initialized = true;
    c->allocated = qint64(e.args.size());
    qint64 key = 0;
    for (const ExprPtr &a : e.args) {
        Variable v = c->prototype;
        put(v, evalArgument(*a, frame));
        c->elements.emplace(QVariant(++key), std::move(v));
    }
    return QVariant::fromValue(c);
}

// EXTEND [(n)], DELETE [(i [, j])], TRIM [(n)] as statements.
bool Interpreter::collectionMethod(const Stmt &s, Frame &frame) {
    if (s.routine.size() < 2)
        return false;
    Variable *v = collectionVariable(s.routine.mid(0, s.routine.size() - 1), frame);
    if (!v)
        return false;
    Collection &c = *v->collection;
    const QString &method = s.routine.last();
    std::vector<QVariant> args;
    for (const PExprPtr &a : s.arguments)
        args.push_back(eval(*a, frame));
    if (!c.initialized)
        uninitialized();
    auto count = [&](size_t i) {
        return i < args.size() ? std::llround(toNumber(args[i])) : qint64(1);
    };
    if (method == QLatin1String("DELETE")) {
        if (args.empty()) {
            c.elements.clear();
            c.allocated = 0;
        } else if (c.kind == Collection::Kind::Varray) {
            fail(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to "
                                      "'DELETE'"));
        } else if (!isNull(args[0]) && (args.size() < 2 || !isNull(args[1]))) {
            const QVariant from = keyOf(c, args[0]);
            const QVariant to = args.size() > 1 ? keyOf(c, args[1]) : from;
            if (!Collection::KeyLess{c.textKeys}(to, from))
                c.elements.erase(c.elements.lower_bound(from), c.elements.upper_bound(to));
        }
        return true;
    }
    if (c.kind == Collection::Kind::Associative)
        fail(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to "
                                  "'%1'")
                       .arg(method));
    if (method == QLatin1String("EXTEND")) {
        const qint64 n = count(0);
        if (n < 0)
            fail(6502, QStringLiteral("PL/SQL: numeric or value error"));
        if (c.kind == Collection::Kind::Varray && c.allocated + n > c.limit)
            fail(6532, QStringLiteral("Subscript outside of limit"));
        for (qint64 i = 0; i < n; ++i) {
            Variable fresh = c.prototype;
            if (fresh.collection)
                fresh.collection = copyOf(*fresh.collection);
            c.elements[QVariant(++c.allocated)] = std::move(fresh);
        }
        return true;
    }
    if (method == QLatin1String("TRIM")) {
        const qint64 n = count(0);
        if (n < 0 || n > c.allocated)
            beyondCount();
        for (qint64 i = 0; i < n; ++i)
            c.elements.erase(QVariant(c.allocated--));
        return true;
    }
    fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(method));
}

void Interpreter::assignElement(const Stmt &s, Frame &frame) {
    Variable *v = collectionVariable(s.target, frame);
    if (!v)
        fail(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared")
                       .arg(s.target.join(QLatin1Char('.'))));
    if (v->constant)
        fail(6550,
             QStringLiteral("PLS-00363: expression '%1' cannot be used as an assignment target")
                 .arg(s.target.join(QLatin1Char('.'))));
    const QVariant index = eval(*s.targetIndex, frame);
    const QVariant value = eval(*s.value, frame);
    Variable &target = memberOf(element(*v->collection, index, true), s.targetFields);
    put(target, value);
}

int Interpreter::bulkCollect(const std::vector<QStringList> &into, Prepared &rows, Frame &frame,
                             qint64 limit) {
    std::vector<Collection *> targets;
    for (const QStringList &name : into) {
        Variable *v = collectionVariable(name, frame);
        if (!v)
            fail(6550, QStringLiteral("PLS-00497: cannot mix between single row and multi-row "
                                      "(BULK) in INTO list"));
        v->collection->elements.clear();
        v->collection->allocated = 0;
        v->collection->initialized = true;
        targets.push_back(v->collection.get());
    }
    const int width = int(rows.columns().size());
    const bool records = targets.size() == 1 && !targets[0]->prototype.fields.empty();
    if (!records && int(targets.size()) != width)
        fail(6550, width > int(targets.size())
                       ? QStringLiteral("PL/SQL: ORA-00947: not enough values")
                       : QStringLiteral("PL/SQL: ORA-00913: too many values"));
    int n = 0;
    while ((limit < 0 || n < limit) && rows.next()) {
        ++n;
        for (size_t t = 0; t < targets.size(); ++t) {
            Collection &c = *targets[t];
            Variable v = c.prototype;
            if (records) {
                for (int i = 0; i < width && i < int(v.fields.size()); ++i)
                    put(v.fields[size_t(i)], rows.value(i));
            } else {
                put(v, rows.value(int(t)));
            }
            const QVariant key = c.textKeys ? QVariant(QString::number(n)) : QVariant(qlonglong(n));
            c.elements[key] = std::move(v);
            c.allocated = n;
        }
    }
    return n;
}

// A collection binds as a number that ora_element finds it by, for as long as it lives.
QVariant Interpreter::sqlValue(Variable &v) {
    if (!v.collection)
        return v.value;
    if (v.collection->sqlId == 0) {
        if (sqlCollections_.size() > 1000)
            std::erase_if(sqlCollections_,
                          [](const auto &entry) { return entry.second.expired(); });
        v.collection->sqlId = ++nextSqlCollection_;
        sqlCollections_[v.collection->sqlId] = v.collection;
    }
    return QVariant(v.collection->sqlId);
}

QVariant Interpreter::sqlElement(qint64 collection, const QVariant &index, const QString &fields) {
    auto it = sqlCollections_.find(collection);
    std::shared_ptr<Collection> c = it == sqlCollections_.end() ? nullptr : it->second.lock();
    if (!c)
        throw OraError(6531, QStringLiteral("Reference to uninitialized collection"));
    try {
        Variable &found = element(*c, index, false);
        const QVariant v =
            valueOf(memberOf(found, fields.split(QLatin1Char('.'), Qt::SkipEmptyParts)));
        if (v.canConvert<std::shared_ptr<Collection>>() || v.typeId() == QMetaType::QVariantMap)
            throw OraError(932, QStringLiteral("inconsistent datatypes"));
        return v;
    } catch (const PlsqlError &e) { // SQL sees ORA- errors only
        throw toOra(e);
    }
}

} // namespace nevdb::plsql
