#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace lumoratest {

// An sqlite3 process that holds the file's write lock from construction until release(), then
// commits: held takes it (by default BEGIN EXCLUSIVE and a row written to a table Scratch, which
// the caller made; "BEGIN EXCLUSIVE;\n" holds any file). Its own thread talks to it, so the test thread is
// free to wait for the lock.
class OtherProcessLock
{
public:
    explicit OtherProcessLock(const QString &file, QByteArray held = "BEGIN EXCLUSIVE;\nINSERT INTO Scratch VALUES ('other');\n")
        : m_thread([this, file, held] {
              QProcess sqlite;
              sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
              sqlite.waitForStarted();
              sqlite.write(held + ".print locked\n");
              while (!sqlite.readAllStandardOutput().contains("locked") && sqlite.state() == QProcess::Running)
                  sqlite.waitForReadyRead(100);
              m_locked.set_value();
              m_release.get_future().wait();
              sqlite.write("COMMIT;\n.quit\n");
              sqlite.closeWriteChannel();
              sqlite.waitForFinished(60000);
              m_error = QString::fromUtf8(sqlite.readAllStandardError());
          })
    {
        m_locked.get_future().wait();
    }
    ~OtherProcessLock() { release(); }
    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
        EXPECT_EQ(m_error, "");
    }

private:
    std::promise<void> m_locked;
    std::promise<void> m_release;
    QString m_error;
    std::thread m_thread;
};

// For writes that must return at once while the file is held: should they wait for it after all,
// the lock goes after 30 s, so that the test fails (on what the writes left) rather than hangs.
// returned() says they did return.
class ReleaseIfStuck
{
public:
    explicit ReleaseIfStuck(OtherProcessLock &other)
        : m_thread([this, &other, future = m_returned.get_future()] {
              if (future.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
                  m_fired = true;
                  other.release();
              }
          })
    {
    }
    ~ReleaseIfStuck() { returned(); }
    // Whether the lock had to be let go: what should have returned at once waited for it. A
    // write kept after that wait looks like one kept at once; this tells them apart.
    bool fired() const { return m_fired.load(); }
    void returned()
    {
        if (!m_thread.joinable())
            return;
        m_returned.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_returned;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace lumoratest
