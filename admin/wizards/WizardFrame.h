#pragma once

// The frame both wizards share: a strip of pictures at the left, the pages beside it (their
// tabs at the bottom, moved only by the buttons) and the bar of Cancel, Back, Next and
// Preview below.

class QDialog;
class QLabel;
class QPushButton;
class QTabWidget;

namespace nevral {

struct WizardButtons {
    QPushButton *cancel, *back, *next, *preview;
};

// Lays the dialog out around `strip` (of `stripWidth`) and `pages`; returns the buttons made.
WizardButtons layoutWizard(QDialog *dialog, QLabel *strip, int stripWidth, QTabWidget *pages);

} // namespace nevral
