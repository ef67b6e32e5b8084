#include "LookupList.h"

#include "RepositoryConnection.h"

#include "common/Errors.h"
#include "common/SqlMessage.h"

#include <QSqlError>
#include <QSqlQuery>

namespace nevral {

void LookupList::reload(RepositoryConnection &connection) {
    rows_ = connection.run([this](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(query_))
            RaiseError(MessageOf(q.lastError()));
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < fields_.size(); ++i)
                row.append(q.value(i));
            rows.append(row);
        }
        return rows;
    });
}

QVariant LookupList::lookup(const QString &key, const QVariant &value,
                            const QString &result) const {
    const qsizetype k = fields_.indexOf(key), r = fields_.indexOf(result);
    if (k < 0 || r < 0 || value.isNull())
        return QVariant();
    for (const QVariantList &row : rows_)
        if (row[k].toString() == value.toString())
            return row[r];
    return QVariant();
}

} // namespace nevral
