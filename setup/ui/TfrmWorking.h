#pragma once

#include <QDialog>

class QLabel;

namespace nevral::setup {

// "Working...": a small window above the wizard while a step runs, with the step's message.
// Closing it only hides it; the step that made it frees it.
class TfrmWorking : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWorking(QWidget *parent);
    void setMessage(const QString &message);
    QString message() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *lblMsg;
};

} // namespace nevral::setup
