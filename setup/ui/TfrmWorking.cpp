#include "TfrmWorking.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace nevral::setup {

TfrmWorking::TfrmWorking(QWidget *parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmWorking"));
    setWindowTitle(QStringLiteral("Working..."));
    setFixedSize(325, 79);
    auto *layout = new QHBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    layout->addWidget(picture);
    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);
    layout->addWidget(lblMsg, 1);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

void TfrmWorking::setMessage(const QString &message) {
    lblMsg->setText(message);
}

QString TfrmWorking::message() const {
    return lblMsg->text();
}

void TfrmWorking::closeEvent(QCloseEvent *event) {
    event->ignore();
    hide();
}

} // namespace nevral::setup
