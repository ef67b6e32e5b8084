#pragma once

// The message boxes the windows of every program share (the logic beside them tells the user
// through a callback, so that it runs without a screen too).

#include <QString>

namespace nevral {

// An information message box with an OK button.
void ShowInformation(const QString &message);

} // namespace nevral
