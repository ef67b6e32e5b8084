#include "TfrmSetup.h"

#include "TfrmTablespaces.h"
#include "TfrmWorking.h"

#include "common/Errors.h"
#include "common/HourglassCursor.h"
#include "common/LocalHost.h"
#include "common/SqlPlus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace nevral::setup {

SetupDialogs SetupDialogs::standard() {
    SetupDialogs d;
    d.error = [](QWidget *parent, const QString &m) {
        QMessageBox::critical(parent, QString(), m);
    };
    d.warning = [](QWidget *parent, const QString &m) {
        QMessageBox::warning(parent, QString(), m, QMessageBox::Ok);
    };
    d.information = [](QWidget *parent, const QString &m) {
        QMessageBox::information(parent, QString(), m, QMessageBox::Ok);
    };
    d.question = [](QWidget *parent, const QString &m) {
        return QMessageBox::question(parent, QString(), m, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    return d;
}

namespace {

// The side picture: the product's name on white.
QLabel *sidePicture(QWidget *parent) {
    QPixmap p(150, 420);
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.setPen(QColor(0, 0, 128));
    QFont f(QStringLiteral("Tahoma"), 20, QFont::Bold);
    painter.setFont(f);
    painter.translate(75, 210);
    painter.rotate(-90);
    painter.drawText(QRect(-200, -30, 400, 60), Qt::AlignCenter, QStringLiteral("NEVRAL"));
    auto *l = new QLabel(parent);
    l->setPixmap(p);
    l->setStyleSheet(QStringLiteral("background: white;"));
    return l;
}

QPixmap statusPixmap(int state) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(state > 0    ? QColor(0, 150, 0)
                     : state == 0 ? QColor(200, 0, 0)
                                  : Qt::lightGray);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 14, 14);
    painter.setPen(QPen(Qt::white, 2));
    if (state > 0) {
        painter.drawLine(4, 8, 7, 11);
        painter.drawLine(7, 11, 12, 5);
    } else if (state == 0) {
        painter.drawLine(5, 5, 11, 11);
        painter.drawLine(11, 5, 5, 11);
    }
    return p;
}

} // namespace

TfrmSetup::TfrmSetup(TdmSetup &dm, ScriptRunner runner, SetupDialogs dialogs, QString programFolder)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      dm_(dm), dialogs_(std::move(dialogs)) {
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("NEVRAL Setup"));
    setFixedSize(694, 475);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 6);
    auto *middle = new QHBoxLayout;
    middle->addWidget(sidePicture(this));
    pcSetup = new QTabWidget(this);
    pcSetup->setObjectName(QStringLiteral("pcSetup"));
    pcSetup->setTabPosition(QTabWidget::South);
    pcSetup->tabBar()->hide(); // pages change only through the buttons
    middle->addWidget(pcSetup, 1);
    outer->addLayout(middle, 1);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    auto barButton = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnExit = barButton("btnExit", QStringLiteral("&Exit"));
    btnBack = barButton("btnBack", QStringLiteral("< &Back"));
    btnNext = barButton("btnNext", QStringLiteral("&Next >"));
    btnNext->setDefault(true);
    btnOtherAction = barButton("btnOtherAction", QStringLiteral("&Other Action"));
    bar->addWidget(btnExit);
    bar->addStretch();
    bar->addWidget(btnBack);
    bar->addWidget(btnNext);
    bar->addWidget(btnOtherAction);
    outer->addLayout(bar);

    buildPages();
    wireFieldRules();
    connect(btnNext, &QPushButton::clicked, this, &TfrmSetup::btnNextClick);
    connect(btnBack, &QPushButton::clicked, this, &TfrmSetup::btnBackClick);
    connect(btnOtherAction, &QPushButton::clicked, this, &TfrmSetup::btnOtherActionClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::close);
    connect(btnCheckFirstDatabase, &QPushButton::clicked, this,
            &TfrmSetup::btnCheckFirstDatabaseClick);
    connect(btnCheckSecondDatabase, &QPushButton::clicked, this,
            &TfrmSetup::btnCheckSecondDatabaseClick);
    const struct {
        QPushButton *button;
        Step step;
        QPushButton *successor;
    } chain[] = {
        {btnCreateUsers, Step::CreateUsers, nullptr},
        {btnCreateDatabaseLinks, Step::CreateDatabaseLinks, btnTestDatabaseLinks},
        {btnTestDatabaseLinks, Step::TestDatabaseLinks, btnNext},
        {btnPrepareSYS, Step::PrepareSys, btnCreateMERIVALSchema},
        {btnCreateMERIVALSchema, Step::CreateMerivalSchema, btnCreateSANTOVELSchema},
        {btnCreateSANTOVELSchema, Step::CreateSantovelSchema, btnCreateKOLMBARSchema},
        {btnCreateKOLMBARSchema, Step::CreateKolmbarSchema, btnCreateBASTREGOSchema},
        {btnCreateBASTREGOSchema, Step::CreateBastregoSchema, btnNext},
        {btnPrepareReplicationStructure, Step::PrepareReplicationStructure,
         btnCreateReplicationStructure},
        {btnCreateReplicationStructure, Step::CreateReplicationStructure, btnNext},
        {btnApacheApply, Step::ApacheApply, btnNext},
        {btnRemoveReplication, Step::RemoveReplication, btnRemoveMerival},
        {btnRemoveMerival, Step::RemoveMerival, btnRemoveSantovel},
        {btnRemoveSantovel, Step::RemoveSantovel, btnRemoveKolmbar},
        {btnRemoveKolmbar, Step::RemoveKolmbar, btnRemoveBastrego},
        {btnRemoveBastrego, Step::RemoveBastrego, btnOtherAction},
    };
    for (const auto &c : chain)
        connect(c.button, &QPushButton::clicked, this,
                [this, b = c.button, s = c.step, n = c.successor] { runStep(b, s, n); });
    for (QRadioButton *r : std::as_const(radios_))
        connect(r, &QRadioButton::clicked, this, [this] { btnNext->setEnabled(true); });

    if (!runner)
        runner = ProcessRunner();
    steps_ =
        std::make_unique<SetupSteps>(dm_, fields_, std::move(runner), std::move(programFolder));
    steps_->setWarning([this](const QString &m) { dialogs_.warning(this, m); });
    steps_->setQuestion([this](const QString &q) { return dialogs_.question(this, q); });
    steps_->setSubmit([this](const QString &script) {
        SubmitScript(script, SubmitWait::UntilEnded,
                     [this](const QString &m) { dialogs_.information(this, m); });
    });
    frmTablespaces = new TfrmTablespaces(this, [this](bool first) {
        return first ? std::pair{edtFirstSYSPassword->text(), edtFirstService->text()}
                     : std::pair{edtSecondSYSPassword->text(), edtSecondService->text()};
    });
    frmTablespaces->hide();
}

TfrmSetup::~TfrmSetup() = default;

void TfrmSetup::setSubmit(std::function<void(const QString &)> submit) {
    steps_->setSubmit(std::move(submit));
}

int TfrmSetup::currentPage() const {
    return pcSetup->currentIndex();
}

Action TfrmSetup::chosenAction() const {
    for (int i = 0; i < radios_.size(); ++i)
        if (radios_.at(i)->isChecked())
            return Action(i + 1);
    return Action::None;
}

const SetupFields &TfrmSetup::fields() {
    SetupFields &f = fields_;
    f.action = chosenAction();
    f.first = {edtFirstService->text(), edtFirstSYSPassword->text(), edtFirstAlias->text()};
    f.second = {edtSecondService->text(), edtSecondSYSPassword->text(), edtSecondAlias->text()};
    f.firstManager = {edtFirstHostName->text(), edtFirstIP->text(), edtFirstPort->text()};
    f.secondManager = {edtSecondHostName->text(), edtSecondIP->text(), edtSecondPort->text()};
    f.merivalPassword = edtMERIVALPassword->text();
    f.santovelPassword = edtSANTOVELPassword->text();
    f.kolmbarPassword = edtKOLMBARPassword->text();
    f.bastregoPassword = edtBASTREGOPassword->text();
    f.securityReplication = cbxSecurityReplication->isChecked();
    f.apacheHostName = edtApacheHostName->text();
    f.apacheIP = edtApacheIP->text();
    f.apacheDAD = edtApacheDAD->text();
    f.apacheURL = edtApacheURL->text();
    f.apacheDescriptor = edtApacheDescriptor->text();
    f.appointTo = dbcbxSIDS->currentText();
    return f;
}

void TfrmSetup::FormCreate() {
    btnOtherActionClick();
    move(QApplication::primaryScreen()
             ? QApplication::primaryScreen()->availableGeometry().center() - rect().center()
             : pos());
}

void TfrmSetup::btnOtherActionClick() {
    btnOtherAction->setEnabled(false);
    pcSetup->setCurrentIndex(Welcome);
    pcSetupOnEnter();
}

void TfrmSetup::btnNextClick() {
    try {
        pcSetupOnExit();
    } catch (const NevralError &e) {
        dialogs_.error(this, e.message());
        return;
    }
    pcSetup->setCurrentIndex(NextPage(chosenAction(), currentPage()));
    pcSetupOnEnter();
}

void TfrmSetup::btnBackClick() {
    const int to = BackPage(chosenAction(), currentPage());
    pcSetup->setCurrentIndex(to);
    const CommonButtons b = AfterBack(to);
    btnNext->setEnabled(b.next);
    btnBack->setEnabled(b.back);
    btnOtherAction->setEnabled(b.otherAction);
}

void TfrmSetup::pcSetupOnExit() {
    const HourglassCursor busy;
    const int page = currentPage();
    if (page == MainDatabase) {
        if (const auto failure =
                dm_.openFirst(edtFirstService->text(), edtFirstSYSPassword->text()))
            RaiseError(*failure);
    } else if (page == SecondaryDatabase) {
        if (chosenAction() == Action::AddKernel &&
            dm_.QueryValue(dm_.CRSQLConnectionFirstDB(),
                           QStringLiteral("select SID from merival.SID$ where SID = '") +
                               QString(edtSecondService->text()).replace('\'', "''") +
                               QLatin1Char('\'')) == edtSecondService->text())
            RaiseError(QStringLiteral("This database already added in database group"));
        if (const auto failure =
                dm_.openSecond(edtSecondService->text(), edtSecondSYSPassword->text()))
            RaiseError(*failure);
    }
}

void TfrmSetup::pcSetupOnEnter() {
    const int page = currentPage();
    btnNext->setText(QStringLiteral("&Next >"));
    const CommonButtons b = OnEnter(page);
    btnNext->setEnabled(b.next);
    btnBack->setEnabled(b.back);
    btnOtherAction->setEnabled(b.otherAction);
    switch (page) {
    case MainDatabase:
        btnNext->setEnabled(DatabaseFieldsFilled(edtFirstSYSPassword->text(),
                                                 edtFirstService->text(), edtFirstAlias->text()));
        edtFirstSYSPassword->setFocus();
        break;
    case WhatDoYouWant:
        enterWhatDoYouWant();
        break;
    case SecondaryDatabase:
        edtSecondSYSPassword->setFocus();
        btnNext->setEnabled(DatabaseFieldsFilled(edtSecondSYSPassword->text(),
                                                 edtSecondService->text(), edtSecondAlias->text()));
        break;
    case RequirementsPage:
        enterRequirements();
        break;
    case CreateUsers:
        enterCreateUsers();
        break;
    case DatabaseLinks:
        btnCreateDatabaseLinks->setEnabled(true);
        btnTestDatabaseLinks->setEnabled(false);
        btnNext->setEnabled(false);
        break;
    case Schemas:
        btnPrepareSYS->setEnabled(true);
        for (QPushButton *c : {btnCreateMERIVALSchema, btnCreateSANTOVELSchema,
                               btnCreateKOLMBARSchema, btnCreateBASTREGOSchema})
            c->setEnabled(false);
        btnNext->setEnabled(false);
        break;
    case ReplicationStructure:
        btnPrepareReplicationStructure->setEnabled(true);
        btnCreateReplicationStructure->setEnabled(false);
        btnNext->setEnabled(false);
        break;
    case Configurations:
        enterConfigurations();
        break;
    case StartNevral:
        btnNext->setEnabled(false);
        btnOtherAction->setEnabled(true);
        break;
    case RemoveSchemas:
        btnRemoveReplication->setEnabled(true);
        for (QPushButton *r :
             {btnRemoveMerival, btnRemoveSantovel, btnRemoveKolmbar, btnRemoveBastrego})
            r->setEnabled(false);
        btnNext->setEnabled(false);
        btnOtherAction->setEnabled(false);
        break;
    default:
        break;
    }
}

void TfrmSetup::enterWhatDoYouWant() {
    btnNext->setEnabled(false);
    // Unchecked all: exclusive radio buttons cannot be unchecked one by one.
    for (QRadioButton *r : std::as_const(radios_))
        r->setAutoExclusive(false);
    for (QRadioButton *r : std::as_const(radios_))
        r->setChecked(false);
    for (QRadioButton *r : std::as_const(radios_))
        r->setAutoExclusive(true);
    try {
        const QList<bool> offered = dm_.offeredActions(edtFirstService->text());
        for (int i = 0; i < radios_.size(); ++i)
            radios_.at(i)->setEnabled(offered.at(i));
    } catch (const NevralError &e) {
        dialogs_.error(this, e.message());
    }
}

void TfrmSetup::enterRequirements() {
    QString host, ip, why;
    if (!GetLocalHostAndIP(host, ip, why)) {
        host.clear();
        ip.clear();
    }
    edtFirstIP->setText(ip);
    edtSecondIP->setText(ip);
    edtFirstHostName->setText(host);
    edtSecondHostName->setText(host);
    for (QLabel *p :
         {imgFirstTablespacesStatus, imgFirstJavaServerStatus, imgFirstParametersStatus,
          imgFirstApplicationServerStatus, imgSecondTablespacesStatus, imgSecondJavaServerStatus,
          imgSecondParametersStatus, imgSecondApplicationServerStatus})
        setStatus(p, -1);
    const bool second = chosenAction() != Action::AddKernelStandby;
    btnCheckSecondDatabase->setEnabled(second && !edtSecondIP->text().isEmpty() &&
                                       !edtSecondPort->text().isEmpty());
    for (QLineEdit *e : {edtSecondIP, edtSecondPort, edtSecondHostName})
        e->setEnabled(second);
    btnCheckFirstDatabase->setEnabled(!edtFirstIP->text().isEmpty() &&
                                      !edtFirstPort->text().isEmpty());
    FirstDatabaseReady = SecondDatabaseReady = false;
    btnNext->setEnabled(false);
}

void TfrmSetup::enterCreateUsers() {
    const QList<QLineEdit *> all{edtMERIVALPassword,  edtConfirmMERIVALPassword,
                                 edtSANTOVELPassword, edtConfirmSANTOVELPassword,
                                 edtKOLMBARPassword,  edtConfirmKOLMBARPassword,
                                 edtBASTREGOPassword, edtConfirmBASTREGOPassword};
    if (chosenAction() == Action::InstallSimpleDemo) {
        for (QLineEdit *e : all) {
            e->clear();
            e->setEnabled(true);
        }
        edtMERIVALPassword->setFocus();
    } else if (chosenAction() == Action::AddKernel) {
        const QStringList users{"MERIVAL", "SANTOVEL", "KOLMBAR", "BASTREGO"};
        for (int i = 0; i < users.size(); ++i) {
            const QString p = dm_.GetPassword(edtFirstService->text(), users.at(i));
            all.at(i * 2)->setText(p);
            all.at(i * 2 + 1)->setText(p);
        }
        for (QLineEdit *e : all)
            e->setEnabled(false);
    }
    emit edtMERIVALPassword->textChanged(edtMERIVALPassword->text()); // the password rule
    btnNext->setEnabled(false);
}

void TfrmSetup::enterConfigurations() {
    dbcbxSIDS->clear();
    try {
        dbcbxSIDS->addItems(dm_.sids());
    } catch (const NevralError &) {
        // no catalog to read: the main service below is the only choice
    }
    if (dbcbxSIDS->count() == 0)
        dbcbxSIDS->addItem(edtFirstService->text());
    dbcbxSIDS->setCurrentIndex(0);
    UpdateApplyButton();
    btnNext->setEnabled(false);
}

void TfrmSetup::wireFieldRules() {
    auto databaseRule = [this](QLineEdit *password, QLineEdit *service, QLineEdit *alias) {
        connect(service, &QLineEdit::textChanged, this,
                [alias, service] { alias->setText(AliasOf(service->text())); });
        for (QLineEdit *e : {password, service, alias})
            connect(e, &QLineEdit::textChanged, this, [this, password, service, alias] {
                btnNext->setEnabled(
                    DatabaseFieldsFilled(password->text(), service->text(), alias->text()));
            });
    };
    databaseRule(edtFirstSYSPassword, edtFirstService, edtFirstAlias);
    databaseRule(edtSecondSYSPassword, edtSecondService, edtSecondAlias);
    for (QLineEdit *e : {edtFirstIP, edtFirstPort})
        connect(e, &QLineEdit::textChanged, this, [this] {
            btnCheckFirstDatabase->setEnabled(!edtFirstIP->text().isEmpty() &&
                                              !edtFirstPort->text().isEmpty());
        });
    for (QLineEdit *e : {edtSecondIP, edtSecondPort})
        connect(e, &QLineEdit::textChanged, this, [this] {
            btnCheckSecondDatabase->setEnabled(!edtSecondIP->text().isEmpty() &&
                                               !edtSecondPort->text().isEmpty());
        });
    const QList<QLineEdit *> passwords{edtMERIVALPassword, edtSANTOVELPassword, edtKOLMBARPassword,
                                       edtBASTREGOPassword};
    const QList<QLineEdit *> confirmations{edtConfirmMERIVALPassword, edtConfirmSANTOVELPassword,
                                           edtConfirmKOLMBARPassword, edtConfirmBASTREGOPassword};
    for (QLineEdit *e : passwords + confirmations)
        connect(e, &QLineEdit::textChanged, this, [this, passwords, confirmations] {
            QStringList p, c;
            for (QLineEdit *x : passwords)
                p << x->text();
            for (QLineEdit *x : confirmations)
                c << x->text();
            btnCreateUsers->setEnabled(PasswordsAgree(p, c));
        });
    auto urlRule = [this] {
        const WebLinks l = LinksOf(edtApacheURL->text(), edtApacheDAD->text());
        lblApacheStart->setText(l.start);
        lblWAPStart->setText(l.wap);
        UpdateApplyButton();
    };
    // The URL root's rule runs also when the derived root is the text already there: a new
    // DAD name must reach the links.
    for (QLineEdit *e : {edtApacheHostName, edtApacheDAD})
        connect(e, &QLineEdit::textChanged, this, [this, urlRule] {
            const QSignalBlocker quiet(edtApacheURL);
            edtApacheURL->setText(UrlRootOf(edtApacheHostName->text()));
            urlRule();
        });
    connect(edtApacheURL, &QLineEdit::textChanged, this, urlRule);
    for (QLineEdit *e : {edtApacheIP, edtApacheDescriptor})
        connect(e, &QLineEdit::textChanged, this, &TfrmSetup::UpdateApplyButton);
}

void TfrmSetup::UpdateApplyButton() {
    btnApacheApply->setEnabled(ApplyAvailable(edtApacheHostName->text(), edtApacheDAD->text(),
                                              edtApacheURL->text(), edtApacheDescriptor->text(),
                                              edtApacheIP->text()));
}

void TfrmSetup::SetPageControlsEnabled(QWidget *container, bool enabled) {
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->setEnabled(enabled);
        SetPageControlsEnabled(child, enabled);
    }
    QCoreApplication::processEvents();
}

void TfrmSetup::LockPage() {
    SetPageControlsEnabled(pcSetup->currentWidget(), false);
    btnExit->setEnabled(false);
    QCoreApplication::processEvents();
}

void TfrmSetup::UnlockPage() {
    SetPageControlsEnabled(pcSetup->currentWidget(), true);
    btnExit->setEnabled(true);
    QCoreApplication::processEvents();
}

void TfrmSetup::ShowWorking(const QString &message) {
    working_ = new TfrmWorking(this);
    working_->setMessage(message);
    working_->show();
    working_->repaint();
}

// The frame of every step: the page locked, the working window, the chain handed on when the
// step completes, the button available again when it failed, the error in the error box.
void TfrmSetup::runStep(QPushButton *button, Step step, QPushButton *successor) {
    fields();
    const bool structure = step == Step::CreateReplicationStructure;
    const bool apply = step == Step::ApacheApply;
    const HourglassCursor busy;
    // The buttons a locked page left enabled or not, restored when it is unlocked.
    QMap<QWidget *, bool> before;
    for (QWidget *w : pcSetup->currentWidget()->findChildren<QWidget *>())
        before.insert(w, w->isEnabled());
    if (!apply) {
        button->setEnabled(false);
        before[button] = false;
        if (!structure)
            ShowWorking(WorkingMessage(step));
        LockPage();
    }
    std::optional<QString> failure;
    bool nextAvailable = true;
    try {
        nextAvailable = steps_->perform(step);
        if (successor) {
            successor->setEnabled(true);
            before[successor] = true;
        }
        if (step == Step::CreateUsers)
            btnNext->setEnabled(nextAvailable);
        if (step == Step::RemoveBastrego)
            btnNext->setEnabled(false);
    } catch (const NevralError &e) {
        failure = e.message();
    }
    if (!apply) {
        UnlockPage();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            it.key()->setEnabled(it.value());
        // A completed step is not pressed again; a failed one may be. The structure script
        // runs once per entry to its page, whatever came of it.
        const bool handedOn = successor && successor->isEnabled();
        button->setEnabled(structure ? false : step == Step::CreateUsers || !handedOn);
        delete working_;
        working_ = nullptr;
    }
    if (failure)
        dialogs_.error(this, *failure);
}

void TfrmSetup::setStatus(QLabel *picture, int state) {
    picture->setPixmap(statusPixmap(state));
    picture->setProperty("status", state > 0    ? QStringLiteral("passed")
                                   : state == 0 ? QStringLiteral("failed")
                                                : QStringLiteral("untested"));
    picture->repaint();
}

void TfrmSetup::showHelp(const QString &text) {
    mmHelp->setPlainText(text);
}

void TfrmSetup::check(bool first) {
    fields();
    QLabel *pictures[4] = {first ? imgFirstTablespacesStatus : imgSecondTablespacesStatus,
                           first ? imgFirstJavaServerStatus : imgSecondJavaServerStatus,
                           first ? imgFirstParametersStatus : imgSecondParametersStatus,
                           first ? imgFirstApplicationServerStatus
                                 : imgSecondApplicationServerStatus};
    const ManagerFields &m = first ? fields_.firstManager : fields_.secondManager;
    QStringList why;
    static const char *names[] = {"Tablespaces", "Java Server", "Parameters", "Application Server"};
    try {
        const Requirements r = dm_.checkRequirements(
            first ? dm_.CRSQLConnectionFirstDB() : dm_.CRSQLConnectionSecondDB(), m.ip, m.port,
            [&](int check, const CheckResult &result) {
                setStatus(pictures[check], result.passed ? 1 : 0);
                if (!result.passed)
                    why << QStringLiteral("   %1: %2").arg(QLatin1String(names[check]), result.why);
            });
        (first ? FirstDatabaseReady : SecondDatabaseReady) = r.allPassed();
        // What failed, and why, where the user reads the help.
        const QString sid = first ? edtFirstService->text() : edtSecondService->text();
        showHelp(why.isEmpty()
                     ? QStringLiteral("   %1 meets the requirements.").arg(sid)
                     : QStringLiteral("   %1 does not meet the requirements:\n").arg(sid) +
                           why.join(QLatin1Char('\n')));
    } catch (const NevralError &e) {
        dialogs_.error(this, e.message());
        return;
    }
    btnNext->setEnabled(chosenAction() == Action::AddKernelStandby
                            ? FirstDatabaseReady
                            : FirstDatabaseReady && SecondDatabaseReady);
}

void TfrmSetup::btnCheckFirstDatabaseClick() {
    check(true);
}

void TfrmSetup::btnCheckSecondDatabaseClick() {
    check(false);
}

void TfrmSetup::lblApacheStartClick() {
    QDesktopServices::openUrl(QUrl(lblApacheStart->text()));
}

bool TfrmSetup::eventFilter(QObject *watched, QEvent *event) {
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::Enter)
        label->setCursor(Qt::PointingHandCursor);
    else if (event->type() == QEvent::Leave)
        label->unsetCursor();
    else if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = label->objectName();
        if (label == lblApacheStart)
            lblApacheStartClick();
        else if (name == QLatin1String("cxLabel1"))
            frmTablespaces->show();
        else if (name == QLatin1String("cxLabel111"))
            showHelp(QStringLiteral("   Check the parameters in database:\n     . "
                                    "job_queue_processes > 10 \n     . job_queue_interval = 1 (if "
                                    "exists) \n     . open_links >= 20 "));
        else if (name == QLatin1String("cxLabel222"))
            showHelp(QStringLiteral("   Install the Orvante Application Server and put the IP and "
                                    "port that do you choice"));
        else if (name == QLatin1String("cxLabel4"))
            showHelp(QStringLiteral("   The database must have a Java Server instaled, because of "
                                    "internal protocol.\n   Install it from the support site of "
                                    "the database's vendor."));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSetup::closeEvent(QCloseEvent *event) {
    if (closing_ || dialogs_.question(this, QStringLiteral("Do you realy want to exit?"))) {
        closing_ = true;
        event->accept();
        return;
    }
    event->ignore();
}

void TfrmSetup::reject() {
    close(); // Esc asks as the close box does
}

} // namespace nevral::setup
