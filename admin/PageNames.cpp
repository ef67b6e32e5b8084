#include "PageNames.h"

#include <QFileInfo>

namespace nevral {

QString groupPageName(qint64 group) {
    return QStringLiteral("Group") + QString::number(group);
}

QString flowPageName(qint64 flow) {
    return QStringLiteral("FLow") + QString::number(flow);
}

QString previewPageName(const QString &file) {
    QString name = QFileInfo(file).fileName();
    name.remove(QLatin1Char('.')).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    return QStringLiteral("Preview") + name;
}

QString runScriptPageName(int tabsBefore) {
    return QStringLiteral("RunScript") + QString::number(tabsBefore);
}

const QStringList &catalogCaptions() {
    static const QStringList captions{"Databases",           "Apaches",  "Descriptors",
                                      "Application Servers", "Services", "Users"};
    return captions;
}

int findPage(const QStringList &names, const QString &wanted) {
    return int(names.lastIndexOf(wanted));
}

} // namespace nevral
