#include "TfrmTablespaces.h"

#include "setup/SetupSteps.h"

#include "common/Errors.h"
#include "common/Process.h"
#include "common/SqlPlus.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace nevral::setup {

TfrmTablespaces::TfrmTablespaces(QWidget *parent, DatabaseFields database)
    : QDialog(parent), database_(std::move(database)),
      folder_(QDir::tempPath() + QStringLiteral("/nevral-setup-XXXXXX")) {
    setObjectName(QStringLiteral("frmTablespaces"));
    setWindowTitle(QStringLiteral("Tablespaces Script"));
    setFixedSize(543, 324);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("If you want, change de datafiles values and submit to the "
                                  "databases"),
                   this));
    mmScript = new QPlainTextEdit(this);
    mmScript->setObjectName(QStringLiteral("mmScript"));
    mmScript->setFont(QFont(QStringLiteral("Courier New"), 9));
    mmScript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmScript->setPlainText(DefaultTablespaceScript().join(QLatin1Char('\n')));
    layout->addWidget(mmScript, 1);
    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b, 1);
        return b;
    };
    xpButton3 = button("xpButton3", QStringLiteral("Restore original script"));
    xpButton1 = button("xpButton1", QStringLiteral("Submit to First Database"));
    xpButton2 = button("xpButton2", QStringLiteral("Submit to Second Database"));
    layout->addLayout(buttons);
    connect(xpButton1, &QPushButton::clicked, this, &TfrmTablespaces::xpButton1Click);
    connect(xpButton2, &QPushButton::clicked, this, &TfrmTablespaces::xpButton2Click);
    connect(xpButton3, &QPushButton::clicked, this, &TfrmTablespaces::xpButton3Click);
    original_ = mmScript->toPlainText().split(QLatin1Char('\n'));
    launch_ = [this](const QString &commandLine) { RunInTerminal(commandLine, this); };
}

QString TfrmTablespaces::scriptFile() const {
    return folder_.filePath(QStringLiteral("create_tablespaces.sql"));
}

QString TfrmTablespaces::writeScript(bool first) {
    const auto [password, sid] = database_(first);
    QStringList lines = mmScript->toPlainText().split(QLatin1Char('\n'));
    if (mmScript->toPlainText().isEmpty())
        lines.clear();
    lines.prepend(QStringLiteral("conn sys/") + password + QLatin1Char('@') + sid +
                  QStringLiteral(" as sysdba;"));
    QFile file(scriptFile());
    if (!folder_.isValid() ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        RaiseError(QStringLiteral("Cannot write %1: %2").arg(scriptFile(), file.errorString()));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit());
    return SqlPlusScriptCommand(scriptFile());
}

void TfrmTablespaces::submit(bool first) {
    try {
        launch_(writeScript(first));
    } catch (const NevralError &e) {
        QMessageBox::critical(this, QString(), e.message());
    }
}

void TfrmTablespaces::xpButton1Click() {
    submit(true);
}

void TfrmTablespaces::xpButton2Click() {
    submit(false);
}

void TfrmTablespaces::xpButton3Click() {
    mmScript->clear();
    mmScript->setPlainText(original_.join(QLatin1Char('\n')));
}

namespace {

// The console of our own: the program's output, and a line to type its input.
class ConsoleWindow : public QDialog {
public:
    ConsoleWindow(const QString &commandLine, QWidget *parent) : QDialog(parent) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("frmConsole"));
        setWindowTitle(QStringLiteral("SQL*Plus"));
        resize(640, 400);
        auto *layout = new QVBoxLayout(this);
        output_ = new QPlainTextEdit(this);
        output_->setReadOnly(true);
        output_->setFont(QFont(QStringLiteral("Courier New"), 9));
        layout->addWidget(output_, 1);
        input_ = new QLineEdit(this);
        layout->addWidget(input_);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        connect(&process_, &QProcess::readyRead, this, [this] {
            output_->moveCursor(QTextCursor::End);
            output_->insertPlainText(QString::fromLocal8Bit(process_.readAll()));
        });
        connect(&process_, &QProcess::finished, this, [this] {
            input_->setEnabled(false);
            output_->appendPlainText(QStringLiteral("\n(ended)"));
        });
        connect(input_, &QLineEdit::returnPressed, this, [this] {
            output_->moveCursor(QTextCursor::End);
            output_->insertPlainText(input_->text() + QLatin1Char('\n'));
            process_.write((input_->text() + QLatin1Char('\n')).toLocal8Bit());
            input_->clear();
        });
        QStringList words = QProcess::splitCommand(commandLine);
        const QString program = words.takeFirst();
        process_.start(program, words);
    }
    ~ConsoleWindow() override {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000))
            process_.kill();
    }

private:
    QPlainTextEdit *output_;
    QLineEdit *input_;
    QProcess process_;
};

} // namespace

void RunInTerminal(const QString &commandLine, QWidget *parent) {
    struct Terminal {
        const char *program;
        QStringList before; // the words before the command
    };
    const Terminal terminals[] = {{"x-terminal-emulator", {"-e"}},
                                  {"xterm", {"-e"}},
                                  {"konsole", {"-e"}},
                                  {"gnome-terminal", {"--"}},
                                  {"xfce4-terminal", {"-x"}}};
    for (const Terminal &t : terminals) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(t.program));
        if (found.isEmpty())
            continue;
        if (QProcess::startDetached(found, t.before + QProcess::splitCommand(commandLine)))
            return;
    }
    auto *console = new ConsoleWindow(commandLine, parent);
    console->show();
}

} // namespace nevral::setup
