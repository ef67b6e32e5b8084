#include "Csv.h"

#include <QFile>
#include <stdexcept>

namespace nevralctl {

namespace {
QList<QStringList> records(const QString &text, const QString &path) {
    QList<QStringList> out;
    QStringList record;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            record.append(field);
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n')) {
            if (any || !field.isEmpty())
                out.append(record << field);
            record.clear();
            field.clear();
            any = false;
        } else if (c != QLatin1Char('\r')) {
            field += c;
            any = true;
        }
    }
    if (quoted)
        throw std::runtime_error(
            QStringLiteral("%1: a quoted field is not closed").arg(path).toStdString());
    if (any || !field.isEmpty())
        out.append(record << field);
    return out;
}
} // namespace

QList<QVariantMap> readCsv(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    const QList<QStringList> all = records(QString::fromUtf8(file.readAll()), path);
    if (all.isEmpty())
        return {};
    QStringList header;
    for (const QString &h : all.first())
        header.append(h.trimmed().toUpper());
    QList<QVariantMap> rows;
    for (qsizetype r = 1; r < all.size(); ++r) {
        if (all[r].size() != header.size())
            throw std::runtime_error(QStringLiteral("%1: line %2 has %3 fields, the header %4")
                                         .arg(path)
                                         .arg(r + 1)
                                         .arg(all[r].size())
                                         .arg(header.size())
                                         .toStdString());
        QVariantMap row;
        for (qsizetype c = 0; c < header.size(); ++c)
            if (!all[r][c].isEmpty())
                row.insert(header[c], all[r][c]);
        rows.append(row);
    }
    return rows;
}

} // namespace nevralctl
