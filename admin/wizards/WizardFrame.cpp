/*
 * Lays a wizard dialog out: the picture strip at a fixed width on the left, the pages taking all
 * spare room beside it, and the buttons right-aligned beneath; the caller wires the returned
 * buttons.
 */
#include "WizardFrame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace nevral {

WizardButtons layoutWizard(QDialog *dialog, QLabel *strip, int stripWidth, QTabWidget *pages) {
    strip->setFixedWidth(stripWidth);
    strip->setAlignment(Qt::AlignCenter);
    pages->setTabPosition(QTabWidget::South);
    pages->tabBar()->setEnabled(false); // the buttons move between pages
    const WizardButtons b{
        new QPushButton(QStringLiteral("&Cancel")), new QPushButton(QStringLiteral("< &Back")),
        new QPushButton(QStringLiteral("&Next >")), new QPushButton(QStringLiteral("&Preview"))};
    // Default button, so Enter in a page advances the wizard.
    b.next->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {b.cancel, b.back, b.next, b.preview})
        buttons->addWidget(button);
    auto *body = new QHBoxLayout;
    body->addWidget(strip);
    body->addWidget(pages, 1);
    // Installing the layout on the dialog reparents every added widget to it, so the dialog owns
    // the buttons.
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    return b;
}

} // namespace nevral
