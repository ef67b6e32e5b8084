#pragma once

// Two embedded databases, ALPHA and BRAVO, prepared as the requirement checks want them and
// with the kernel installed by install.sh as setup installs it; made once per test program,
// then copied for each test.

#include <QString>
#include <QStringList>

namespace nevral::test {

struct Outcome {
    int code;
    QString out;
};

// Runs a program with NEVRAL_DATA set to `data` (and no manager server registered that could
// answer: the jobs apply by themselves).
Outcome runWithData(const QString &data, const QString &program, const QStringList &args);

// Creates ALPHA and BRAVO in `folder` with the six tablespaces the requirement checks want
// (no kernel yet).
void createTwoDatabases(const QString &folder);

// The folder of the installed databases (made on first use).
QString installedKernel();

// Copies the installed databases into `folder`.
void copyInstalledKernel(const QString &folder);

} // namespace nevral::test
