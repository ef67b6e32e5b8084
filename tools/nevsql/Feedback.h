#pragma once

// What SQL*Plus says after a statement ran: "Table created.", "3 rows updated.", "Commit
// complete.", "PL/SQL procedure successfully completed." ...

#include <QString>

namespace nevsql {

// The message for a statement that was not a query; `rows` for DML.
QString feedbackFor(const QString &statement, int rows);

// "no rows selected", "1 row selected.", "N rows selected."
QString rowsSelected(int rows);

} // namespace nevsql
