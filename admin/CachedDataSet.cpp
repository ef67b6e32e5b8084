#include "CachedDataSet.h"

#include <algorithm>

#include "LookupList.h"
#include "RepositoryConnection.h"

#include "common/Errors.h"
#include "common/SqlMessage.h"

#include <QScopedValueRollback>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nevral {

CachedDataSet::CachedDataSet(RepositoryConnection &connection, QString table,
                             QList<FieldDef> fields, QObject *parent)
    : QAbstractTableModel(parent), connection_(connection), table_(std::move(table)),
      fields_(std::move(fields)) {
    for (int i = 0; i < fields_.size(); ++i) {
        if (!fields_[i].hidden)
            shown_.append(i);
        if (fields_[i].isStored())
            dataFields_.append(fields_[i].name);
    }
}

bool CachedDataSet::hasField(const QString &name) const {
    return std::any_of(fields_.cbegin(), fields_.cend(),
                       [&](const FieldDef &f) { return f.name == name; });
}

int CachedDataSet::dataIndex(const QString &field) const {
    return int(dataFields_.indexOf(field));
}

void CachedDataSet::open() {
    const QList<QVariantList> read = connection_.run([this](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = q.prepare(query());
        for (int i = 0; ok && i < parameters_.size(); ++i)
            q.bindValue(i, parameters_[i]);
        if (!ok || !q.exec())
            RaiseError(MessageOf(q.lastError()));
        QList<int> columns;
        types_.clear();
        for (const QString &f : dataFields_) {
            const int c = q.record().indexOf(f);
            columns.append(c);
            types_.append(c >= 0 ? QMetaType::Type(q.record().field(c).metaType().id())
                                 : QMetaType::UnknownType);
        }
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int c : columns)
                row.append(c >= 0 ? q.value(c) : QVariant());
            rows.append(row);
        }
        return rows;
    });
    beginResetModel();
    rows_.clear();
    for (const QVariantList &values : read)
        rows_.append({values, values, State::Stored});
    open_ = true;
    endResetModel();
}

void CachedDataSet::close() {
    beginResetModel();
    rows_.clear();
    open_ = false;
    endResetModel();
}

QVariant CachedDataSet::value(int row, const QString &field) const {
    if (row < 0 || row >= rows_.size())
        return QVariant();
    for (const FieldDef &f : fields_) {
        if (f.name == field && f.isLookup())
            return f.list->lookup(f.listKey, value(row, f.keyField), f.result);
        if (f.name == field && f.calculate)
            return f.calculate(*this, row);
    }
    const int i = dataIndex(field);
    return i >= 0 ? rows_[row].values[i] : QVariant();
}

bool CachedDataSet::setValue(int row, const QString &field, const QVariant &v) {
    if (row < 0 || row >= rows_.size())
        return false;
    for (const FieldDef &f : fields_) {
        if (f.name != field || !f.isLookup())
            continue;
        // Choosing a shown value sets the key field of the matching list row.
        const QVariant key = f.list->lookup(f.result, v, f.listKey);
        return !key.isNull() && setValue(row, f.keyField, key);
    }
    const int i = dataIndex(field);
    if (i < 0)
        return false;
    Row &r = rows_[row];
    r.values[i] = v.toString().isEmpty() ? QVariant() : v; // '' is null, as in the database
    if (r.state == State::Stored)
        r.state = State::Modified;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit valueChanged(row, field);
    return true;
}

bool CachedDataSet::setTypedValue(int row, const QString &field, const QVariant &v) {
    QVariant value = v;
    for (const FieldDef &f : std::as_const(fields_)) {
        if (f.name != field)
            continue;
        const QString text = v.toString();
        if (f.noQuotes && (text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('"')))) {
            lastError_ = QStringLiteral("%1: a quote (' or \") cannot be part of this name")
                             .arg(f.caption());
            emit entryRefused(lastError_);
            return false;
        }
        if (f.upperCaseTyped && v.typeId() == QMetaType::QString)
            value = text.toUpper();
    }
    return setValue(row, field, value);
}

int CachedDataSet::appendRow() {
    const int at = int(rows_.size());
    beginInsertRows(QModelIndex(), at, at);
    QVariantList initial, empty;
    for (const QString &name : std::as_const(dataFields_)) {
        QVariant value;
        for (const FieldDef &f : std::as_const(fields_))
            if (f.name == name)
                value = f.initial;
        initial.append(value);
        empty.append(QVariant());
    }
    rows_.append({initial, empty, State::Inserted});
    endInsertRows();
    return at;
}

bool CachedDataSet::isNumeric(const QString &field) const {
    const qsizetype i = dataIndex(field);
    if (i < 0 || i >= types_.size())
        return false;
    const QMetaType::Type t = types_[i];
    return t == QMetaType::Double || t == QMetaType::Float || isInteger(field);
}

bool CachedDataSet::isInteger(const QString &field) const {
    const qsizetype i = dataIndex(field);
    if (i < 0 || i >= types_.size())
        return false;
    const QMetaType::Type t = types_[i];
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::UInt ||
           t == QMetaType::ULongLong;
}

bool CachedDataSet::isModified(int row) const {
    return row >= 0 && row < rows_.size() && rows_[row].state != State::Stored;
}

void CachedDataSet::cancel(int row) {
    if (row < 0 || row >= rows_.size())
        return;
    if (rows_[row].state == State::Inserted) {
        // The view moves its current row while the row goes, and a moved row is written
        // back: nothing may be written, nor the rows read again, in the middle of it.
        rows_[row].state = State::Stored;
        const QScopedValueRollback<bool> removing(removing_, true);
        beginRemoveRows(QModelIndex(), row, row);
        rows_.removeAt(row);
        endRemoveRows();
        return;
    }
    rows_[row].values = rows_[row].original;
    rows_[row].state = State::Stored;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int CachedDataSet::post() {
    return apply();
}

int CachedDataSet::deleteRow(int row) {
    if (row < 0 || row >= rows_.size())
        return 0;
    if (rows_[row].state == State::Inserted) {
        cancel(row);
        return 0;
    }
    rows_[row].state = State::Deleted;
    return apply();
}

int CachedDataSet::apply() {
    if (removing_)
        return 0;
    if (!connection_.isOpen()) {
        // Nothing can be written: the changes stay, and the reason is told.
        int pending = 0;
        for (const Row &r : std::as_const(rows_))
            pending += r.state != State::Stored ? 1 : 0;
        if (pending == 0)
            return 0;
        lastError_ = QStringLiteral("Cannot write %1: the repository is not connected (Open "
                                    "Connect)")
                         .arg(table_);
        emit applied(pending);
        return pending;
    }
    struct Statement {
        QString sql;
        QVariantList values;
        int row = -1;
        RowChange change; // written by the handler when there is one
    };
    QList<Statement> statements;
    for (int at = 0; at < rows_.size(); ++at) {
        const Row &r = rows_[at];
        if (writeBack_) {
            if (r.state != State::Modified)
                continue;
            Statement s;
            s.row = at;
            for (qsizetype i = 0; i < dataFields_.size(); ++i) {
                s.change.oldValues.insert(dataFields_[i], r.original[i]);
                s.change.newValues.insert(dataFields_[i], r.values[i]);
            }
            statements.append(s);
            continue;
        }
        QStringList keys;
        QVariantList keyValues;
        for (const FieldDef &f : fields_)
            if (f.key && !f.isLookup()) {
                keys.append(f.name + QStringLiteral(" = ?"));
                keyValues.append(r.original[dataIndex(f.name)]);
            }
        const QString where = QStringLiteral(" where ") + keys.join(QStringLiteral(" and "));
        if (r.state == State::Inserted) {
            QStringList marks;
            for (qsizetype i = 0; i < dataFields_.size(); ++i)
                marks.append(QStringLiteral("?"));
            statements.append({QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(table_, dataFields_.join(QStringLiteral(", ")),
                                        marks.join(QStringLiteral(", "))),
                               r.values,
                               at,
                               {}});
        } else if (r.state == State::Modified) {
            QStringList sets;
            QVariantList values;
            for (qsizetype i = 0; i < dataFields_.size(); ++i)
                if (r.values[i] != r.original[i]) {
                    sets.append(dataFields_[i] + QStringLiteral(" = ?"));
                    values.append(r.values[i]);
                }
            if (!sets.isEmpty())
                statements.append(
                    {QStringLiteral("update %1 set %2").arg(table_, sets.join(", ")) + where,
                     values + keyValues,
                     at,
                     {}});
        } else if (r.state == State::Deleted) {
            statements.append(
                {QStringLiteral("delete from %1").arg(table_) + where, keyValues, at, {}});
        }
    }
    // Every row on its own, however many are refused.
    const auto [failedRows, message] = connection_.run([&](QSqlDatabase &db) {
        QList<int> failed;
        QString last;
        for (const Statement &s : statements) {
            if (writeBack_) {
                try {
                    writeBack_(db, s.change);
                } catch (const NevralError &e) {
                    failed.append(s.row);
                    last = e.message();
                }
                continue;
            }
            QSqlQuery q(db);
            bool ok = q.prepare(s.sql);
            for (int i = 0; ok && i < s.values.size(); ++i)
                q.bindValue(i, s.values[i]);
            if (!ok || !q.exec()) {
                failed.append(s.row);
                last = MessageOf(q.lastError());
            }
        }
        return std::make_pair(failed, last);
    });
    const int refused = int(failedRows.size());
    lastError_ = message;
    if (refused > 0 && keepsRefused_) {
        // The rows written are stored now; the refused ones keep their edit.
        beginResetModel();
        for (qsizetype i = statements.size() - 1; i >= 0; --i) {
            const int at = statements[i].row;
            if (failedRows.contains(at))
                continue;
            if (rows_[at].state == State::Deleted) {
                rows_.removeAt(at);
                continue;
            }
            rows_[at].original = rows_[at].values;
            rows_[at].state = State::Stored;
        }
        endResetModel();
    } else if (refused > 0) {
        try {
            open(); // the rows as they are stored: every pending change discarded
        } catch (const NevralError &e) {
            lastError_ = e.message(); // the database is gone: the rows stay as they were
        }
    } else {
        beginResetModel();
        for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
            if (rows_[i].state == State::Deleted) {
                rows_.removeAt(i);
                continue;
            }
            rows_[i].original = rows_[i].values;
            rows_[i].state = State::Stored;
        }
        endResetModel();
    }
    emit applied(refused);
    return refused;
}

int CachedDataSet::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int CachedDataSet::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant CachedDataSet::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return value(index.row(), shownField(index.column()).name);
}

QVariant CachedDataSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= shown_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return shownField(section).caption();
}

Qt::ItemFlags CachedDataSet::flags(const QModelIndex &index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool CachedDataSet::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    return setTypedValue(index.row(), shownField(index.column()).name, value);
}

} // namespace nevral
