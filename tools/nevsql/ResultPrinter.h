#pragma once

// Query results as SQL*Plus prints them: a heading per column, a line of dashes under it,
// numbers right-aligned in NUMWIDTH (10) characters, text left-aligned in the column's
// declared width (at most the line size), dates in the session's date format, the heading
// repeated on every page of PAGESIZE lines, a blank line before each page.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace nevsql {

struct ColumnLayout {
    QString heading;
    int width = 10;
    bool number = false;
};

struct PageSettings {
    int pageSize = 14; // 0: no headings, no pages
    int lineSize = 80;
    bool heading = true;
};

class ResultPrinter {
public:
    ResultPrinter(std::vector<ColumnLayout> columns, PageSettings settings);

    // The lines to print before the row with this index (a new page's blank line and
    // headings) and the row itself; values already formatted as text (NULL: empty).
    QStringList row(int index, const QStringList &values) const;

    // The width SQL*Plus gives a column of this type (declared length, NUMBER, DATE).
    static ColumnLayout layoutFor(const QString &name, const QString &dataType, int length,
                                  int dateWidth, const PageSettings &settings);

private:
    QString cell(const QString &value, const ColumnLayout &c) const;
    std::vector<ColumnLayout> columns_;
    PageSettings settings_;
};

} // namespace nevsql
