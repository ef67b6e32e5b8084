#pragma once

// The tablespace script window: an editable script that creates the six tablespaces the
// kernel needs, run as SYS on the main or the secondary database in a terminal that stays
// open at the SQL*Plus prompt (or, without a terminal, in a console window of our own).

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <utility>

class QPlainTextEdit;
class QPushButton;

namespace nevral::setup {

class TfrmTablespaces : public QDialog {
    Q_OBJECT
public:
    // `database(first)`: the SYS password and the SID of the main (true) or the secondary
    // database as the wizard's fields hold them when a button is pressed.
    using DatabaseFields = std::function<std::pair<QString, QString>(bool first)>;
    TfrmTablespaces(QWidget *parent, DatabaseFields database);

    QPlainTextEdit *mmScript;
    QPushButton *xpButton1, *xpButton2, *xpButton3;

    // The script file a submission writes (owner-only, in a folder of this window that goes
    // with it: the first line holds the SYS password).
    QString scriptFile() const;
    // Writes the file for the main (true) or the secondary database; raises NevralError when
    // it cannot be written. Returns the SQL*Plus command line that runs it.
    QString writeScript(bool first);

    // How the command line is run; by default in a terminal (or our own console window).
    void setLauncher(std::function<void(const QString &commandLine)> launch) {
        launch_ = std::move(launch);
    }

public slots:
    void xpButton1Click();
    void xpButton2Click();
    void xpButton3Click();

private:
    void submit(bool first);

    DatabaseFields database_;
    QStringList original_;
    QTemporaryDir folder_;
    std::function<void(const QString &)> launch_;
};

// Runs a command line in a terminal window that stays open (x-terminal-emulator, xterm,
// konsole, gnome-terminal or xfce4-terminal, the first found); without one, in a console
// window of our own that shows the output and sends typed lines to the program.
void RunInTerminal(const QString &commandLine, QWidget *parent);

} // namespace nevral::setup
