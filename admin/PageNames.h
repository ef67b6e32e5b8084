#pragma once

// How the main window names its tabs and finds them again.

#include <QString>
#include <QStringList>

namespace nevral {

QString groupPageName(qint64 group);          // "Group" + number
QString flowPageName(qint64 flow);            // "FLow" + number (both flow pages)
QString previewPageName(const QString &file); // "Preview" + file name without folder, ".", "(", ")"
QString runScriptPageName(int tabsBefore);    // "RunScript" + number of tabs open before it
// The captions of the catalog entries, indexes 0 to 5.
const QStringList &catalogCaptions();
// The index of the tab whose name equals `wanted` exactly; the last one when several do;
// -1 when none.
int findPage(const QStringList &names, const QString &wanted);

} // namespace nevral
