#include "TSnapThread.h"

#include "SnapshotScriptWriter.h"
#include "TdmStructureSnap.h"

#include "admin/RepositoryConnection.h"

namespace nevral {

TSnapThread::TSnapThread(TdmStructureSnap &dm, QString directory, QString baseName, QObject *parent)
    : QThread(parent), dm_(dm), directory_(std::move(directory)), baseName_(std::move(baseName)),
      flows_(dm.temporaryFlows()) {}

void TSnapThread::run() {
    QString path, error;
    bool stopped = false;
    try {
        path = dm_.connection().run([&](QSqlDatabase &db) {
            RepositoryScriptSource source(db);
            SnapshotScriptWriter writer(source);
            writer.started = [this](int length) { emit runStarted(length); };
            writer.step = [this] { emit stepped(); };
            writer.cancelled = [this, &stopped] { return stopped = cancel_.load(); };
            return writer.write(flows_, directory_, baseName_);
        });
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what()); // no file was written
    }
    emit runEnded(path, stopped, error);
}

} // namespace nevral
