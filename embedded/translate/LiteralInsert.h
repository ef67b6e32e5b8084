#pragma once

// A plain INSERT ... VALUES of literals with its literals made bind values: a script of many
// such INSERTs (a bulk load) then translates one statement and runs it with new values,
// instead of parsing and translating every text anew.

#include <QString>
#include <QVariantList>
#include <optional>

namespace nevdb {

struct LiteralInsert {
    QString text;        // the statement with :1, :2 ... in place of its literals
    QVariantList values; // the literals, as the engine binds them
};

// nullopt for any other statement (binds of its own, expressions, subqueries ...).
std::optional<LiteralInsert> parameterizeInsert(const QString &text);

} // namespace nevdb
