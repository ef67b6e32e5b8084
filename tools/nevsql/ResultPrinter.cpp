/*
 * Lays out query rows in SQL*Plus's fixed-width columns. layoutFor() picks a column's width and
 * heading from its type, and the constructor keeps those layouts with the page settings. row()
 * turns one row's text values into the lines to print, adding a blank line and the headings at the
 * start of each page. Cells are joined by one blank and trailing blanks are dropped.
 */
#include "ResultPrinter.h"

namespace nevsql {

ResultPrinter::ResultPrinter(std::vector<ColumnLayout> columns, PageSettings settings)
    : columns_(std::move(columns)), settings_(settings) {}

ColumnLayout ResultPrinter::layoutFor(const QString &name, const QString &dataType, int length,
                                      int dateWidth, const PageSettings &settings) {
    ColumnLayout c;
    c.heading = name;
    if (dataType == QLatin1String("NUMBER") || dataType == QLatin1String("FLOAT")) {
        c.number = true;
        // A number column is 10 wide, or as wide as its name when that is longer, and its heading
        // is never cut.
        c.width = std::max<int>(10, int(name.size()));
        return c;
    }
    // For example, VARCHAR2(200) with a line size of 80 is clamped to 80, a text type without a
    // length gets 30, and DATE takes the width the caller measured.
    int width = dataType == QLatin1String("DATE")                                        ? dateWidth
                : dataType == QLatin1String("CLOB") || dataType == QLatin1String("LONG") ? 80
                : length > 0                                                             ? length
                                                                                         : 30;
    // The width is at least 1 and at most the line size; a line size of 0 or less still allows a
    // width of 1.
    width = std::clamp(width, 1, std::max(1, settings.lineSize));
    c.width = width;
    // For example, "DESCRIPTION" in a 5-wide column becomes "DESCR".
    c.heading = name.left(width); // a narrow text column cuts its heading, as SQL*Plus does
    return c;
}

QString ResultPrinter::cell(const QString &value, const ColumnLayout &c) const {
    // Padding never truncates, so a value longer than the width pushes the following cells to the
    // right.
    return c.number ? value.rightJustified(c.width) : value.leftJustified(c.width);
}

QStringList ResultPrinter::row(int index, const QStringList &values) const {
    QStringList lines;
    // Each page loses three lines to the blank line, the heading and the dashes. With a page size
    // of 14 the pages start at rows 0, 11, 22 and so on. A page size of 1 to 3 puts one row on
    // each page, and 0 means no pages and no headings.
    const int perPage = settings_.pageSize > 0 ? std::max(1, settings_.pageSize - 3) : 0;
    if (settings_.pageSize > 0 && index % perPage == 0) {
        lines.append(QString()); // the page's first line is blank
        // With headings off, a new page still gets its blank line.
        if (settings_.heading) {
            QStringList headings, dashes;
            for (const ColumnLayout &c : columns_) {
                headings.append(cell(c.heading, c));
                dashes.append(QString(c.width, QLatin1Char('-')));
            }
            QString h = headings.join(QLatin1Char(' '));
            // Only the heading line is trimmed; the dashes fill every width, so they end without a
            // blank.
            while (h.endsWith(QLatin1Char(' ')))
                h.chop(1);
            lines.append(h);
            lines.append(dashes.join(QLatin1Char(' ')));
        }
    }
    QStringList cells;
    // A missing value is an empty cell, and any values beyond the known columns are ignored.
    for (size_t i = 0; i < columns_.size(); ++i)
        cells.append(cell(values.value(int(i)), columns_[i]));
    QString line = cells.join(QLatin1Char(' '));
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    lines.append(line);
    return lines;
}

} // namespace nevsql
