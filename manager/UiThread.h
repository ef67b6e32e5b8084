#pragma once

// Work handed to the user-interface thread (the application's main thread), waiting until
// it is done; run at once when already there.

#include <functional>

namespace nevral {

void runOnUiThread(const std::function<void()> &work);

} // namespace nevral
