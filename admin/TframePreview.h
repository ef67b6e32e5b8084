#pragma once

// The script preview: a file shown read-only in a fixed-width font, with Open, Save As,
// Print, Find and Submit to Sqlplus, and the caret's line and column in the status line.

#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;

namespace nevral {

class TframePreview : public QWidget {
    Q_OBJECT
public:
    explicit TframePreview(QWidget *parent = nullptr);

    void LoadFile(const QString &fileName); // raises NevralError when it cannot be read
    void SetFileName(const QString &fileName) { fileName_ = fileName; }
    const QString &fileName() const { return fileName_; }
    void UpdateStatus();

    void FileOpen();
    void FileSaveAs();
    void FilePrint();
    void FindFile();
    void FindDialogFind(); // one press of the find dialog's Find Next
    void FileSqlplus();
    // The document name a print of the file gets (the default of a print to a file).
    static QString printDocumentName(const QString &file);

    // The questions the frame asks, replaceable (the tests answer them).
    std::function<QString()> askOpenFile, askSaveFile;
    std::function<bool(const QString &file)> confirmOverwrite;
    std::function<void(const QString &file)> submit;
    // Where the tab caption goes (the main window sets it; none outside a tab).
    std::function<void(const QString &caption)> setCaption;

    QToolBar *StandardToolBar;
    QPlainTextEdit *Editor;
    QLabel *statusPanel; // the first panel: the caret position
    QAction *FileOpenCmd, *FileSaveAsCmd, *FilePrintCmd, *FindFileCmd, *FileSqlplusCmd,
        *FileSaveCmd;
    QDialog *FindDialog;
    QLineEdit *findText;
    QCheckBox *matchCase, *wholeWord;

private:
    QString fileName_;
    QString lineEnd_ = QStringLiteral("\r\n"); // of the file shown (the programs write CR LF)
};

} // namespace nevral
