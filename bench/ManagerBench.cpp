// The manager server under load: 1,000 clients connected at once, each sending 10 requests
// with a trivial statement and then VALEU. Reports requests per second, the 50th and 99th
// percentile time from a request line to its "FOI", and the process's memory before and
// after, beside the same clients against a minimal echo server in the same run.
//   build/bin/manager_bench [clients] [requests per client]
#include "manager/ManagerServer.h"
#include "manager/ManagerView.h"
#include "manager/TThreadRunProc.h"

#include "embedded/qt/NevdbDriver.h"
#include "embedded/storage/DataDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace nevral;

// The window's part, counting what it is asked.
class CountingView : public ManagerView {
public:
    void addSessionRow(TThreadRunProc *) override { ++rows; }
    void fillSessionRow(TThreadRunProc *, const QString &, const QString &, const QString &,
                        const QString &) override {}
    void clearSessionRow(TThreadRunProc *) override {}
    void removeSessionRow(TThreadRunProc *) override { --rows; }
    void startAnimation() override {}
    void stopAnimation() override {}
    int rows = 0; // on the main thread only
};

// A minimal server of the same framing: "FALA..." on arrival, every line echoed, VALEU ends.
class EchoServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        QThread *t = QThread::create([descriptor] {
            QTcpSocket s;
            s.setSocketDescriptor(descriptor);
            s.write("FALA...\r\n");
            s.waitForBytesWritten(1000);
            while (s.state() == QAbstractSocket::ConnectedState) {
                if (!s.canReadLine() && !s.waitForReadyRead(100))
                    continue;
                while (s.canReadLine()) {
                    QByteArray line = s.readLine().trimmed();
                    if (line.compare("VALEU", Qt::CaseInsensitive) == 0) {
                        s.disconnectFromHost();
                        return;
                    }
                    s.write(line + "\r\n");
                    s.waitForBytesWritten(1000);
                }
            }
        });
        QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
        t->start();
    }
};

long rssKiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Result {
    double seconds = 0;
    int requests = 0, refused = 0, answered = 0;
    std::vector<double> latenciesMs;
};

// `clients` clients at once, all on one thread of their own driven by its event loop (so
// that the clients cost one socket each and no thread): each connects and reads the
// greeting; once all are greeted, each sends `requests` lines one after the other, timing
// each from its sending to its reply, then VALEU. The main thread keeps its event loop going
// meanwhile (the manager server hands its window work to it).
class LoadClients : public QObject {
public:
    LoadClients(quint16 port, int clients, int requests, QByteArray line)
        : port_(port), clients_(clients), requests_(requests), line_(std::move(line)) {}

    void start() {
        for (int c = 0; c < clients_; ++c) {
            auto *s = new QTcpSocket(this);
            states_[s] = {};
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readable(s); });
            connect(s, &QTcpSocket::errorOccurred, this, [this, s] { failed(s); });
            s->connectToHost(QHostAddress::LocalHost, port_);
        }
        QTimer::singleShot(120000, this, [this] { finishAll(); });
    }

    Result result;
    std::atomic<bool> done{false};

private:
    struct State {
        bool greeted = false, finished = false;
        int sent = 0;
        QElapsedTimer timer;
    };

    void readable(QTcpSocket *s) {
        State &st = states_[s];
        while (s->canReadLine()) {
            const QByteArray reply = s->readLine().trimmed();
            if (!st.greeted) {
                st.greeted = reply == "FALA...";
                if (++greeted_ == clients_)
                    go();
                continue;
            }
            result.latenciesMs.push_back(double(st.timer.nsecsElapsed()) / 1e6);
            ++result.answered;
            sendNext(s, st);
        }
    }

    void go() {
        wall_.start();
        for (auto it = states_.begin(); it != states_.end(); ++it)
            sendNext(it.key(), it.value());
    }

    void sendNext(QTcpSocket *s, State &st) {
        if (st.sent == requests_) {
            s->write("VALEU\n");
            finish(s, st);
            return;
        }
        ++st.sent;
        st.timer.start();
        s->write(line_);
    }

    void failed(QTcpSocket *s) {
        State &st = states_[s];
        if (st.finished || (st.sent == requests_ && st.greeted))
            return;
        if (!st.greeted && ++greeted_ == clients_)
            go();
        ++result.refused;
        finish(s, st);
    }

    void finish(QTcpSocket *, State &st) {
        if (st.finished)
            return;
        st.finished = true;
        if (++finished_ == clients_)
            finishAll();
    }

    void finishAll() {
        if (done)
            return;
        result.seconds = wall_.isValid() ? double(wall_.nsecsElapsed()) / 1e9 : 0;
        result.requests = clients_ * requests_;
        std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
        done = true;
        thread()->quit();
    }

    quint16 port_;
    int clients_, requests_;
    QByteArray line_;
    QHash<QTcpSocket *, State> states_;
    int greeted_ = 0, finished_ = 0;
    QElapsedTimer wall_;
};

// The most descriptors and threads the process held while a load ran.
struct Peak {
    std::atomic<long> files{0}, threads{0};
    std::atomic<bool> stop{false};
};

long entries(const char *folder) {
    return long(QDir(QString::fromLatin1(folder))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .size());
}

Result load(quint16 port, int clients, int requests, const QByteArray &line, Peak *peak = nullptr) {
    std::unique_ptr<QThread> sampler;
    if (peak) {
        sampler.reset(QThread::create([peak] {
            while (!peak->stop) {
                peak->files = std::max(peak->files.load(), entries("/proc/self/fd"));
                peak->threads = std::max(peak->threads.load(), entries("/proc/self/task"));
                QThread::msleep(20);
            }
        }));
        sampler->start();
    }
    QThread thread;
    auto *load = new LoadClients(port, clients, requests, line);
    load->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, load, &LoadClients::start);
    thread.start();
    while (!load->done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    thread.wait();
    if (peak) {
        peak->stop = true;
        sampler->wait();
    }
    Result r = load->result;
    delete load;
    return r;
}

double percentile(const std::vector<double> &sorted, double p) {
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

void report(const char *name, const Result &r) {
    std::printf("%-15s %6d requests answered of %d, %d clients refused, %8.0f requests/s, "
                "p50 %7.2f ms, p99 %7.2f ms\n",
                name, r.answered, r.requests, r.refused, r.answered / r.seconds,
                percentile(r.latenciesMs, 0.50), percentile(r.latenciesMs, 0.99));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int clients = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int requests = argc > 2 ? std::atoi(argv[2]) : 10;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max; // both ends of every connection are in this process
    setrlimit(RLIMIT_NOFILE, &files);

    QTemporaryDir tmp;
    qputenv("NEVRAL_DATA", tmp.path().toUtf8());
    nevdb::DataDirectory().create("BENCH");
    nevdb::registerQtDriver();

    EchoServer echo;
    echo.setListenBacklogSize(1000);
    echo.listen(QHostAddress::LocalHost, 0);
    const Result echoed = load(echo.serverPort(), clients, requests, "hello\n");

    CountingView view;
    ManagerServer server(view);
    QString error;
    if (!server.switchOn(0, &error)) {
        std::printf("cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    const long before = rssKiB();
    Peak held;
    const Result managed = load(server.serverPort(), clients, requests,
                                "TYPE=ORACLE_PROCEDURE|ACTION=bench|SID=BENCH|USER_NAME=SYSTEM|"
                                "PASSWORD=manager|PROC_NAME=begin null; end;\n",
                                &held);
    const long peak = rssKiB();
    // The runners finish and free themselves; then the memory is looked at again.
    QElapsedTimer wait;
    wait.start();
    while ((view.rows > 0 || server.openConnections() > 0) && wait.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The runners' objects freed, their idle threads gone (they wait a few seconds for more
    // work), and the server's return of free memory that follows.
    auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    for (int i = 0; i < 400 && (i < 60 || threads() > 4); ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    const long after = rssKiB();
    const auto threadsLeft = threads();
    std::printf("threads left: %lld, runners not yet freed: %d\n", (long long)threadsLeft,
                TThreadRunProc::existing());

    std::printf("manager load held at most %ld descriptors and %ld threads\n", held.files.load(),
                held.threads.load());
    report("echo server", echoed);
    report("manager server", managed);
    std::printf("p50 ratio %.2f, p99 ratio %.2f (manager / echo)\n",
                percentile(managed.latenciesMs, 0.5) / percentile(echoed.latenciesMs, 0.5),
                percentile(managed.latenciesMs, 0.99) / percentile(echoed.latenciesMs, 0.99));
    std::printf("memory: %ld KiB before the manager's load, %ld KiB at its end, %ld KiB once "
                "its runners were done (%ld runners left)\n",
                before, peak, after, long(view.rows));
    return 0;
}
