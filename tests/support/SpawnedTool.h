#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace lumoratest {

// What an outside program run to its end gave.
struct ToolResult
{
    bool started = false;
    bool finished = false; // ended by itself within the time limit
    int exitCode = -1;     // -1 when it did not exit normally
    QByteArray out;
    QByteArray err;
};

// Runs the program (a path, or a name looked up on PATH) with the arguments, the input on its
// standard input, and the given limit in milliseconds, after which it is killed. Started with
// posix_spawn rather than QProcess: QProcess starts children with a vfork whose child runs
// intercepted calls on the parent thread's sanitizer state, after which ThreadSanitizer no
// longer sees that thread's locks, joins or exit, and reports races that are none.
ToolResult spawnTool(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                     int timeoutMs = 120000);

// Every thread's stack of a running process as gdb prints it, to say where a process that got no
// further is stuck; a line saying why when gdb is missing or cannot attach.
QString threadStacks(qint64 pid);

// A role of the test executable (ChildProcess.h) started with posix_spawn, for the same reason as
// spawnTool, that the test reads while it runs and may kill. A child still running when the object
// goes is killed and reaped.
class SpawnedChild
{
public:
    SpawnedChild() = default;
    SpawnedChild(const SpawnedChild &) = delete;
    SpawnedChild &operator=(const SpawnedChild &) = delete;
    ~SpawnedChild();

    // Starts the role with the arguments (which must not contain "\n"); false when it did not start.
    bool start(const char *role, const QStringList &arguments);
    // Waits up to the time given for more of the child's output; false once both outputs ended.
    bool waitForOutput(int timeoutMs);
    // The standard output read so far that was not taken yet.
    QByteArray takeOutput();
    // Everything read of the standard error so far.
    QByteArray error() const { return m_err; }
    // True until the child was seen to end (by waitForEnd).
    bool running() const { return m_pid > 0; }
    void kill();
    // Reads both outputs to their end and reaps the child; false when it did not end in time.
    bool waitForEnd(int timeoutMs);
    // After waitForEnd: ended by a signal, and the exit code of a child that exited (else -1).
    bool crashed() const { return m_crashed; }
    int exitCode() const { return m_exitCode; }

private:
    void closeOutputs();

    int m_pid = -1;
    int m_out = -1;
    int m_errFd = -1;
    QByteArray m_outBuffer;
    QByteArray m_err;
    bool m_crashed = false;
    int m_exitCode = -1;
};

} // namespace lumoratest
