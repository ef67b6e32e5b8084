#pragma once

// nevralctl's commands: each is one small file that registers itself here with its words
// ("generate snapshot"), a line of usage, a paragraph of help and what it runs.

#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace nevralctl {

struct Command {
    QStringList words;
    QString usage; // the arguments after the words
    QString help;
    // The arguments after the words; returns the exit status.
    std::function<int(const QStringList &arguments, QTextStream &out, QTextStream &err)> run;
};

// Every command, in the order they registered.
QList<Command> &commands();

struct RegisterCommand {
    explicit RegisterCommand(Command command) { commands().append(std::move(command)); }
};

// "--name value" options and flags of a command line; unknown options are refused.
class Options {
public:
    // `known`: the options that take a value.
    Options(const QStringList &arguments, const QStringList &known);
    bool ok() const { return error_.isEmpty(); }
    const QString &error() const { return error_; }
    QString value(const QString &name, const QString &fallback = QString()) const;
    bool has(const QString &name) const { return values_.contains(name); }

private:
    QHash<QString, QString> values_;
    QString error_;
};

} // namespace nevralctl
