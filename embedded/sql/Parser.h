#pragma once

#include "Ast.h"
#include "Lexer.h"

namespace nevdb {

// Parses one statement of the Oracle dialect (without its terminating ";" or "/").
// Errors are ORA- errors (ORA-00900 family) naming what was expected; constructs outside
// the dialect are refused by name.
StatementPtr parseStatement(const QString &text);

// Parses a standalone expression (column defaults, CHECK conditions).
ExprPtr parseExpression(const QString &text);

// True when the statement is PL/SQL: an anonymous block or a stored unit, which only "/"
// ends in a script and which the PL/SQL layer runs.
bool isPlSqlText(const QString &text);

} // namespace nevdb
