#include "SetupNavigation.h"

#include <QList>
#include <utility>

namespace nevral::setup {

namespace {

using Moves = QList<std::pair<int, int>>; // from page, to page

Moves nextMoves(Action action) {
    switch (action) {
    case Action::RemoveSimpleDemo:
        return {{SecondaryDatabase, RemoveSchemas}};
    case Action::RemoveKernel:
    case Action::RemoveKernelStandby:
        return {{WhatDoYouWant, RemoveSchemas}};
    case Action::AddKernelStandby:
        return {
            {WhatDoYouWant, RequirementsPage}, {CreateUsers, Schemas}, {Schemas, Configurations}};
    default:
        return {};
    }
}

Moves backMoves(Action action) {
    switch (action) {
    case Action::RemoveSimpleDemo:
        return {{RemoveSchemas, SecondaryDatabase}};
    case Action::RemoveKernel:
    case Action::RemoveKernelStandby:
        return {{RemoveSchemas, WhatDoYouWant}};
    case Action::AddKernelStandby:
        return {
            {RequirementsPage, WhatDoYouWant}, {Schemas, CreateUsers}, {Configurations, Schemas}};
    default:
        return {};
    }
}

int move(const Moves &moves, int page, int otherwise) {
    for (const auto &[from, to] : moves)
        if (from == page)
            return to;
    return otherwise;
}

} // namespace

const QStringList &ActionCaptions() {
    static const QStringList captions{"Install Simple Demo in Two Databases",
                                      "Remove Simple Demo from Two Databases",
                                      "Add Replication Kernel in One Database",
                                      "Remove Replication Kernel from One Database",
                                      "Add Replication Kernel in Stand by Database",
                                      "Remove Replication Kernel from Stand by Database"};
    return captions;
}

int NextPage(Action action, int page) {
    return move(nextMoves(action), page, page + 1);
}

int BackPage(Action action, int page) {
    return move(backMoves(action), page, page - 1);
}

QList<int> Walk(Action action) {
    QList<int> pages{Welcome};
    // A walk ends where Next is no longer available (Start NEVRAL, Remove Schemas).
    while (pages.last() != StartNevral && pages.last() != RemoveSchemas)
        pages.append(NextPage(action, pages.last()));
    return pages;
}

CommonButtons OnEnter(int page) {
    return {page<RemoveSchemas, page> Welcome, page == RemoveSchemas};
}

CommonButtons AfterBack(int page) {
    return {true, page > Welcome, false};
}

QList<bool> OfferedActions(const QString &merivalUsers, std::optional<int> registered,
                           bool registersItself) {
    // Without a catalog only a first installation or a stand-by kernel make sense.
    const QList<bool> fresh{true, false, false, false, true, false};
    if (merivalUsers != QLatin1String("1") || !registered || *registered == 0)
        return fresh;
    const int n = *registered;
    if (registersItself)
        return {false, n == 2, true, n > 1, false, n == 1};
    return {false, n == 2, true, false, true, true};
}

QString AliasOf(const QString &sid) {
    return sid.left(3);
}

bool DatabaseFieldsFilled(const QString &sysPassword, const QString &sid, const QString &alias) {
    return !sysPassword.isEmpty() && !sid.isEmpty() && !alias.isEmpty();
}

bool PasswordsAgree(const QStringList &passwords, const QStringList &confirmations) {
    if (passwords.size() != confirmations.size())
        return false;
    for (qsizetype i = 0; i < passwords.size(); ++i)
        if (passwords[i].isEmpty() || confirmations[i].isEmpty() ||
            passwords[i] != confirmations[i]) // case matters
            return false;
    return true;
}

QString UrlRootOf(const QString &hostName) {
    return QStringLiteral("http://") + hostName + QStringLiteral("/pls");
}

WebLinks LinksOf(const QString &urlRoot, const QString &dad) {
    return {urlRoot, urlRoot + QLatin1Char('/') + dad + QStringLiteral("/startnevral"),
            urlRoot + QLatin1Char('/') + dad + QStringLiteral("/zelw.menu")};
}

bool ApplyAvailable(const QString &hostName, const QString &dad, const QString &urlRoot,
                    const QString &descriptor, const QString &ip) {
    return !hostName.isEmpty() && !dad.isEmpty() && !urlRoot.isEmpty() && !descriptor.isEmpty() &&
           !ip.isEmpty();
}

} // namespace nevral::setup
