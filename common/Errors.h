#pragma once

#include <QString>
#include <stdexcept>

namespace nevral {

// The error every NEVRAL routine raises. It carries the text the user sees; the program's
// error display (or the caller's handler) shows message().
class NevralError : public std::runtime_error {
public:
    explicit NevralError(const QString &message);
    const QString &message() const { return message_; }

private:
    QString message_;
};

[[noreturn]] void RaiseError(const QString &message);

} // namespace nevral
