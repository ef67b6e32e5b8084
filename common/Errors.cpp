#include "Errors.h"

namespace nevral {

NevralError::NevralError(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message) {}

void RaiseError(const QString &message) {
    throw NevralError(message);
}

} // namespace nevral
