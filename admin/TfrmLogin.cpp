#include "TfrmLogin.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace nevral {

TfrmLogin::TfrmLogin(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Login"));
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
    auto *user = new QLabel(QStringLiteral("SANTOVEL"));
    user->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    edtPassword = new QLineEdit;
    edtPassword->setEchoMode(QLineEdit::Password);
    edtDatabaseService = new QLineEdit;
    // What is typed becomes upper case, as connect identifiers are written.
    connect(edtDatabaseService, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int at = edtDatabaseService->cursorPosition();
        edtDatabaseService->setText(text.toUpper());
        edtDatabaseService->setCursorPosition(at);
    });
    auto *ok = new QPushButton(QStringLiteral("Ok"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *fields = new QVBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("User: ")));
    fields->addWidget(user);
    fields->addWidget(new QLabel(QStringLiteral("Password:")));
    fields->addWidget(edtPassword);
    fields->addWidget(new QLabel(QStringLiteral("Database Service:")));
    fields->addWidget(edtDatabaseService);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    fields->addLayout(buttons);
    auto *all = new QHBoxLayout(this);
    all->addWidget(picture, 0, Qt::AlignTop);
    all->addLayout(fields);
    // Keyboard order: password, Ok, Cancel, database service.
    setTabOrder(edtPassword, ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, edtDatabaseService);
    edtPassword->setFocus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TfrmReplicationType::TfrmReplicationType(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Choose Replication Type"));
    auto *box = new QGroupBox(QStringLiteral(" Replication Type "));
    auto *snapshot = new QRadioButton(QStringLiteral("Snapshot"));
    auto *mview = new QRadioButton(QStringLiteral("Materialized View"));
    snapshot->setChecked(true);
    rgrpReplicationType = new QButtonGroup(this);
    rgrpReplicationType->addButton(snapshot, 0);
    rgrpReplicationType->addButton(mview, 1);
    auto *items = new QVBoxLayout(box);
    items->addWidget(snapshot);
    items->addWidget(mview);
    auto *ok = new QPushButton(QStringLiteral("&Ok"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(box);
    all->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

int TfrmReplicationType::selectedIndex() const {
    return rgrpReplicationType->checkedId();
}

} // namespace nevral
