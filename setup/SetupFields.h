#pragma once

// What the wizard's pages hold when a step runs: the chosen action, the two databases, the
// schema passwords, the manager servers and the web access fields. The window fills it from
// its fields before each step; the command line from its options and the environment.

#include "SetupNavigation.h"

#include <QString>

namespace nevral::setup {

// One column of the Requirements page: the manager server that serves a database.
struct ManagerFields {
    QString hostName, ip, port = QStringLiteral("3223");
};

struct DatabaseFields {
    QString service, sysPassword, alias;
};

struct SetupFields {
    Action action = Action::None;
    DatabaseFields first, second;
    ManagerFields firstManager, secondManager;
    QString merivalPassword, santovelPassword, kolmbarPassword, bastregoPassword;
    bool securityReplication = false;
    // The Configurations page.
    QString apacheHostName, apacheIP, apacheDAD = QStringLiteral("orvante"), apacheURL,
                                      apacheDescriptor = QStringLiteral("Shareware"), appointTo;
};

} // namespace nevral::setup
