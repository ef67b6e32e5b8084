// The wizard's twelve pages: their fields, texts and buttons.
#include "TfrmSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace nevral::setup {

namespace {

QLabel *text(const QString &t, QWidget *parent, bool bold = false) {
    auto *l = new QLabel(t, parent);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLineEdit *edit(const char *name, QWidget *parent, bool masked = false) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (masked) {
        e->setEchoMode(QLineEdit::Password);
        e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    }
    return e;
}

QPushButton *button(const char *name, const QString &caption, QWidget *parent) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// A link label: underlined blue text with the pointing hand.
QLabel *link(const char *name, const QString &caption, QWidget *parent) {
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QStringLiteral("color: #0000cc; text-decoration: underline;"));
    return l;
}

// Fields typed in upper or lower case only, as the wizard's fields are.
void forceCase(QLineEdit *e, bool upper) {
    QObject::connect(e, &QLineEdit::textEdited, e, [e, upper](const QString &t) {
        const QString cased = upper ? t.toUpper() : t.toLower();
        if (cased != t) {
            const int at = e->cursorPosition();
            e->setText(cased);
            e->setCursorPosition(at);
        }
    });
}

QLabel *picture(const char *name, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFixedSize(18, 18);
    return l;
}

// A step of a page: its title, a line of text and its button.
void stepRow(QGridLayout *grid, int row, const QString &title, const QString &line, QPushButton *b,
             QWidget *parent) {
    grid->addWidget(text(title, parent, true), row * 2, 0);
    grid->addWidget(text(line, parent), row * 2 + 1, 0);
    grid->addWidget(b, row * 2, 1, 2, 1, Qt::AlignVCenter);
}

} // namespace

QWidget *TfrmSetup::page(int index, const char *name, const QString &heading) {
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(w);
    if (!heading.isEmpty()) {
        QLabel *h = text(heading, w, true);
        QFont f = h->font();
        f.setPointSize(f.pointSize() + 4);
        h->setFont(f);
        layout->addWidget(h);
    }
    pcSetup->insertTab(index, w, QString::fromLatin1(name));
    return w;
}

void TfrmSetup::buildPages() {
    // 0: welcome.
    {
        QWidget *w = page(Welcome, "TabSheet7", QString());
        auto *l = static_cast<QVBoxLayout *>(w->layout());
        QLabel *banner = text(QStringLiteral("NEVRAL"), w, true);
        QFont f = banner->font();
        f.setPointSize(24);
        banner->setFont(f);
        l->addWidget(banner);
        l->addWidget(text(QStringLiteral("This wizard will guide you through the installation of "
                                         "NEVRAL v 3.0.0"),
                          w));
        l->addWidget(
            text(QStringLiteral("Is is recommended that you close all other applications before "
                                "starting Setup. This will make it possible to update relevant "
                                "system files without having to reboot your computer."),
                 w));
        l->addWidget(text(QStringLiteral("Click Next to continue."), w));
        l->addStretch();
    }
    // 1 and 3: the two databases.
    auto database = [&](int index, const char *name, const QString &heading, QLineEdit *&password,
                        QLineEdit *&service, QLineEdit *&alias, const char *names[3]) {
        QWidget *w = page(index, name, heading);
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("User: "), text(QStringLiteral("SYS"), w, true));
        password = edit(names[0], w, true);
        service = edit(names[1], w);
        alias = edit(names[2], w);
        alias->setMaxLength(3);
        forceCase(service, true);
        forceCase(alias, true);
        form->addRow(QStringLiteral("Password:"), password);
        form->addRow(QStringLiteral("SID:"), service);
        form->addRow(QStringLiteral("Alias:"), alias);
        static_cast<QVBoxLayout *>(w->layout())->addLayout(form);
        static_cast<QVBoxLayout *>(w->layout())->addStretch();
    };
    const char *first[3] = {"edtFirstSYSPassword", "edtFirstService", "edtFirstAlias"};
    database(MainDatabase, "TabSheet13", QStringLiteral("Main Database"), edtFirstSYSPassword,
             edtFirstService, edtFirstAlias, first);
    // 2: the six actions.
    {
        QWidget *w = page(WhatDoYouWant, "TabSheet6", QStringLiteral("What do you want?"));
        const char *names[] = {"rbtnInstallSimpleDemo", "rbtnRemoveSimpleDemo",
                               "rbtnAddKernel",         "rbtnRemoveKernel",
                               "rbtnAddKernelStandby",  "rbtnRemoveKernelStandby"};
        QRadioButton **fields[] = {&rbtnInstallSimpleDemo, &rbtnRemoveSimpleDemo,
                                   &rbtnAddKernel,         &rbtnRemoveKernel,
                                   &rbtnAddKernelStandby,  &rbtnRemoveKernelStandby};
        for (int i = 0; i < 6; ++i) {
            auto *r = new QRadioButton(ActionCaptions().at(i), w);
            r->setObjectName(QLatin1String(names[i]));
            *fields[i] = r;
            radios_ << r;
            w->layout()->addWidget(r);
        }
        static_cast<QVBoxLayout *>(w->layout())->addStretch();
    }
    const char *second[3] = {"edtSecondSYSPassword", "edtSecondService", "edtSecondAlias"};
    database(SecondaryDatabase, "TabSheet1", QStringLiteral("Secondary Database"),
             edtSecondSYSPassword, edtSecondService, edtSecondAlias, second);
    // 4: Requirements.
    {
        QWidget *w = page(RequirementsPage, "TabSheet9", QStringLiteral("Requirements"));
        auto *grid = new QGridLayout;
        btnCheckFirstDatabase =
            button("btnCheckFirstDatabase", QStringLiteral("Check Main Database"), w);
        btnCheckSecondDatabase =
            button("btnCheckSecondDatabase", QStringLiteral("Check Secondary Database"), w);
        grid->addWidget(btnCheckFirstDatabase, 0, 0, 1, 2);
        grid->addWidget(btnCheckSecondDatabase, 0, 3, 1, 2);
        const QStringList links{"Tablespaces", "Java Server", "Parameters", "Application Server"};
        const char *linkNames[] = {"cxLabel1", "cxLabel4", "cxLabel111", "cxLabel222"};
        const char *firstPictures[] = {"imgFirstTablespacesStatus", "imgFirstJavaServerStatus",
                                       "imgFirstParametersStatus",
                                       "imgFirstApplicationServerStatus"};
        const char *secondPictures[] = {"imgSecondTablespacesStatus", "imgSecondJavaServerStatus",
                                        "imgSecondParametersStatus",
                                        "imgSecondApplicationServerStatus"};
        QLabel **firstFields[] = {&imgFirstTablespacesStatus, &imgFirstJavaServerStatus,
                                  &imgFirstParametersStatus, &imgFirstApplicationServerStatus};
        QLabel **secondFields[] = {&imgSecondTablespacesStatus, &imgSecondJavaServerStatus,
                                   &imgSecondParametersStatus, &imgSecondApplicationServerStatus};
        for (int i = 0; i < 4; ++i) {
            for (int column : {0, 3}) {
                QLabel *l = link(linkNames[i], links.at(i), w);
                l->setProperty("column", column == 0 ? 1 : 2);
                l->installEventFilter(this);
                grid->addWidget(l, i + 1, column + 1);
            }
            *firstFields[i] = picture(firstPictures[i], w);
            *secondFields[i] = picture(secondPictures[i], w);
            grid->addWidget(*firstFields[i], i + 1, 0);
            grid->addWidget(*secondFields[i], i + 1, 3);
        }
        edtFirstIP = edit("edtFirstIP", w);
        edtSecondIP = edit("edtSecondIP", w);
        edtFirstPort = edit("edtFirstPort", w);
        edtSecondPort = edit("edtSecondPort", w);
        edtFirstPort->setText(QStringLiteral("3223"));
        edtSecondPort->setText(QStringLiteral("3223"));
        edtFirstHostName = edit("edtFirstHostName", w);
        edtSecondHostName = edit("edtSecondHostName", w);
        int row = 5;
        for (const auto &[caption, a, b] :
             {std::tuple{QStringLiteral("IP: "), edtFirstIP, edtSecondIP},
              std::tuple{QStringLiteral("Port: "), edtFirstPort, edtSecondPort},
              std::tuple{QStringLiteral("Host Name: "), edtFirstHostName, edtSecondHostName}}) {
            grid->addWidget(text(caption, w), row, 0);
            grid->addWidget(a, row, 1);
            grid->addWidget(text(caption, w), row, 3);
            grid->addWidget(b, row, 4);
            ++row;
        }
        auto *l = static_cast<QVBoxLayout *>(w->layout());
        l->addLayout(grid);
        l->addWidget(text(QStringLiteral("Help:"), w));
        mmHelp = new QPlainTextEdit(w);
        mmHelp->setObjectName(QStringLiteral("mmHelp"));
        mmHelp->setReadOnly(true);
        mmHelp->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        l->addWidget(mmHelp, 1);
    }
    // 5: Create Users.
    {
        QWidget *w = page(CreateUsers, "TabSheet2", QStringLiteral("Create Users"));
        auto *grid = new QGridLayout;
        const char *names[][2] = {{"edtMERIVALPassword", "edtConfirmMERIVALPassword"},
                                  {"edtSANTOVELPassword", "edtConfirmSANTOVELPassword"},
                                  {"edtKOLMBARPassword", "edtConfirmKOLMBARPassword"},
                                  {"edtBASTREGOPassword", "edtConfirmBASTREGOPassword"}};
        QLineEdit **fields[][2] = {{&edtMERIVALPassword, &edtConfirmMERIVALPassword},
                                   {&edtSANTOVELPassword, &edtConfirmSANTOVELPassword},
                                   {&edtKOLMBARPassword, &edtConfirmKOLMBARPassword},
                                   {&edtBASTREGOPassword, &edtConfirmBASTREGOPassword}};
        const QStringList users{"MERIVAL", "SANTOVEL", "KOLMBAR", "BASTREGO"};
        for (int i = 0; i < 4; ++i) {
            *fields[i][0] = edit(names[i][0], w, true);
            *fields[i][1] = edit(names[i][1], w, true);
            grid->addWidget(text(QStringLiteral("User: "), w), i, 0);
            grid->addWidget(text(users.at(i), w, true), i, 1);
            grid->addWidget(text(QStringLiteral("Password:"), w), i, 2);
            grid->addWidget(*fields[i][0], i, 3);
            grid->addWidget(text(QStringLiteral("Confirm Password:"), w), i, 4);
            grid->addWidget(*fields[i][1], i, 5);
        }
        auto *l = static_cast<QVBoxLayout *>(w->layout());
        l->addLayout(grid);
        btnCreateUsers = button("btnCreateUsers", QStringLiteral("&Create Users"), w);
        auto *row = new QHBoxLayout;
        row->addWidget(btnCreateUsers);
        row->addWidget(text(QStringLiteral("All tool users will be created."), w), 1);
        l->addLayout(row);
        l->addStretch();
    }
    // 6: Database Links.
    {
        QWidget *w = page(DatabaseLinks, "TabSheet3", QStringLiteral("Database Links"));
        auto *grid = new QGridLayout;
        btnCreateDatabaseLinks = button("btnCreateDatabaseLinks", QStringLiteral("&Create"), w);
        btnTestDatabaseLinks = button("btnTestDatabaseLinks", QStringLiteral("&Test"), w);
        stepRow(grid, 0, QStringLiteral("Create Databases Links"),
                QStringLiteral("Create databases links for two databases. It is needed because "
                               "replication use this to make the transanctions between "
                               "environment."),
                btnCreateDatabaseLinks, w);
        stepRow(grid, 1, QStringLiteral("Test Database Links"),
                QStringLiteral("Test databases links for two databases. It is needed because "
                               "the databases links are the same of SID in environment."),
                btnTestDatabaseLinks, w);
        static_cast<QVBoxLayout *>(w->layout())->addLayout(grid);
        static_cast<QVBoxLayout *>(w->layout())->addStretch();
    }
    // 7: Schemas.
    {
        QWidget *w = page(Schemas, "TabSheet4", QStringLiteral("Schemas"));
        auto *grid = new QGridLayout;
        btnPrepareSYS = button("btnPrepareSYS", QStringLiteral("Prepare"), w);
        btnCreateMERIVALSchema = button("btnCreateMERIVALSchema", QStringLiteral("Create"), w);
        btnCreateSANTOVELSchema = button("btnCreateSANTOVELSchema", QStringLiteral("Create"), w);
        btnCreateKOLMBARSchema = button("btnCreateKOLMBARSchema", QStringLiteral("Create"), w);
        btnCreateBASTREGOSchema = button("btnCreateBASTREGOSchema", QStringLiteral("Create"), w);
        stepRow(grid, 0, QStringLiteral("Prepare SYS Schema"),
                QStringLiteral("All grants needed to tool are maked for the users and some "
                               "objects are created."),
                btnPrepareSYS, w);
        stepRow(grid, 1, QStringLiteral("Create MERIVAL Schema"),
                QStringLiteral("All kernel objects of tool are created."), btnCreateMERIVALSchema,
                w);
        stepRow(grid, 2, QStringLiteral("Create SANTOVEL Schema"),
                QStringLiteral("All replication objects of tool are created."),
                btnCreateSANTOVELSchema, w);
        stepRow(grid, 3, QStringLiteral("Create KOLMBAR Schema"),
                QStringLiteral("All web objects of tool are created."), btnCreateKOLMBARSchema, w);
        stepRow(grid, 4, QStringLiteral("Create BASTREGO Schema"),
                QStringLiteral("All repository objects of tool are created."),
                btnCreateBASTREGOSchema, w);
        auto *l = static_cast<QVBoxLayout *>(w->layout());
        l->addLayout(grid);
        cbxSecurityReplication = new QCheckBox(QStringLiteral("Enable Security Replication"), w);
        cbxSecurityReplication->setObjectName(QStringLiteral("cbxSecurityReplication"));
        l->addWidget(cbxSecurityReplication);
        l->addStretch();
    }
    // 8: Replication Structure.
    {
        QWidget *w =
            page(ReplicationStructure, "TabSheet5", QStringLiteral("Replication Structure"));
        auto *grid = new QGridLayout;
        btnPrepareReplicationStructure =
            button("btnPrepareReplicationStructure", QStringLiteral("Prepare"), w);
        btnCreateReplicationStructure =
            button("btnCreateReplicationStructure", QStringLiteral("Create"), w);
        stepRow(grid, 0, QStringLiteral("Prepare Replication Structure"),
                QStringLiteral("Some tables are populated like Application Server and user "
                               "password etc."),
                btnPrepareReplicationStructure, w);
        stepRow(grid, 1, QStringLiteral("Create Replication Structure"),
                QStringLiteral("The replication structure of the kernel are created."),
                btnCreateReplicationStructure, w);
        QLabel *warning =
            text(QStringLiteral("If occur some error in script, please submit again this step."), w,
                 true);
        warning->setStyleSheet(QStringLiteral("color: maroon;"));
        grid->addWidget(warning, 4, 0);
        static_cast<QVBoxLayout *>(w->layout())->addLayout(grid);
        static_cast<QVBoxLayout *>(w->layout())->addStretch();
    }
    // 9: Configurations.
    {
        QWidget *w = page(Configurations, "TabSheet10", QStringLiteral("Configurations"));
        auto *l = static_cast<QVBoxLayout *>(w->layout());
        auto *server = new QGroupBox(QStringLiteral(" Server Informations "), w);
        auto *serverForm = new QFormLayout(server);
        serverForm->addRow(text(QStringLiteral("Put informations about the server that have a "
                                               "Apache Server instaled."),
                                server));
        edtApacheHostName = edit("edtApacheHostName", server);
        edtApacheIP = edit("edtApacheIP", server);
        forceCase(edtApacheHostName, false);
        serverForm->addRow(QStringLiteral("Host Name: "), edtApacheHostName);
        serverForm->addRow(QStringLiteral("IP: "), edtApacheIP);
        l->addWidget(server);
        auto *dad = new QGroupBox(QStringLiteral(" DAD Parameters "), w);
        auto *dadForm = new QFormLayout(dad);
        dadForm->addRow(text(QStringLiteral("Before create with your apache setup a DAD named "
                                            "orvante for user KOLMBAR.  \nAfter put these "
                                            "informations about the DAD."),
                             dad));
        edtApacheDAD = edit("edtApacheDAD", dad);
        edtApacheDAD->setText(QStringLiteral("orvante"));
        forceCase(edtApacheDAD, false);
        dbcbxSIDS = new QComboBox(dad);
        dbcbxSIDS->setObjectName(QStringLiteral("dbcbxSIDS"));
        edtApacheURL = edit("edtApacheURL", dad);
        forceCase(edtApacheURL, false);
        edtApacheDescriptor = edit("edtApacheDescriptor", dad);
        edtApacheDescriptor->setText(QStringLiteral("Shareware"));
        dadForm->addRow(QStringLiteral("DAD Name: "), edtApacheDAD);
        dadForm->addRow(QStringLiteral("Appoint to:"), dbcbxSIDS);
        dadForm->addRow(QStringLiteral("URL Root: "), edtApacheURL);
        dadForm->addRow(QStringLiteral("Descriptor Name: "), edtApacheDescriptor);
        l->addWidget(dad);
        btnApacheApply = button("btnApacheApply", QStringLiteral("&Apply"), w);
        auto *row = new QHBoxLayout;
        row->addWidget(btnApacheApply);
        row->addWidget(
            text(QStringLiteral("All information about internet access will be generated."), w), 1);
        l->addLayout(row);
        l->addStretch();
    }
    // 10: Start NEVRAL.
    {
        QWidget *w = page(StartNevral, "TabSheet11", QStringLiteral("Start NEVRAL"));
        auto *l = static_cast<QVBoxLayout *>(w->layout());
        lblInformation = text(QStringLiteral("To finished the instalation, \nyou must copy the "
                                             "diretore orvante in install paste to Apache htdocs."),
                              w, true);
        lblInformation->setObjectName(QStringLiteral("lblInformation"));
        lblInformation->setStyleSheet(QStringLiteral("color: maroon;"));
        l->addWidget(lblInformation);
        auto *form = new QFormLayout;
        lblApacheStart = link("lblApacheStart", QString(), w);
        lblApacheStart->installEventFilter(this);
        lblWAPStart = new QLabel(w);
        lblWAPStart->setObjectName(QStringLiteral("lblWAPStart"));
        form->addRow(QStringLiteral("URL: "), lblApacheStart);
        form->addRow(text(QStringLiteral("Click in link above and start the web front end of the "
                                         "tool."),
                          w));
        form->addRow(QStringLiteral("URL: "), lblWAPStart);
        form->addRow(text(QStringLiteral("Use the link above to start the wap front end of the "
                                         "tool."),
                          w));
        l->addLayout(form);
        l->addStretch();
    }
    // 11: Remove Schemas.
    {
        QWidget *w = page(RemoveSchemas, "TabSheet12", QStringLiteral("Remove Schemas"));
        auto *grid = new QGridLayout;
        btnRemoveReplication = button("btnRemoveReplication", QStringLiteral("Remove"), w);
        btnRemoveMerival = button("btnRemoveMerival", QStringLiteral("Remove"), w);
        btnRemoveSantovel = button("btnRemoveSantovel", QStringLiteral("Remove"), w);
        btnRemoveKolmbar = button("btnRemoveKolmbar", QStringLiteral("Remove"), w);
        btnRemoveBastrego = button("btnRemoveBastrego", QStringLiteral("Remove"), w);
        stepRow(grid, 0, QStringLiteral("Remove Replication"),
                QStringLiteral("Remove all replication objects."), btnRemoveReplication, w);
        stepRow(grid, 1, QStringLiteral("Remove MERIVAL Schema"),
                QStringLiteral("Remove all objects of Merival schema."), btnRemoveMerival, w);
        stepRow(grid, 2, QStringLiteral("Remove SANTOVEL Schema"),
                QStringLiteral("Remove all objects of Santovel schema."), btnRemoveSantovel, w);
        stepRow(grid, 3, QStringLiteral("Remove KOLMBAR Schema"),
                QStringLiteral("Remove all objects of Kolmbar schema."), btnRemoveKolmbar, w);
        stepRow(grid, 4, QStringLiteral("Remove BASTREGO Schema"),
                QStringLiteral("Remove all objects of Bastrego schema."), btnRemoveBastrego, w);
        static_cast<QVBoxLayout *>(w->layout())->addLayout(grid);
        static_cast<QVBoxLayout *>(w->layout())->addStretch();
    }
}

} // namespace nevral::setup
