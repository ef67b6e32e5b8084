#include "ScriptRunner.h"

#include "common/SqlPlus.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace nevral::setup {

namespace {

const QString kHidden = QStringLiteral("***");

// A SQL*Plus argument with a blank is given in double quotes, as SQL*Plus reads them.
QString sqlPlusWord(const QString &word) {
    return word.contains(QLatin1Char(' ')) || word.isEmpty()
               ? QLatin1Char('"') + word + QLatin1Char('"')
               : word;
}

// A shell word in single quotes, a quote inside written as '\''.
QString shellWord(QString word) {
    word.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

QString connectShown(const QString &connect) {
    const qsizetype slash = connect.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return connect;
    const qsizetype at = connect.indexOf(QLatin1Char('@'), slash);
    return connect.left(slash + 1) + kHidden + (at < 0 ? QString() : connect.mid(at));
}

} // namespace

QString ScriptRun::shown() const {
    QStringList words;
    if (commandFile) {
        words << QStringLiteral("sh") << script;
    } else {
        words << QStringLiteral("sqlplus")
              << (connect.isEmpty() ? QStringLiteral("/nolog") : connectShown(connect))
              << QLatin1Char('@') + script;
    }
    for (int i = 0; i < arguments.size(); ++i)
        words << (secretArguments.contains(i) ? kHidden : arguments.at(i));
    return words.join(QLatin1Char(' '));
}

QByteArray ScriptRun::input() const {
    QString text;
    if (commandFile) {
        QStringList quoted;
        for (const QString &a : arguments)
            quoted << shellWord(a);
        text = QStringLiteral("set -- ") + quoted.join(QLatin1Char(' ')) + QLatin1Char('\n');
        return text.toLocal8Bit(); // the file's own text follows
    }
    if (!connect.isEmpty())
        text += QStringLiteral("connect ") + connect + QLatin1Char('\n');
    QStringList words{QLatin1Char('@') + sqlPlusWord(script)};
    for (const QString &a : arguments)
        words << sqlPlusWord(a);
    text += words.join(QLatin1Char(' ')) + QLatin1Char('\n');
    text += QStringLiteral("exit\n"); // for a script that does not end SQL*Plus itself
    return text.toLocal8Bit();
}

ScriptRunner ProcessRunner(RunSink sink) {
    return [sink](const ScriptRun &run) {
        QProcess process;
        process.setWorkingDirectory(run.folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NEVRAL_SQLPLUS"), SqlPlusProgram()); // for command files
        process.setProcessEnvironment(env);
        QByteArray input = run.input();
        if (run.commandFile) {
            QFile file(QDir(run.folder).absoluteFilePath(run.script));
            if (!file.open(QIODevice::ReadOnly)) {
                if (sink)
                    sink(run.shown(), QStringLiteral("cannot read %1: %2")
                                          .arg(file.fileName(), file.errorString()));
                return;
            }
            input += file.readAll();
            process.start(QStringLiteral("sh"), {QStringLiteral("-s")});
        } else {
            process.start(SqlPlusProgram(), {QStringLiteral("-S"), QStringLiteral("/nolog")});
        }
        if (!process.waitForStarted(-1)) {
            if (sink)
                sink(run.shown(), QStringLiteral("cannot start: ") + process.errorString());
            return;
        }
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(-1);
        if (sink)
            sink(run.shown(), QString::fromLocal8Bit(process.readAll()));
    };
}

} // namespace nevral::setup
