#pragma once

// Two embedded databases, ALPHA and BRAVO, prepared as the requirement checks want them and
// with the kernel installed by setup's "Install Simple Demo in Two Databases" run without a
// window; made once per test program, then copied for each test.

#include <QMap>
#include <QString>
#include <QStringList>

namespace nevral::test {

struct Outcome {
    int code;
    QString out;
};

// Runs a program with NEVRAL_DATA set to `data`.
Outcome runWithData(const QString &data, const QString &program, const QStringList &args);

// Creates ALPHA and BRAVO in `folder` with the six tablespaces the requirement checks want
// (no kernel yet).
void createTwoDatabases(const QString &folder);

// Runs `setup` without a window (the arguments after the program's name), with the demo's
// passwords in the environment: SYS change_on_install, each schema its name in lower case;
// `environment` adds to it or changes it (NEVRAL_SANTOVEL_PASSWORD, ...).
Outcome runSetup(const QString &data, const QStringList &args,
                 const QMap<QString, QString> &environment = {});

// Installs the kernel into ALPHA and BRAVO of `data` as the demo does, with the manager
// server of both at 127.0.0.1:`managerPort` (9: none answers, the jobs apply by themselves).
Outcome installDemo(const QString &data, int managerPort = 9);

// The folder of the installed databases (made on first use).
QString installedKernel();

// Copies the installed databases into `folder`.
void copyInstalledKernel(const QString &folder);

} // namespace nevral::test
