/*
 * Replaces substitution variables in one line. `apply` scans from left to right and copies other
 * characters as they are. For each prefix, or doubled prefix, that is followed by name characters,
 * it looks the name up through `value`, which upper-cases it as `define` does. An unknown name is
 * asked for through the callback, and after the doubled prefix the answer is defined so later
 * lines reuse it.
 */
#include "Substitution.h"

namespace nevsql {

namespace {
bool nameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}
} // namespace

std::optional<QString> Substitution::value(const QString &name) const {
    auto it = values_.find(name.toUpper());
    if (it == values_.end())
        return std::nullopt;
    return *it;
}

QString Substitution::apply(const QString &line, const std::function<QString(const QString &)> &ask,
                            bool *changed) {
    if (changed)
        *changed = false;
    if (!enabled || !line.contains(prefix))
        return line;
    QString out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] != prefix) {
            out += line[i++];
            continue;
        }
        // For example, "&&x" gives start = i + 2.
        const bool keep = i + 1 < line.size() && line[i + 1] == prefix;
        qsizetype start = i + (keep ? 2 : 1);
        qsizetype end = start;
        while (end < line.size() && nameCharacter(line[end]))
            ++end;
        // A prefix followed by a space, or at the end of the line, is copied unchanged.
        if (end == start) { // a lone "&": kept as written
            out += line[i++];
            continue;
        }
        const QString name = line.mid(start, end - start);
        QString v;
        if (std::optional<QString> known = value(name)) {
            v = *known;
        } else {
            // Without a callback, an unknown name becomes empty text.
            v = ask ? ask(name) : QString();
            if (keep)
                define(name, v);
        }
        out += v;
        if (changed)
            *changed = true;
        i = end;
        // For example, "&t._old" with t = emp gives "emp_old".
        if (i < line.size() && line[i] == QLatin1Char('.'))
            ++i; // "&name." ends the name
    }
    return out;
}

} // namespace nevsql
