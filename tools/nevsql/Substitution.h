#pragma once

// SQL*Plus substitution variables: DEFINE and UNDEFINE, the script arguments &1 ... &n, and
// &name / &&name in any line (&& keeps the value it was given). A name ends at the first
// character that cannot be in it; a "." right after it ends it too and is dropped.

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace nevsql {

class Substitution {
public:
    void define(const QString &name, const QString &value) { values_[name.toUpper()] = value; }
    void undefine(const QString &name) { values_.remove(name.toUpper()); }
    std::optional<QString> value(const QString &name) const;
    const QMap<QString, QString> &all() const { return values_; }

    bool enabled = true;             // SET DEFINE ON|OFF
    QChar prefix = QLatin1Char('&'); // SET DEFINE c
    // The line with its variables replaced; `ask` gives the value of one not defined (SQL*Plus
    // asks "Enter value for name: "). `changed` tells whether anything was replaced.
    QString apply(const QString &line, const std::function<QString(const QString &)> &ask,
                  bool *changed = nullptr);

private:
    QMap<QString, QString> values_;
};

} // namespace nevsql
