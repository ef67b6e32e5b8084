#include "TfrmManager.h"

#include "ManagerServer.h"
#include "ManagerSettings.h"
#include "TThreadCloseConnection.h"
#include "TThreadRunProc.h"
#include "UiThread.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace nevral {

namespace {

// The tray's two pictures: the server's light, bright and dim (the animation of a request).
QIcon lightIcon(bool bright) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(bright ? QColor(40, 170, 60) : QColor(20, 90, 30));
    p.setPen(QPen(QColor(10, 40, 10), 2));
    p.drawEllipse(3, 3, 26, 26);
    return QIcon(pixmap);
}

} // namespace

TfrmManager::TfrmManager(const QString &folder, QWidget *parent)
    : QMainWindow(parent), folder_(folder), dailyLog_(folder), viewDay_(QDate::currentDate()) {
    setWindowTitle(QStringLiteral("NEVRAL Server"));
    setMinimumSize(700, 496);
    setWindowIcon(lightIcon(true));
    server_ = new ManagerServer(*this, this);
    buildWindow();
    buildTray();
    // FormCreate: the stored (or default) address and port, then the server switched on.
    const ManagerSettings settings = ManagerSettings::load(folder_);
    medtIP->setText(settings.ip);
    medtPort->setText(QString::number(settings.port));
    listen_ = settings.listen;
    server_->setLimits(settings.maxConnections, settings.idleTimeout);
    SetLogTarget(this);
    actOnOffExecute();
    tmManager = new QTimer(this);
    tmManager->setInterval(1000);
    connect(tmManager, &QTimer::timeout, this, [this] { tmManagerTimer(QDate::currentDate()); });
    tmManager->start();
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { FormDestroy(); });
}

TfrmManager::~TfrmManager() {
    FormDestroy();
    // While this window still is one: the server's connections end (they may still hand a
    // log line to it) before its widgets go.
    delete server_;
    server_ = nullptr;
}

void TfrmManager::buildWindow() {
    auto *bar = addToolBar(QStringLiteral("acttbarManager"));
    bar->setObjectName(QStringLiteral("acttbarManager"));
    bar->setMovable(false);
    actOnOff = bar->addAction(QStringLiteral("&On/Off"), this, &TfrmManager::actOnOffExecute);
    actOnOff->setCheckable(true);
    actSaveFile =
        bar->addAction(QStringLiteral("&Save File"), this, &TfrmManager::actSaveFileExecute);
    actSaveFile->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    actClearLog =
        bar->addAction(QStringLiteral("&Clear Log"), this, &TfrmManager::actClearLogExecute);
    actKillSession =
        bar->addAction(QStringLiteral("&Kill Session"), this, &TfrmManager::actKillSessionExecute);
    actKillSession->setShortcut(QKeySequence(QStringLiteral("Ctrl+Del")));
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("IP: ")));
    medtIP = new QLineEdit;
    medtIP->setObjectName(QStringLiteral("medtIP"));
    medtIP->setInputMask(QStringLiteral("999.999.999.999; "));
    medtIP->setMaxLength(15);
    medtIP->setFixedWidth(130);
    bar->addWidget(medtIP);
    bar->addWidget(new QLabel(QStringLiteral("Port: ")));
    medtPort = new QLineEdit;
    medtPort->setObjectName(QStringLiteral("medtPort"));
    medtPort->setInputMask(QStringLiteral("99999; "));
    medtPort->setFixedWidth(60);
    bar->addWidget(medtPort);

    auto *splitter = new QSplitter(Qt::Vertical);
    lstvwManager = new QTreeWidget;
    lstvwManager->setObjectName(QStringLiteral("lstvwManager"));
    lstvwManager->setHeaderLabels({QStringLiteral("Action"), QStringLiteral("Database"),
                                   QStringLiteral("Doing..."), QStringLiteral("Since")});
    lstvwManager->setRootIsDecorated(false);
    lstvwManager->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstvwManager->setSelectionMode(QAbstractItemView::SingleSelection);
    lstvwManager->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstvwManager->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    lstvwManager->setContextMenuPolicy(Qt::ActionsContextMenu); // popList
    lstvwManager->addActions({actKillSession, actOnOff, actSaveFile, actClearLog});
    connect(lstvwManager, &QTreeWidget::itemSelectionChanged, this,
            &TfrmManager::actKillSessionUpdate);
    mmLog = new QPlainTextEdit;
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setReadOnly(true);
    mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    splitter->addWidget(lstvwManager);
    splitter->addWidget(mmLog);
    setCentralWidget(splitter);
    actKillSessionUpdate();
}

void TfrmManager::buildTray() {
    tiManager = new QSystemTrayIcon(lightIcon(true), this);
    tiManager->setToolTip(QStringLiteral("Orvante NEVRAL Server"));
    popManager = new QMenu(this);
    popManager->addAction(QStringLiteral("Close Manager"), this, &QWidget::hide);
    popManager->addAction(QStringLiteral("Show Manager"), this, [this] {
        showMaximized();
        raise();
        activateWindow();
    });
    popManager->addAction(actOnOff);
    popManager->addSeparator();
    popManager->addAction(QStringLiteral("Close"), this, &TfrmManager::Close1Click);
    tiManager->setContextMenu(popManager);
    connect(tiManager, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    showMaximized();
            });
    tiManager->show();
    animation_ = new QTimer(this);
    animation_->setInterval(500);
    connect(animation_, &QTimer::timeout, this, [this] {
        animationFrame_ = 1 - animationFrame_;
        tiManager->setIcon(lightIcon(animationFrame_ == 0));
    });
}

void TfrmManager::balloon(const QString &text) {
    lastBalloon_ = text;
    tiManager->showMessage(QStringLiteral("NEVRAL Server"), text, QSystemTrayIcon::Information,
                           3000);
}

void TfrmManager::actOnOffExecute() {
    if (server_->isListening()) {
        server_->switchOff();
    } else {
        bool ok = false;
        const int port = medtPort->text().remove(QLatin1Char(' ')).toInt(&ok);
        QString error;
        if (!ok || port < 0 || port > 65535)
            error = QStringLiteral("'%1' is not a valid port number")
                        .arg(medtPort->text().remove(QLatin1Char(' ')));
        else
            server_->switchOn(quint16(port), &error, listen_);
        if (!server_->isListening() && isVisible())
            QMessageBox::critical(this, QStringLiteral("NEVRAL Server"), error);
        else if (!server_->isListening())
            insertFirstLine(error); // no window to show it on: the log keeps it
    }
    actOnOff->setChecked(server_->isListening());
    tiManager->setIcon(lightIcon(server_->isListening())); // the picture says whether it is on
    balloon(QStringLiteral("NEVRAL Server is ") +
            (server_->isListening() ? QString() : QStringLiteral("not ")) +
            QStringLiteral("Active\nIP: ") + medtIP->text().remove(QLatin1Char(' ')) +
            QStringLiteral("  Port: ") + medtPort->text());
}

QStringList TfrmManager::logLines() const {
    QStringList lines = mmLog->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TfrmManager::actSaveFileExecute() {
    const QString name = QFileDialog::getSaveFileName(
        this, QString(), folder_, QStringLiteral("Log File (*.log);;Any File (*)"));
    if (name.isEmpty())
        return;
    QString path = name;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".log");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write((logLines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit()) < 0 ||
        !file.commit())
        QMessageBox::critical(this, QStringLiteral("NEVRAL Server"),
                              QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

void TfrmManager::actClearLogExecute() {
    mmLog->clear();
}

void TfrmManager::actKillSessionUpdate() {
    actKillSession->setEnabled(!lstvwManager->selectedItems().isEmpty());
}

void TfrmManager::actKillSessionExecute() {
    const QList<QTreeWidgetItem *> selected = lstvwManager->selectedItems();
    if (selected.isEmpty())
        return;
    auto *runner =
        static_cast<TThreadRunProc *>(selected.first()->data(0, Qt::UserRole).value<void *>());
    if (!rows_.contains(runner))
        return;
    (new TThreadCloseConnection(runner->connectionSettings(), runner->sessionId()))->start();
}

void TfrmManager::tmManagerTimer(const QDate &today) {
    // A new day: the view starts again (its lines are in the day's file already).
    if (viewDay_.daysTo(today) >= 1) {
        mmLog->clear();
        viewDay_ = today;
    }
}

void TfrmManager::addSessionRow(TThreadRunProc *runner) {
    auto *item = new QTreeWidgetItem(lstvwManager);
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(runner)));
    rows_.insert(runner, item);
}

void TfrmManager::fillSessionRow(TThreadRunProc *runner, const QString &action, const QString &sid,
                                 const QString &procName, const QString &started) {
    if (QTreeWidgetItem *item = rows_.value(runner)) {
        item->setText(0, action);
        item->setText(1, sid);
        item->setText(2, procName);
        item->setText(3, started);
    }
}

void TfrmManager::clearSessionRow(TThreadRunProc *runner) {
    if (QTreeWidgetItem *item = rows_.value(runner))
        for (int c = 0; c < 4; ++c)
            item->setText(c, QString());
}

void TfrmManager::removeSessionRow(TThreadRunProc *runner) {
    delete rows_.take(runner);
    lstvwManager->viewport()->update();
    actKillSessionUpdate();
}

QIcon TfrmManager::trayPicture() const {
    return tiManager->icon();
}

void TfrmManager::startAnimation() {
    animation_->start();
}

void TfrmManager::stopAnimation() {
    animation_->stop();
    animationFrame_ = 0;
    tiManager->setIcon(lightIcon(server_->isListening()));
}

void TfrmManager::insertFirstLine(const QString &line) {
    // In the day's file first, on the caller's thread: a connection answers after its line
    // is there, and a line survives the server being killed.
    QString error;
    dailyLog_.append(QDate::currentDate(), line, &error);
    // Handed over without waiting: the line is in order behind those logged before it, and
    // a connection or runner does not stand still while the window is busy. A file that
    // cannot be written is said once, in the log itself, which an unattended server is read
    // through.
    auto insert = [this, line, error] {
        if (destroyed_)
            return;
        QTextCursor cursor(mmLog->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(line + QLatin1Char('\n'));
        if (!error.isEmpty())
            cursor.insertText(error + QLatin1Char('\n'));
    };
    if (QThread::currentThread() == thread())
        insert();
    else
        postToUiThread(this, insert);
}

void TfrmManager::closeEvent(QCloseEvent *event) {
    if (quitting_) {
        event->accept();
        return;
    }
    if (!trayAvailable()) {
        // Nothing could show a hidden window again: closing ends the program, as Close does.
        Close1Click();
        return;
    }
    event->ignore(); // the window hides; the server goes on
    hide();
}

void TfrmManager::Close1Click() {
    quitting_ = true;
    close();
    qApp->quit();
}

void TfrmManager::FormDestroy() {
    if (destroyed_)
        return;
    if (server_->isListening())
        actOnOffExecute(); // off, with its balloon
    ManagerSettings::save(folder_, medtIP->text(), medtPort->text());
    SetLogTarget(nullptr);
    destroyed_ = true;
}

} // namespace nevral
