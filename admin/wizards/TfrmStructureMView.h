#pragma once

// The materialized-view wizard: one flow's record on six pages (source database, target
// database and table, flow parameters with the select, flow names, the summary grid, the
// script), Back, Next and Preview, and the script opened in a preview tab or handed to
// SQL*Plus. The record and its rules are TdmStructureMView's; this window shows and forwards.

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace nevral {

class TdmStructureMView;

class TfrmStructureMView : public QDialog {
    Q_OBJECT
public:
    TfrmStructureMView(TdmStructureMView &dm, QWidget *parent = nullptr);

    std::function<void(const QString &file)> openScript, submitScript;
    std::function<void(const QString &message)> showError;
    QString scriptFolder;

    void FormCreate();
    void UpdateButtons();
    void btnNextClick();
    void btnBackClick();
    void btnPreviewClick();
    void btnDumpClick();
    void btnGenerateClick();
    int record() const { return record_; }

    QTabWidget *pcStructureMView;
    QLabel *pictureStrip;
    QPushButton *btnCancel, *btnBack, *btnNext, *btnPreview;
    QListWidget *dblcbxSOURCE_SID, *dblcbxTARGET_SID;
    QComboBox *dblccbxTARGET_TABLE_OWNER, *dbcbxDATA_TABLESPACE, *dbcbxINTERVAL;
    QLineEdit *dbedtTARGET_TABLE_NAME, *dbedtFLOW_COMMIT_BLOCK, *dbedtGROUP_NAME,
        *dbedtFLOW_CATEGORY, *dbedtFLOW_NAME, *edtFileName;
    QPlainTextEdit *dbmmSOURCE_SELECT_VIEW;
    QTableWidget *cxDBVerticalGridMView;
    QPushButton *btnDump, *btnGenerate;

private:
    // A control's value goes to the record (typed: the entry rules apply).
    void edited(const QString &field, const QString &value);
    // The controls show the record again.
    void showRecord();
    void fillOwners(QComboBox *box);
    bool recordComplete() const;

    TdmStructureMView &dm_;
    int record_ = -1;
    bool showing_ = false;
};

} // namespace nevral
