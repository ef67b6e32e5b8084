#pragma once

// The rows of a query on an embedded database session, each as its values joined by "|".

#include "embedded/session/Session.h"

#include <QStringList>

namespace nevral::test {

inline QStringList rowsOf(nevdb::Session &session, const QString &sql) {
    std::unique_ptr<nevdb::Prepared> p = session.execute(sql);
    QStringList out;
    while (p->next()) {
        QStringList values;
        for (int i = 0; i < int(p->columns().size()); ++i)
            values.append(p->value(i).toString());
        out.append(values.join('|'));
    }
    return out;
}

} // namespace nevral::test
