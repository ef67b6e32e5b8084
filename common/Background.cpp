#include "Background.h"

namespace nevral {

TThreadBackground::TThreadBackground(BackgroundRoutine routine) : routine_(std::move(routine)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TThreadBackground::run() {
    if (!routine_)
        return;
    try {
        routine_();
    } catch (...) {
        // Nobody is there to hear of it: the worker just ends.
    }
}

TThreadBackground *RunInBackground(BackgroundRoutine routine) {
    auto *worker = new TThreadBackground(std::move(routine));
    worker->start();
    return worker;
}

} // namespace nevral
