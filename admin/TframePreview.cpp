#include "TframePreview.h"

#include "PreviewSearch.h"

#include "common/Errors.h"
#include "common/SqlPlus.h"
#include "common/ui/InformationBox.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

namespace nevral {

namespace {
const char *const kFilter = "SQL Files (*.sql);;Text Files (*.txt)";

QString withSqlExtension(QString file) {
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".sql");
    return file;
}
} // namespace

TframePreview::TframePreview(QWidget *parent) : QWidget(parent) {
    auto action = [this](const char *caption, const char *hint, QStyle::StandardPixmap picture,
                         const QKeySequence &keys = {}) {
        auto *a = new QAction(style()->standardIcon(picture), QString::fromLatin1(caption), this);
        a->setToolTip(QString::fromLatin1(hint));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    FileOpenCmd = action("&Open...", "Open an existing file", QStyle::SP_DialogOpenButton,
                         QKeySequence(Qt::CTRL | Qt::Key_O));
    FileSaveAsCmd =
        action("Save &As...", "Save current file under a new name", QStyle::SP_DialogSaveButton);
    FilePrintCmd = action("&Print", "Print current file", QStyle::SP_FileDialogDetailedView,
                          QKeySequence(Qt::CTRL | Qt::Key_P));
    FindFileCmd = action("&Find", "Find in File", QStyle::SP_FileDialogContentsView,
                         QKeySequence(Qt::CTRL | Qt::Key_F));
    FileSqlplusCmd = action("Submit to Sqlplus", "Submit to Sqlplus", QStyle::SP_MediaPlay,
                            QKeySequence(Qt::Key_F9));
    FileSaveCmd = action("&Save", "Save current file", QStyle::SP_DialogSaveButton,
                         QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(FileOpenCmd, &QAction::triggered, this, &TframePreview::FileOpen);
    connect(FileSaveAsCmd, &QAction::triggered, this, &TframePreview::FileSaveAs);
    connect(FileSaveCmd, &QAction::triggered, this, &TframePreview::FileSaveAs);
    connect(FilePrintCmd, &QAction::triggered, this, &TframePreview::FilePrint);
    connect(FindFileCmd, &QAction::triggered, this, &TframePreview::FindFile);
    connect(FileSqlplusCmd, &QAction::triggered, this, &TframePreview::FileSqlplus);

    StandardToolBar = new QToolBar;
    StandardToolBar->addActions(
        {FileOpenCmd, FileSaveAsCmd, FilePrintCmd, FindFileCmd, FileSqlplusCmd});
    Editor = new QPlainTextEdit;
    Editor->setReadOnly(true);
    Editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::Monospace);
    Editor->setFont(font);
    connect(Editor, &QPlainTextEdit::cursorPositionChanged, this, &TframePreview::UpdateStatus);
    connect(Editor, &QPlainTextEdit::selectionChanged, this, &TframePreview::UpdateStatus);
    auto *status = new QStatusBar;
    statusPanel = new QLabel;
    statusPanel->setMinimumWidth(120);
    status->addWidget(statusPanel);
    auto *second = new QLabel;
    second->setMinimumWidth(60);
    second->setAlignment(Qt::AlignCenter);
    status->addWidget(second);
    auto *third = new QLabel;
    third->setMinimumWidth(50);
    status->addWidget(third);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(StandardToolBar);
    layout->addWidget(Editor);
    layout->addWidget(status);

    // The find dialog: not modal, direction "Down" at first (the search always runs forward).
    FindDialog = new QDialog(this);
    FindDialog->setWindowTitle(QStringLiteral("Find"));
    findText = new QLineEdit;
    matchCase = new QCheckBox(QStringLiteral("Match &case"));
    wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"));
    auto *up = new QRadioButton(QStringLiteral("&Up"));
    auto *down = new QRadioButton(QStringLiteral("&Down"));
    down->setChecked(true);
    auto *next = new QPushButton(QStringLiteral("&Find Next"));
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &TframePreview::FindDialogFind);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, FindDialog, &QDialog::hide);
    auto *grid = new QVBoxLayout(FindDialog);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Fi&nd what:")));
    row->addWidget(findText);
    row->addWidget(next);
    grid->addLayout(row);
    auto *options = new QHBoxLayout;
    auto *checks = new QVBoxLayout;
    checks->addWidget(wholeWord);
    checks->addWidget(matchCase);
    options->addLayout(checks);
    options->addWidget(up);
    options->addWidget(down);
    options->addWidget(cancel);
    grid->addLayout(options);

    askOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QString::fromLatin1(kFilter));
    };
    askSaveFile = [this] {
        // The question about an existing file is the frame's own.
        return withSqlExtension(QFileDialog::getSaveFileName(this, QString(), QString(),
                                                             QString::fromLatin1(kFilter), nullptr,
                                                             QFileDialog::DontConfirmOverwrite));
    };
    confirmOverwrite = [this](const QString &file) {
        return QMessageBox::question(
                   this, QStringLiteral("Confirm"), QStringLiteral("OK to overwrite %1").arg(file),
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) == QMessageBox::Yes;
    };
    submit = [](const QString &file) { SubmitScript(file, SubmitWait::NoWait, ShowInformation); };
    UpdateStatus();
}

void TframePreview::LoadFile(const QString &fileName) {
    Editor->clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        RaiseError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    QString text = QString::fromLocal8Bit(f.readAll());
    // Saved again with the line ends it came with.
    lineEnd_ = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Editor->setPlainText(text);
    SetFileName(fileName);
    if (setCaption)
        setCaption(QFileInfo(fileName).fileName());
}

void TframePreview::UpdateStatus() {
    statusPanel->setText(caretStatus(Editor->textCursor()));
}

void TframePreview::FileOpen() {
    const QString file = askOpenFile();
    if (!file.isEmpty())
        LoadFile(file);
}

void TframePreview::FileSaveAs() {
    const QString file = askSaveFile();
    if (file.isEmpty())
        return;
    if (QFileInfo::exists(file) && !confirmOverwrite(file))
        return;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        RaiseError(QStringLiteral("Cannot create file \"%1\". %2").arg(file, out.errorString()));
    // The lines as they are, with the file's own line ends: nothing added.
    QString text = Editor->toPlainText();
    text.replace(QLatin1Char('\n'), lineEnd_);
    out.write(text.toLocal8Bit());
    if (!out.commit())
        RaiseError(QStringLiteral("Cannot write file \"%1\". %2").arg(file, out.errorString()));
    SetFileName(file);
}

QString TframePreview::printDocumentName(const QString &file) {
    // The print dialog makes its output file of the document's name in a folder of its own:
    // a name without folders.
    const QString name = QFileInfo(file).fileName();
    return name.isEmpty() ? QStringLiteral("Script") : name;
}

void TframePreview::FilePrint() {
    QPrinter printer;
    printer.setDocName(printDocumentName(fileName_));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        Editor->print(&printer);
}

void TframePreview::FindFile() {
    FindDialog->show();
    FindDialog->raise();
}

void TframePreview::FindDialogFind() {
    const QTextCursor current = Editor->textCursor();
    const int from = current.hasSelection() ? current.selectionEnd() : 0;
    const int at = findForward(*Editor->document(), findText->text(), from, matchCase->isChecked(),
                               wholeWord->isChecked());
    if (at < 0)
        return; // nothing found: the selection stays, no message
    QTextCursor found(Editor->document());
    found.setPosition(at);
    found.setPosition(at + int(findText->text().size()), QTextCursor::KeepAnchor);
    Editor->setFocus();
    Editor->setTextCursor(found);
    Editor->ensureCursorVisible();
}

void TframePreview::FileSqlplus() {
    submit(fileName_);
}

} // namespace nevral
