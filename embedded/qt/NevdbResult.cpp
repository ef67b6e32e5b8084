#include "NevdbResult.h"

#include "Fields.h"
#include "NevdbDriver.h"
#include "embedded/OraError.h"
#include "embedded/session/Session.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <ranges>

namespace nevdb {

NevdbResult::NevdbResult(const NevdbDriver *driver) : QSqlResult(driver), driver_(driver) {}

NevdbResult::~NevdbResult() = default;

bool NevdbResult::fail(const QString &text, QSqlError::ErrorType type) {
    setActive(false);
    setLastError(QSqlError(text, QString(), type));
    return false;
}

bool NevdbResult::reset(const QString &query) {
    if (!prepare(query))
        return false;
    return exec();
}

bool NevdbResult::prepare(const QString &query) {
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    statement_.reset();
    placeholders_.clear();
    rows_.clear();
    Session *session = driver_->session();
    if (!session)
        return fail(QStringLiteral("Driver not open"), QSqlError::ConnectionError);
    try {
        statement_ = session->prepare(query);
    } catch (const OraError &e) {
        setLastError(QSqlError(QStringLiteral("Unable to prepare statement"), e.message(),
                               QSqlError::StatementError, QString::number(e.code())));
        return false;
    }
    notePlaceholders();
    return true;
}

// Qt finds the positions of a named placeholder through a hash of its name at every bind,
// which costs more than the rest of binding a value; they are noted once here instead.
// Qt has read the placeholders before the statement reaches the driver; they are used only
// where Qt's reading and the engine's agree position by position, else Qt keeps binding.
void NevdbResult::notePlaceholders() {
    const QList<int> &occurrences = statement_->bindOccurrences();
    const QStringList &variables = statement_->bindNames();
    for (int i = 0; i < occurrences.size(); ++i) {
        const QString name = boundValueName(i);
        if (!name.startsWith(QLatin1Char(':')) ||
            QStringView(name).mid(1).compare(variables[occurrences[i]], Qt::CaseInsensitive) != 0) {
            placeholders_.clear();
            return;
        }
        Placeholder *known = placeholderNamed(name);
        if (!known)
            placeholders_.push_back({name, {i}});
        else
            known->positions.append(i);
    }
}

NevdbResult::Placeholder *NevdbResult::placeholderNamed(const QString &name) {
    auto known = std::find_if(placeholders_.begin(), placeholders_.end(),
                              [&](const Placeholder &p) { return p.name == name; });
    return known == placeholders_.end() ? nullptr : &*known;
}

void NevdbResult::bindValue(const QString &placeholder, const QVariant &value,
                            QSql::ParamType type) {
    // Qt's own binding also records OUT types and which binding syntax the query uses.
    if (type != QSql::In || hasOutValues() || bindingSyntax() != NamedBinding) {
        QSqlResult::bindValue(placeholder, value, type);
        return;
    }
    const Placeholder *known = placeholderNamed(placeholder);
    if (!known) {
        QSqlResult::bindValue(placeholder, value, type);
        return;
    }
    QVariantList &values = boundValues();
    for (int position : known->positions) {
        if (values.size() <= position)
            values.resize(position + 1);
        values[position] = value;
    }
}

// The values of the statement's variables: Qt keeps one value per placeholder as written,
// the engine one per variable (a name written twice is one variable).
QVariantList NevdbResult::bindValues() const {
    const QList<int> &occurrences = statement_->bindOccurrences();
    const QVariantList &bound = boundValues();
    // Every variable written once, in order: Qt's list is the engine's as it stands.
    if (bound.size() == statement_->bindNames().size() &&
        std::equal(occurrences.begin(), occurrences.end(), std::views::iota(0).begin()))
        return bound;
    QVariantList values(statement_->bindNames().size());
    for (int i = int(occurrences.size()) - 1; i >= 0; --i)
        if (i < bound.size())
            values[occurrences[i]] = bound[i];
    return values;
}

// A statement run again stays active while it runs rather than being switched off and on:
// Qt copies the statement's text each time a result becomes active, at every execution.
bool NevdbResult::exec() {
    setAt(QSql::BeforeFirstRow);
    if (!rows_.empty())
        spareRow_ = std::move(rows_.back());
    rows_.clear();
    firstCached_ = 0;
    exhausted_ = false;
    rowsAffected_ = 0;
    Session *session = driver_->session();
    if (!statement_ || !session)
        return fail(QStringLiteral("No statement prepared"), QSqlError::StatementError);
    try {
        if (statement_->bindOccurrences().size() > boundValues().size())
            raise(1008);
        if (const StatementObserver &observer = statementObserver())
            observer(driver_->logon(), lastQuery(), boundValues());
        session->execute(*statement_, bindValues());
        if (driver_->autoCommit() && session->inTransaction())
            session->commit();
    } catch (const OraError &e) {
        if (driver_->autoCommit() && session->inTransaction())
            session->rollback();
        setActive(false);
        setLastError(QSqlError(QStringLiteral("Unable to execute statement"), e.message(),
                               QSqlError::StatementError, QString::number(e.code())));
        return false;
    }
    // What a PL/SQL block assigned to its host variables goes back to the OUT placeholders.
    const QVariantList &out = statement_->outValues();
    if (!out.isEmpty()) {
        const QList<int> &occurrences = statement_->bindOccurrences();
        for (int i = 0; i < occurrences.size() && i < boundValueCount(); ++i) {
            if (!(bindValueType(i) & QSql::Out))
                continue;
            QVariant v = out.value(occurrences[i]);
            const QVariant bound = boundValue(i);
            if (bound.metaType().id() == QMetaType::QDateTime && v.typeId() == QMetaType::QString)
                v = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (v.typeId() == QMetaType::Bool)
                v = QVariant(v.toBool() ? 1 : 0);
            bindValue(i, v.isValid() ? v : QVariant(bound.metaType()), bindValueType(i));
        }
    }
    setSelect(statement_->isQuery());
    rowsAffected_ = statement_->rowsAffected();
    if (!isActive())
        setActive(true);
    return true;
}

void NevdbResult::readRow(QVariantList &row) const {
    const std::vector<ResultColumn> &columns = statement_->columns();
    row.resize(qsizetype(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        QVariant v = statement_->value(int(i));
        const QMetaType type = metaTypeOf(columns[i].type);
        if (v.isNull()) {
            row[qsizetype(i)] = QVariant(type);
            continue;
        }
        if (type.id() == QMetaType::LongLong || type.id() == QMetaType::Double) {
            if (numericalPrecisionPolicy() == QSql::HighPrecision) {
                v = v.typeId() == QMetaType::Double
                        ? QVariant(QString::number(v.toDouble(), 'g', 17))
                        : QVariant(v.toString());
            } else if (type.id() == QMetaType::LongLong && v.typeId() == QMetaType::Double) {
                v = QVariant(qlonglong(v.toDouble()));
            } else if (type.id() == QMetaType::Double &&
                       numericalPrecisionPolicy() != QSql::LowPrecisionInt64 &&
                       numericalPrecisionPolicy() != QSql::LowPrecisionInt32 &&
                       v.typeId() == QMetaType::LongLong && columns[i].type.scale != 0) {
                v = QVariant(v.toDouble());
            }
        }
        row[qsizetype(i)] = std::move(v);
    }
}

bool NevdbResult::fetchOneMore() {
    if (exhausted_ || !statement_)
        return false;
    try {
        if (!statement_->next()) {
            exhausted_ = true;
            return false;
        }
    } catch (const OraError &e) {
        exhausted_ = true;
        setLastError(QSqlError(QStringLiteral("Unable to fetch row"), e.message(),
                               QSqlError::StatementError, QString::number(e.code())));
        return false;
    }
    // A forward-only query keeps one row: the next is read into its place.
    if (isForwardOnly() && rows_.size() == 1) {
        ++firstCached_;
    } else {
        if (isForwardOnly() && !rows_.empty()) {
            firstCached_ += int(rows_.size());
            rows_.clear();
        }
        rows_.push_back(std::move(spareRow_));
    }
    readRow(rows_.back());
    return true;
}

bool NevdbResult::fetch(int index) {
    if (!isActive() || !isSelect() || index < 0)
        return false;
    if (index < firstCached_)
        return false; // a forward-only query cannot go back
    while (firstCached_ + int(rows_.size()) <= index)
        if (!fetchOneMore())
            return false;
    setAt(index);
    return true;
}

bool NevdbResult::fetchFirst() {
    return fetch(0);
}

bool NevdbResult::fetchNext() {
    return fetch(at() < 0 ? 0 : at() + 1);
}

bool NevdbResult::fetchLast() {
    if (!isActive() || !isSelect())
        return false;
    while (fetchOneMore()) {
    }
    const int last = firstCached_ + int(rows_.size()) - 1;
    if (last < 0)
        return false;
    setAt(last);
    return true;
}

QVariant NevdbResult::data(int field) {
    const int row = at() - firstCached_;
    if (row < 0 || row >= int(rows_.size()) || field < 0 || field >= rows_[size_t(row)].size())
        return QVariant();
    return rows_[size_t(row)][field];
}

bool NevdbResult::isNull(int field) {
    return data(field).isNull();
}

QSqlRecord NevdbResult::record() const {
    QSqlRecord record;
    if (!statement_ || !statement_->isQuery())
        return record;
    for (const ResultColumn &c : statement_->columns())
        record.append(fieldOf(c.type, c.name, QString()));
    return record;
}

QVariant NevdbResult::handle() const {
    return QVariant::fromValue(static_cast<void *>(statement_.get()));
}

void NevdbResult::detachFromResultSet() {
    if (statement_)
        statement_->reset();
}

} // namespace nevdb
