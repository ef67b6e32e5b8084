// The script preview: its search and status line as tables of cases, and the frame offscreen.
#include "admin/PreviewSearch.h"
#include "admin/TframePreview.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

namespace {

using namespace nevral;

TEST(PreviewSearch, FindsForwardWithoutWrapping) {
    const QTextDocument document("select Name from names; -- name");
    struct Case {
        const char *needle;
        int from;
        bool matchCase, wholeWord;
        int expected;
    };
    for (const Case &c : std::initializer_list<Case>{{"name", 0, false, false, 7},
                                                     {"name", 0, true, false, 17},
                                                     {"name", 0, true, true, 27},
                                                     {"Name", 8, false, true, 27},
                                                     {"name", 28, false, false, -1},
                                                     {"", 0, false, false, -1},
                                                     {"from", 0, false, true, 12}})
        EXPECT_EQ(findForward(document, c.needle, c.from, c.matchCase, c.wholeWord), c.expected)
            << c.needle << " from " << c.from;
}

// The status line of a caret at `position` of `text`.
QString caretStatus(const QString &text, int position) {
    QTextDocument document(text);
    QTextCursor caret(&document);
    caret.setPosition(position);
    return nevral::caretStatus(caret);
}

TEST(PreviewSearch, StatusLineCountsFromOne) {
    const QString text = "ab\ncdef\n\nx";
    EXPECT_EQ(caretStatus(text, 0), "Line:   1   Col:   1");
    EXPECT_EQ(caretStatus(text, 2), "Line:   1   Col:   3");
    EXPECT_EQ(caretStatus(text, 5), "Line:   2   Col:   3");
    EXPECT_EQ(caretStatus(text, 8), "Line:   3   Col:   1");
    EXPECT_EQ(caretStatus(QString(1000, '\n'), 1000), "Line: 1001   Col:   1");
}

TEST(PreviewFrame, LoadsSearchesSavesAndSubmits) {
    QTemporaryDir tmp;
    const QString script = tmp.filePath("Script(1).sql");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("prompt one\r\nselect 1 from dual;\r\nprompt one more\r\n");
    f.close();

    TframePreview frame;
    QString caption;
    frame.setCaption = [&](const QString &c) { caption = c; };
    QString submitted = "none";
    frame.submit = [&](const QString &file) { submitted = file; };
    frame.FileSqlplusCmd->trigger(); // never loaded: an empty name goes to SQL*Plus
    EXPECT_EQ(submitted, QString());
    frame.LoadFile(script);
    EXPECT_EQ(caption, "Script(1).sql");
    EXPECT_EQ(frame.fileName(), script);
    EXPECT_TRUE(frame.Editor->isReadOnly());
    EXPECT_EQ(frame.statusPanel->text(), "Line:   1   Col:   1");

    // Find Next goes on after each hit and keeps the last one when nothing follows.
    frame.findText->setText("one");
    frame.FindDialogFind();
    EXPECT_EQ(frame.Editor->textCursor().selectionStart(), 7);
    frame.FindDialogFind();
    EXPECT_EQ(frame.Editor->textCursor().selectionStart(), 38);
    EXPECT_EQ(frame.statusPanel->text(), "Line:   3   Col:   8");
    frame.FindDialogFind();
    EXPECT_EQ(frame.Editor->textCursor().selectionStart(), 38);

    // Save: Ctrl+S asks for a name too; an existing file is kept unless the answer is Yes.
    const QString copy = tmp.filePath("copy.sql");
    QFile existing(copy);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    int asked = 0;
    frame.askSaveFile = [&] {
        ++asked;
        return copy;
    };
    frame.confirmOverwrite = [](const QString &) { return false; };
    frame.FileSaveCmd->trigger();
    EXPECT_EQ(asked, 1);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    kept.close();
    EXPECT_EQ(frame.fileName(), script);
    frame.confirmOverwrite = [](const QString &) { return true; };
    frame.FileSaveAsCmd->trigger();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith("prompt one\r\nselect 1 from dual;"));
    EXPECT_EQ(frame.fileName(), copy);
    frame.FileSqlplusCmd->trigger();
    EXPECT_EQ(submitted, copy);
}

// Save As writes the lines as they were read, with the file's own line ends and nothing added.
TEST(PreviewFrame, SaveAsKeepsTheFileByteForByte) {
    QTemporaryDir tmp;
    const QByteArray contents[] = {
        "prompt one\nselect 1 from dual;\n",     // LF
        "prompt one\r\nselect 1 from dual;\r\n", // CR LF
        "prompt one\nno final line break",       // no line end at the end
        "prompt one\n\n\nafter blank lines\n",   // empty lines kept
    };
    for (const QByteArray &content : contents) {
        const QString from = tmp.filePath("from.sql"), to = tmp.filePath("to.sql");
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        TframePreview frame;
        frame.LoadFile(from);
        QFile::remove(to);
        frame.askSaveFile = [&] { return to; };
        frame.FileSaveAsCmd->trigger();
        QFile saved(to);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), content);
    }
}

TEST(PreviewFrame, APrintToAFileIsNamedAfterTheScriptWithoutItsFolder) {
    EXPECT_EQ(TframePreview::printDocumentName("/tmp/work/copy1.sql"), "copy1.sql");
    EXPECT_EQ(TframePreview::printDocumentName(QString()), "Script");
}

} // namespace
