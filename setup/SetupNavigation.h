#pragma once

// The wizard's walk without a screen: the twelve pages by index, the six actions, where Next
// and Back lead for each action, the buttons every page entry sets, which actions a main
// database offers, and the field rules that make buttons available. The window shows what
// these say; the command line walks the same pages.

#include <QString>
#include <QStringList>
#include <optional>

namespace nevral::setup {

enum Page {
    Welcome = 0,
    MainDatabase = 1,
    WhatDoYouWant = 2,
    SecondaryDatabase = 3,
    RequirementsPage = 4,
    CreateUsers = 5,
    DatabaseLinks = 6,
    Schemas = 7,
    ReplicationStructure = 8,
    Configurations = 9,
    StartNevral = 10,
    RemoveSchemas = 11,
};
constexpr int kPageCount = 12;

enum class Action {
    None,
    InstallSimpleDemo,
    RemoveSimpleDemo,
    AddKernel,
    RemoveKernel,
    AddKernelStandby,
    RemoveKernelStandby,
};
// The radio buttons' captions, in their order (InstallSimpleDemo first).
const QStringList &ActionCaptions();

// Where Next (exit and entry actions aside) and Back lead from `page` for `action`.
int NextPage(Action action, int page);
int BackPage(Action action, int page);
// Every page of the walk from the welcome page to its end (Next all the way).
QList<int> Walk(Action action);

// The buttons every entry to a page sets before the page's own entry actions.
struct CommonButtons {
    bool next, back, otherAction;
};
CommonButtons OnEnter(int page);
// Back: Next available, Back when above the first page, Other Action not.
CommonButtons AfterBack(int page);

// Which of the six actions (in caption order) a main database offers: `merivalUsers` is
// the count of users named MERIVAL there, `registered` the number of its catalog's
// databases (nothing when it cannot be read), `registersItself` whether its own SID is
// among them.
QList<bool> OfferedActions(const QString &merivalUsers, std::optional<int> registered,
                           bool registersItself);

// Field rules.
QString AliasOf(const QString &sid); // the first three characters
bool DatabaseFieldsFilled(const QString &sysPassword, const QString &sid, const QString &alias);
bool PasswordsAgree(const QStringList &passwords, const QStringList &confirmations);
struct WebLinks {
    QString urlRoot, start, wap;
};
QString UrlRootOf(const QString &hostName); // "http://" + host + "/pls"
WebLinks LinksOf(const QString &urlRoot, const QString &dad);
bool ApplyAvailable(const QString &hostName, const QString &dad, const QString &urlRoot,
                    const QString &descriptor, const QString &ip);

} // namespace nevral::setup
