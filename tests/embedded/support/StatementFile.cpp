#include "StatementFile.h"

#include <QFile>

namespace nevdb::test {

namespace {

// The file's lines with each include in its place, followed by a blank line so that a block
// ends where the included file does.
bool readLines(const QString &folder, const QString &fileName, QStringList &lines,
               QStringList &problems) {
    QFile file(folder + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        problems << QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("include "))) {
            lines.append(line);
            continue;
        }
        if (!readLines(folder, line.mid(8).trimmed(), lines, problems))
            return false;
        lines.append(QString());
    }
    return true;
}

} // namespace

StatementFile readStatementFile(const QString &folder, const QString &fileName) {
    StatementFile result;
    QStringList lines;
    if (!readLines(folder, fileName, lines, result.problems))
        return result;
    int i = 0;
    auto block = [&](bool untilSeparator) {
        QStringList text;
        while (i < lines.size() && !lines[i].trimmed().isEmpty() &&
               !(untilSeparator && lines[i] == QLatin1String("----")))
            text.append(lines[i++]);
        return text.join(QLatin1Char('\n'));
    };
    while (i < lines.size()) {
        QString line = lines[i].trimmed();
        Step step;
        step.where = fileName + QLatin1Char(':') + QString::number(i + 1);
        ++i;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype bindsAt = line.indexOf(QLatin1String(" binds "));
        if (bindsAt > 0 && !line.startsWith(QLatin1String("connect"))) {
            for (const QString &v : line.mid(bindsAt + 7).split(QLatin1Char('|')))
                step.binds.append(v == QLatin1String("NULL") ? QVariant() : QVariant(v));
            line.truncate(bindsAt);
        }
        if (line.startsWith(QLatin1String("connect "))) {
            QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (w.value(1) == QLatin1String("error")) {
                step.expectedError = w.value(2);
                w.remove(1, 2);
            }
            step.kind = Step::Kind::Connect;
            step.sid = w.value(1);
            step.user = w.value(2).section(QLatin1Char('/'), 0, 0);
            step.password = w.value(2).section(QLatin1Char('/'), 1);
            step.sysdba = w.value(3) == QLatin1String("sysdba");
        } else if (line == QLatin1String("statement ok")) {
            step.sql = block(false);
        } else if (line.startsWith(QLatin1String("statement error "))) {
            step.expectedError = line.mid(16).trimmed();
            step.sql = block(false);
        } else if (line == QLatin1String("query")) {
            step.kind = Step::Kind::Query;
            step.sql = block(true);
            if (i < lines.size() && lines[i] == QLatin1String("----")) {
                ++i;
                while (i < lines.size() && !lines[i].trimmed().isEmpty())
                    step.expectedRows.append(lines[i++]);
            }
        } else {
            result.problems << step.where + QStringLiteral(": unknown directive ") + line;
            continue;
        }
        result.steps.push_back(std::move(step));
    }
    return result;
}

} // namespace nevdb::test
