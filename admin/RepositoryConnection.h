#pragma once

// The program's one connection to the repository database. A Qt SQL connection belongs to
// the thread that opened it, so the connection lives on a worker thread of its own and every
// database request of the program is handed to that thread: one at a time, in the order
// given. The user-interface thread either waits for a short request (`run`) or hands over a
// longer one and goes on (`post`); nothing else touches the connection.

#include <QObject>
#include <QSqlDatabase>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>

namespace nevral {

class RepositoryConnection : public QObject {
    Q_OBJECT
public:
    // `driver`: the Qt SQL driver (NEVRAL_DB_DRIVER, the embedded database by default).
    explicit RepositoryConnection(const QString &driver = QString(), QObject *parent = nullptr);
    ~RepositoryConnection() override;

    // Closes the connection, sets database, user and password and opens it; after a
    // successful open the session statement runs. Returns the database's message on failure.
    std::optional<QString> open(const QString &database, const QString &user,
                                const QString &password);
    void close();
    bool isOpen() const { return open_; }

    // Runs `work` on the connection's thread and waits for its result; an exception it
    // raises reaches the caller.
    template <class Work> auto run(Work work) -> decltype(work(std::declval<QSqlDatabase &>())) {
        using Result = decltype(work(std::declval<QSqlDatabase &>()));
        std::exception_ptr error;
        if constexpr (std::is_void_v<Result>) {
            runHere([&](QSqlDatabase &db) {
                try {
                    work(db);
                } catch (...) {
                    error = std::current_exception();
                }
            });
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<Result> result;
            runHere([&](QSqlDatabase &db) {
                try {
                    result.emplace(work(db));
                } catch (...) {
                    error = std::current_exception();
                }
            });
            if (error)
                std::rethrow_exception(error);
            return std::move(*result);
        }
    }
    // Hands `work` to the connection's thread and returns at once.
    void post(std::function<void(QSqlDatabase &)> work);

signals:
    void openChanged(bool open);

private:
    void runHere(const std::function<void(QSqlDatabase &)> &work);

    QThread thread_;
    QObject *worker_; // lives on thread_
    QString name_;
    QString driver_;
    std::atomic<bool> open_{false};
};

} // namespace nevral
