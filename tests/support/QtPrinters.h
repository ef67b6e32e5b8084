#pragma once

// Texts print as texts when an expectation fails (lists of them too).

#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
