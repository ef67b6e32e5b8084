#pragma once

#include <QString>

namespace nevral {

// The value of `key` in a text of key=value pairs separated by "|". The first occurrence of
// key + "=" anywhere in the text counts (case-sensitive, so also the tail of a longer key or
// a piece of another value); the value runs to the next "|" or to the end. Empty when the
// key does not occur.
QString ValueOf(const QString &key, const QString &text);

} // namespace nevral
