#pragma once

// The login dialog: the fixed user SANTOVEL, its password and the database service.

#include <QDialog>

class QButtonGroup;
class QLineEdit;

namespace nevral {

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);
    QLineEdit *edtPassword;
    QLineEdit *edtDatabaseService;
};

// The choice of the wizard that Generate opens: 0 "Snapshot", 1 "Materialized View".
class TfrmReplicationType : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReplicationType(QWidget *parent = nullptr);
    int selectedIndex() const;

private:
    QButtonGroup *rgrpReplicationType;
};

} // namespace nevral
