#pragma once

// The installation and removal steps that the wizard's buttons run and that `setup --action`
// runs without a window: one copy of each. A step reads the fields as they are when it runs,
// works on the databases the action names, and raises NevralError (the database's message,
// or what failed and where) when it cannot go on. Statements whose errors the steps ignore
// by design (dropping what may not be there, rows a repeated step finds already written) are
// run through TdmSetup::ExecuteIgnoringErrors.

#include "ScriptRunner.h"
#include "SetupFields.h"
#include "TdmSetup.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>

namespace nevral::setup {

// The four schema users, in the order every step handles them.
enum class SchemaUser { Merival, Santovel, Kolmbar, Bastrego };
QString UserName(SchemaUser user); // "MERIVAL" ...

// Values bound by name to a catalog block (":MID#1" ...).
using Binds = QList<std::pair<QString, QVariant>>;

using Question = std::function<bool(const QString &question)>; // Yes or No
using Notice = std::function<void(const QString &message)>;

// Every step a page's buttons run, in the order of its page's chain.
enum class Step {
    CreateUsers,
    CreateDatabaseLinks,
    TestDatabaseLinks,
    PrepareSys,
    CreateMerivalSchema,
    CreateSantovelSchema,
    CreateKolmbarSchema,
    CreateBastregoSchema,
    PrepareReplicationStructure,
    CreateReplicationStructure,
    ApacheApply,
    RemoveReplication,
    RemoveMerival,
    RemoveSantovel,
    RemoveKolmbar,
    RemoveBastrego,
};
// What the working window says while the step runs ("Creating Users.").
QString WorkingMessage(Step step);
// The steps of a page, first to last (none for a page without steps).
QList<Step> StepsOfPage(int page);

// The default script of the tablespace window: six CREATE TABLESPACE blocks.
QStringList DefaultTablespaceScript();

// The entries of `folder` that match `mask`, with their full paths, sorted by name (the order
// a directory listing returns is not stable). A folder that cannot be entered is told to
// `warn` ("Error occurred by trying to change directory") and leaves `list` as it was.
void ListFiles(const QString &folder, const QString &mask, QStringList &list,
               const Notice &warn = {});

class SetupSteps {
public:
    // `programFolder`: where "sql" and "sources" are (ends with a separator; the program's own
    // folder by default).
    SetupSteps(TdmSetup &dm, const SetupFields &fields, ScriptRunner runner,
               QString programFolder = QString());

    // Told when a source folder cannot be listed (a warning box in the window).
    void setWarning(Notice warn) { warn_ = std::move(warn); }
    // Runs the replication structure script and waits (SubmitScript in the window).
    void setSubmit(std::function<void(const QString &script)> submit) {
        submit_ = std::move(submit);
    }
    // Answers the questions of Apply about an existing descriptor (No when unset).
    void setQuestion(Question ask) { ask_ = std::move(ask); }

    // Runs one step; false when it completed without making Next available (Create Users
    // that did not find the four users on every database).
    bool perform(Step step);

    // Create Users: whether the four users now exist on every database of the action (Next).
    bool createUsers();
    void prepareSys();
    void createSchema(SchemaUser user);
    void removeReplication();
    void removeSchema(SchemaUser user);

    void createDatabaseLinks();
    void testDatabaseLinks();
    void prepareReplicationStructure();
    // Writes sql/create_replication.sql from the templates and hands it to `submit`, which
    // runs it and waits (SubmitScript in the window). Returns the script's path.
    QString createReplicationStructure(const std::function<void(const QString &)> &submit);

    // Apply of the Configurations page; `ask` answers the questions about an existing
    // descriptor.
    void applyWebAccess(const Question &ask);

    // The databases the action's installation steps and removal steps work on, in order.
    struct Target {
        QSqlDatabase db;
        DatabaseFields fields;
    };
    QList<Target> installTargets() const;
    QList<Target> removalTargets() const;

private:
    static const QString &usersBlock();         // four USER$ rows
    QString enter(const QString &folder) const; // the folder's path; raises when missing
    void run(const QString &folder, const QString &connect, const QString &script,
             const QStringList &arguments, const QList<int> &secret = {}, bool commandFile = false);
    void loadSources(const QString &folder, const Target &target, SchemaUser user, bool sys);
    QString passwordOf(SchemaUser user) const;
    QString wordOf(SchemaUser user) const; // "merival" ...
    // A block with values bound by name; raises, or returns false when `ignoreErrors`.
    bool execute(QSqlDatabase db, const QString &text, const Binds &binds,
                 bool ignoreErrors = false);
    Binds sidRow(QSqlDatabase db, const DatabaseFields &fields, const QString &suffix);
    void linkRun(const QString &word, const QString &p1, const QString &s1, const QString &s2,
                 const QString &p2);
    // Each member of the main catalog with its stored passwords (Add kernel's links).
    struct Member {
        QString sid, merival, santovel, kolmbar;
    };
    QList<Member> members();
    void prepareInstall();
    void prepareAddKernel();
    void registerStandby();
    void registerWebServer(const Question &ask);

    TdmSetup &dm_;
    const SetupFields &f_;
    ScriptRunner runner_;
    QString program_;
    Notice warn_;
    std::function<void(const QString &)> submit_;
    Question ask_;
};

} // namespace nevral::setup
