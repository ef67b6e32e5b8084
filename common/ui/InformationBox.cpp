#include "InformationBox.h"

#include <QMessageBox>

namespace nevral {

void ShowInformation(const QString &message) {
    QMessageBox::information(nullptr, QString(), message, QMessageBox::Ok);
}

} // namespace nevral
