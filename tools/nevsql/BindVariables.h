#pragma once

// SQL*Plus bind variables: VARIABLE declares one (NUMBER, CHAR, VARCHAR2, NCHAR, NVARCHAR2,
// CLOB, NCLOB, BINARY_FLOAT, BINARY_DOUBLE), statements read and PL/SQL blocks set them as
// :name, PRINT shows them.

#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

namespace nevsql {

struct BindVariable {
    QString type;  // as SQL*Plus lists it: NUMBER, VARCHAR2(30), CHAR(1) ...
    int width = 0; // of its text types (in characters)
    bool number = false;
    QVariant value; // null until a statement sets it
};

class BindVariables {
public:
    // "name type": declared (again: its value goes); the usage text when the type is none
    // SQL*Plus knows, empty when done.
    QString declare(const QString &name, const QString &type);
    const BindVariable *find(const QString &name) const;
    // The value a statement gave, kept as the variable's type keeps it.
    void set(const QString &name, const QVariant &value);
    const QMap<QString, BindVariable> &all() const { return variables_; }

    static QString usage();

private:
    QMap<QString, BindVariable> variables_; // by upper-case name
};

} // namespace nevsql
