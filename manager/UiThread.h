#pragma once

// Work handed to the user-interface thread (the application's main thread).

#include <functional>

class QObject;

namespace nevral {

// Waits until the work is done; runs it at once when already there.
void runOnUiThread(const std::function<void()> &work);

// Does not wait: the work runs on the user-interface thread after what was handed over
// before it, and not at all once `context` (an object of that thread) is gone.
void postToUiThread(QObject *context, std::function<void()> work);

} // namespace nevral
