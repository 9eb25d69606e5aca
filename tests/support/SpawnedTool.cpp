/*
 * Starts outside programs and copies of the test executable with posix_spawn, with their standard
 * streams on pipes. spawnTool handles a whole run in one call: it feeds the input, gathers both
 * outputs, reaps the child and returns a ToolResult. SpawnedChild spreads the same work over
 * several calls and keeps the process id and the read ends between them. Both go through
 * spawnOnPipes. A child stays a zombie until waitpid collects it, so each path that gives up on
 * one kills it first and then waits.
 */
#include "SpawnedTool.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace lumoratest {

namespace {

// Owns both ends of a pipe; -1 marks an end that is closed or handed to another owner, which the
// destructor then leaves alone.
struct Pipe
{
    int fd[2] = {-1, -1};
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    // With O_CLOEXEC the child loses these descriptors at exec and keeps only the copies on 0, 1
    // and 2. A write end inherited by some other child would hold back the end of file here.
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void closeEnd(int end)
    {
        if (fd[end] >= 0)
            ::close(fd[end]);
        fd[end] = -1;
    }
};

// The words as the null-ended array of C strings that exec takes; the words must outlive it.
std::vector<char *> cStrings(std::vector<QByteArray> &words)
{
    std::vector<char *> pointers;
    for (QByteArray &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv[0] with the pipes' far ends as its standard input, output and error; the child's
// process id, or -1 when it did not start.
pid_t spawnOnPipes(char *const argv[], char *const envp[], const Pipe &in, const Pipe &out, const Pipe &err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies dup2 makes do not carry the close-on-exec flag, so they survive into the new
    // program.
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace

ToolResult spawnTool(const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    // A child that stops reading its input early must not end the test with SIGPIPE.
    static const bool ignorePipeSignal = (::signal(SIGPIPE, SIG_IGN), true);
    (void)ignorePipeSignal;
    ToolResult result;
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return result;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open())
        return result;

    std::vector<QByteArray> words{path.toLocal8Bit()};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv = cStrings(words);
    const pid_t pid = spawnOnPipes(argv.data(), environ, in, out, err);
    if (pid < 0)
        return result;
    result.started = true;
    // The child holds its own copies of these ends. If the parent kept the write ends open, read
    // would never return 0 and the loop below would run to the deadline.
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);

    // Feed the input and drain both outputs together, so that neither side blocks on a full pipe.
    ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    // A non-blocking write may take only part of the input: if 65536 of 100000 bytes go in, the
    // next write starts at offset 65536.
    qsizetype written = 0;
    if (input.isEmpty())
        in.closeEnd(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The limit covers the whole run, so each poll gets only what is left of it.
        if (left.count() <= 0)
            break;
        pollfd fds[3];
        int n = 0;
        for (int fd : {out.fd[0], err.fd[0]})
            if (fd >= 0)
                fds[n++] = {fd, POLLIN, 0};
        if (in.fd[1] >= 0)
            fds[n++] = {in.fd[1], POLLOUT, 0};
        if (::poll(fds, n, int(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            // After an interrupted poll every revents is still 0, so the round does nothing and
            // the loop polls again. A hang-up or error also sets revents, and the read or write
            // below then finds out which it was.
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in.fd[1]) {
                const ssize_t w = ::write(in.fd[1], input.constData() + written, size_t(input.size() - written));
                if (w > 0)
                    written += w;
                // Closing the write end tells the child that its input is complete. A child that
                // closed its input early gives EPIPE here, which ends the feeding but not the
                // reading.
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    in.closeEnd(1);
                continue;
            }
            const bool isOut = fds[i].fd == out.fd[0];
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            if (r > 0)
                (isOut ? result.out : result.err).append(buffer, r);
            else if (r == 0 || (errno != EAGAIN && errno != EINTR))
                (isOut ? out : err).closeEnd(0);
        }
    }
    // The outputs can end before all input was taken; a child still reading then gets end of file
    // instead of waiting for more.
    in.closeEnd(1);
    int status = 0;
    pid_t ended = 0;
    // Closed outputs do not mean that the process has ended, so its exit is polled each
    // millisecond until the deadline. waitpid runs at least once, even when the time is already
    // up.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        ::usleep(1000);
    if (ended != pid) {
        // Over time.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // Here started is true and finished false, and the output read so far is kept.
        return result;
    }
    result.finished = true;
    // An exit with 3 gives 3; a child ended by a signal keeps exitCode at -1 although finished is
    // true.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

namespace {

// The process's environment with the variables given set (replacing their earlier values).
std::vector<QByteArray> environmentWith(const std::vector<std::pair<QByteArray, QByteArray>> &settings)
{
    std::vector<QByteArray> entries;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        bool replaced = false;
        // The '=' belongs to the comparison: LUMORA_TEST_CHILD= must not match an entry that
        // begins with LUMORA_TEST_CHILD_ARGUMENTS=.
        for (const auto &[name, value] : settings)
            replaced = replaced || text.startsWith(name + '=');
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto &[name, value] : settings)
        entries.push_back(name + '=' + value);
    return entries;
}

} // namespace

SpawnedChild::~SpawnedChild()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    closeOutputs();
}

bool SpawnedChild::start(const char *role, const QStringList &arguments)
{
    // One object holds one child at a time; a child that has ended but was not yet collected by
    // waitForEnd still counts.
    if (m_pid > 0)
        return false;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open())
        return false;
    QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    // The role and its arguments travel in the environment, so the command line holds only the
    // program. argv and envp point into program and environment, which must live until the spawn
    // returns.
    std::vector<char *> argv{program.data(), nullptr};
    std::vector<QByteArray> environment = environmentWith(
        {{"LUMORA_TEST_CHILD", role}, {"LUMORA_TEST_CHILD_ARGUMENTS", arguments.join(QLatin1Char('\n')).toLocal8Bit()}});
    std::vector<char *> envp = cStrings(environment);
    const pid_t pid = spawnOnPipes(argv.data(), envp.data(), in, out, err);
    if (pid < 0)
        return false;
    // The child's standard input ends at once: roles read nothing.
    m_pid = pid;
    m_out = out.fd[0];
    m_errFd = err.fd[0];
    // The object owns the read ends from here on; without the -1 the Pipe destructors would close
    // them on return.
    out.fd[0] = err.fd[0] = -1;
    m_outBuffer.clear();
    m_err.clear();
    m_crashed = false;
    m_exitCode = -1;
    return true;
}

// Does one poll and at most one read per stream. True means only that a stream is still open: a
// timeout or an interrupted poll also gives true, so callers loop with a deadline of their own.
bool SpawnedChild::waitForOutput(int timeoutMs)
{
    if (m_out < 0 && m_errFd < 0)
        return false;
    pollfd fds[2];
    int n = 0;
    for (int fd : {m_out, m_errFd})
        if (fd >= 0)
            fds[n++] = {fd, POLLIN, 0};
    if (::poll(fds, n, timeoutMs) <= 0)
        return true;
    char buffer[65536];
    for (int i = 0; i < n; ++i) {
        if (!fds[i].revents)
            continue;
        const bool isOut = fds[i].fd == m_out;
        const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
        if (r > 0) {
            (isOut ? m_outBuffer : m_err).append(buffer, r);
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::close(fds[i].fd);
            (isOut ? m_out : m_errFd) = -1;
        }
    }
    return m_out >= 0 || m_errFd >= 0;
}

QByteArray SpawnedChild::takeOutput()
{
    QByteArray taken;
    taken.swap(m_outBuffer);
    return taken;
}

// Only sends the signal. running() stays true until waitForEnd has reaped the child, after which
// crashed() tells of the kill.
void SpawnedChild::kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

bool SpawnedChild::waitForEnd(int timeoutMs)
{
    if (m_pid <= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [&] {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    };
    // Reading goes on while waiting, since a child blocked on a full pipe would never exit.
    while (left() > 0 && waitForOutput(left()))
        ;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 && left() > 0)
        ::usleep(1000);
    // The process id is kept, so the caller can wait again, or kill the child and then wait.
    if (ended != m_pid)
        return false;
    m_pid = -1;
    m_crashed = WIFSIGNALED(status);
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    closeOutputs();
    return true;
}

void SpawnedChild::closeOutputs()
{
    for (int *fd : {&m_out, &m_errFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

QString threadStacks(qint64 pid)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty())
        return QStringLiteral("(no gdb on PATH to read the threads' stacks)");
    // Batch mode detaches at the end, so the process goes on (or is killed) as before.
    const ToolResult result = spawnTool(gdb, {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-p"), QString::number(pid),
                                              QStringLiteral("-ex"), QStringLiteral("thread apply all bt 20")},
                                        {}, 60000);
    if (!result.finished)
        return QStringLiteral("(gdb did not end within 60 s)");
    // The exit code is not looked at: when gdb cannot attach, its own error text is what the
    // caller gets.
    return QString::fromLocal8Bit(result.out + result.err);
}

} // namespace lumoratest
