#include "LibRawHelper.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace librawhelper {

namespace {

constexpr int kPollMs = 50;
// How long ending helpers are given to see their socket close before they are killed: an idle
// helper ends within milliseconds, a stopped one never.
constexpr int kEndWaitMs = 500;
// How often the idle helpers are looked at for having ended while they waited.
constexpr int kReapMs = 250;

struct Helper
{
    pid_t pid = -1;
    int socket = -1;
};

std::atomic<int> s_started{0};
std::atomic<int> s_requests{0};
// Set by shutDown: requests under way end as cancelled and no helper is started any more. A
// plain flag rather than the pool's member, so that a request still under way while the
// program's statics go reads something that stays.
std::atomic<bool> s_ending{false};

bool isCrashSignal(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGABRT || signal == SIGFPE || signal == SIGILL;
}

// The helper itself exits with 0 when the program's side ends and 2 on a request of another
// protocol, and the loader with 126 or 127 when the program cannot run; any other status is a
// runtime's report of a crash (AddressSanitizer's 1).
bool isCrashStatus(int code)
{
    return code != 0 && code != 2 && code != 126 && code != 127;
}

bool isFileCaused(int status)
{
    return (WIFSIGNALED(status) && isCrashSignal(WTERMSIG(status))) || (WIFEXITED(status) && isCrashStatus(WEXITSTATUS(status)));
}

QString describeStatus(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const QString name = QString::fromLocal8Bit(strsignal(signal));
        if (isCrashSignal(signal))
            return QStringLiteral("LibRaw stopped on it (signal %1, %2)").arg(signal).arg(name);
        // LibRaw raises none of the others: the user's task manager, the memory killer.
        return QStringLiteral("the raw helper was killed from outside (signal %1, %2)").arg(signal).arg(name);
    }
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (isCrashStatus(code))
            return QStringLiteral("LibRaw's helper ended on it (status %1)").arg(code);
        if (code == 126 || code == 127)
            return QStringLiteral("the raw helper program cannot be run (status %1)").arg(code);
        return QStringLiteral("the raw helper ended without an answer (status %1)").arg(code);
    }
    return QStringLiteral("the raw helper ended without an answer");
}

// What the system says of a helper: its state ('T' stopped, 't' stopped by a tracer, 'R'
// running, 'S' asleep...) and the processor time it has used; '?' and -1 when it cannot be
// read.
struct ProcessState
{
    char state = '?';
    qint64 processorMs = -1;
};

ProcessState processState(pid_t pid)
{
    ProcessState result;
    const QByteArray path = QByteArrayLiteral("/proc/") + QByteArray::number(pid) + QByteArrayLiteral("/stat");
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return result;
    char bytes[1024];
    ssize_t got = -1;
    do {
        got = ::read(fd, bytes, sizeof bytes - 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return result;
    // "pid (name) state ppid ...": the name may hold anything, so the fields start after its
    // last parenthesis; user and system time are the 14th and 15th fields.
    const QByteArray stat(bytes, int(got));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return result;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13 || fields[0].isEmpty())
        return result;
    result.state = fields[0][0];
    bool userRead = false, systemRead = false;
    const qint64 ticks = fields[11].toLongLong(&userRead) + fields[12].toLongLong(&systemRead);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (userRead && systemRead && perSecond > 0)
        result.processorMs = ticks * 1000 / perSecond;
    return result;
}

bool isStopped(pid_t pid)
{
    const char state = processState(pid).state;
    return state == 'T' || state == 't';
}

void reap(pid_t pid, int &status)
{
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Ends helpers that are no longer wanted: closing its socket ends an idle one; one that has not
// ended within kEndWaitMs (stopped from outside) is killed, as is a busy one (a hang, a cancel)
// at once. Every one is reaped.
void endHelpers(std::vector<Helper> &helpers, bool kill)
{
    for (Helper &helper : helpers) {
        if (helper.socket >= 0)
            ::close(helper.socket);
        helper.socket = -1;
        if (kill && helper.pid > 0)
            ::kill(helper.pid, SIGKILL);
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool left = false;
        for (Helper &helper : helpers) {
            if (helper.pid <= 0)
                continue;
            int status = 0;
            const pid_t got = ::waitpid(helper.pid, &status, WNOHANG);
            if (got == helper.pid || (got < 0 && errno == ECHILD))
                helper.pid = -1;
            else
                left = true;
        }
        if (!left)
            return;
        if (waited.elapsed() >= kEndWaitMs)
            break;
        QThread::msleep(5);
    }
    for (Helper &helper : helpers)
        if (helper.pid > 0) {
            ::kill(helper.pid, SIGKILL);
            int status = 0;
            reap(helper.pid, status);
            helper.pid = -1;
        }
}

// Kills and reaps one helper; answers how it ended.
int killHelper(Helper &helper)
{
    if (helper.socket >= 0)
        ::close(helper.socket);
    helper.socket = -1;
    int status = 0;
    if (helper.pid > 0) {
        ::kill(helper.pid, SIGKILL);
        reap(helper.pid, status);
    }
    helper.pid = -1;
    return status;
}

// The build tree's helper, for the build tree's own programs only: a program installed elsewhere
// must not run whatever lies at a path of the machine it was built on.
QString builtProgram()
{
    const QString built = QStringLiteral(LUMORA_LIBRAW_HELPER_BUILT);
    const QString tree = QFileInfo(QFileInfo(built).absolutePath()).canonicalFilePath();
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (tree.isEmpty() || self.isEmpty() || !self.startsWith(tree + QLatin1Char('/')))
        return QString();
    return built;
}

class Pool
{
public:
    ~Pool() { end(); }

    void end()
    {
        s_ending = true;
        std::vector<Helper> ended;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ended.swap(m_idle);
        }
        m_wake.notify_all();
        if (m_reaper.joinable() && m_reaper.get_id() != std::this_thread::get_id())
            m_reaper.join();
        endHelpers(ended, false);
    }

    // Idle helpers of another program are ended: the next request starts the new one.
    void setProgram(const QString &path)
    {
        std::vector<Helper> ended;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_program = path;
            ended.swap(m_idle);
        }
        endHelpers(ended, false);
    }

    QString program()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_program;
    }

    // An idle helper, or a new one; fresh asks for a new one. False with the failure when none
    // could be had.
    bool take(Helper &helper, bool fresh, QString &failure)
    {
        QString path;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                path = m_program;
                if (fresh || m_idle.empty())
                    break;
                helper = m_idle.back();
                m_idle.pop_back();
            }
            // An idle helper says nothing; one whose side reads (its end) has gone while it
            // waited, and one stopped from outside would not answer: neither is asked, and the
            // file must not be blamed for them.
            pollfd watch{helper.socket, POLLIN, 0};
            if (::poll(&watch, 1, 0) == 0 && !isStopped(helper.pid))
                return true;
            killHelper(helper);
        }
        return start(path, helper, failure);
    }

    void giveBack(Helper &helper)
    {
        std::vector<Helper> ended;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!s_ending && int(m_idle.size()) < mostIdle()) {
                m_idle.push_back(helper);
                helper = Helper();
                if (!m_reaper.joinable())
                    m_reaper = std::thread([this] { reapIdle(); });
                return;
            }
        }
        ended.push_back(helper);
        helper = Helper();
        endHelpers(ended, false);
    }

private:
    static int mostIdle() { return std::clamp(QThread::idealThreadCount(), 2, 8); }

    // The pool's thread: an idle helper killed from outside would stay a zombie, and count as
    // kept, until a request took it.
    void reapIdle()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!s_ending) {
            m_wake.wait_for(lock, std::chrono::milliseconds(kReapMs));
            if (s_ending)
                break;
            std::vector<Helper> gone;
            for (auto it = m_idle.begin(); it != m_idle.end();) {
                pollfd watch{it->socket, POLLIN, 0};
                if (::poll(&watch, 1, 0) != 0) {
                    gone.push_back(*it);
                    it = m_idle.erase(it);
                } else {
                    ++it;
                }
            }
            if (gone.empty())
                continue;
            lock.unlock();
            endHelpers(gone, true);
            lock.lock();
        }
    }

    static bool start(const QString &path, Helper &helper, QString &failure)
    {
        if (s_ending) {
            failure = QStringLiteral("the program is ending");
            return false;
        }
        if (path.isEmpty()) {
            failure = QStringLiteral("the raw helper program is missing (none lies beside the program)");
            return false;
        }
        const QFileInfo info(path);
        if (!info.exists()) {
            failure = QStringLiteral("the raw helper program is missing (%1)").arg(path);
            return false;
        }
        if (!info.isFile() || !info.isExecutable()) {
            failure = QStringLiteral("the raw helper program cannot be run (%1 is not executable)").arg(path);
            return false;
        }
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
            failure = QStringLiteral("no socket for the raw helper: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The socket becomes the helper's standard input and output (dup2 clears close-on-exec);
        // LibRaw's own messages about damaged files go nowhere.
        posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The program's signal mask and handlers are none of the helper's.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const QByteArray file = QFile::encodeName(path);
        char *argv[] = {const_cast<char *>(file.constData()), nullptr};
        pid_t pid = -1;
        const int result = ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(sockets[1]);
        if (result != 0) {
            ::close(sockets[0]);
            const QString why = QString::fromLocal8Bit(strerror(result));
            const bool processLimit = result == EAGAIN || result == ENOMEM || result == EMFILE || result == ENFILE;
            failure = processLimit ? QStringLiteral("no process for the raw helper (%1): %2").arg(why, path)
                                   : QStringLiteral("the raw helper program cannot be run (%1): %2").arg(why, path);
            return false;
        }
        ++s_started;
        helper.pid = pid;
        helper.socket = sockets[0];
        return true;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Helper> m_idle;
    QString m_program = builtProgram();
    std::thread m_reaper;
};

Pool &pool()
{
    static Pool instance;
    return instance;
}

// One try of a request on one helper.
struct Attempt
{
    Reply reply;
    // A helper ran the request (else none could be had).
    bool started = false;
    // The limit passed.
    bool timedOut = false;
};

Attempt attempt(const librawprotocol::Request &request, const QByteArray &data, qint64 mostData, int limitMs,
                const std::function<bool()> &cancelled, const QElapsedTimer &clock, bool fresh)
{
    Attempt result;
    Reply &reply = result.reply;
    // Work nobody wants any more costs no helper.
    if ((cancelled && cancelled()) || s_ending) {
        reply.cancelled = true;
        reply.failure = s_ending ? QStringLiteral("the program is ending") : QStringLiteral("cancelled");
        return result;
    }
    Helper helper;
    if (!pool().take(helper, fresh, reply.failure)) {
        reply.notStarted = true;
        reply.cancelled = s_ending.load();
        return result;
    }
    result.started = true;
    const ProcessState before = processState(helper.pid);
    const qint64 startedAt = clock.elapsed();
    // Waits for the helper to take the request or give its answer: a cancel, the program's end
    // or the limit ends the wait, so that a helper that reads nothing holds nobody.
    const auto waitFor = [&](int fd, short events) {
        for (;;) {
            pollfd watch{fd, events, 0};
            const int ready = ::poll(&watch, 1, kPollMs);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
            if ((cancelled && cancelled()) || s_ending) {
                reply.cancelled = true;
                return false;
            }
            if (clock.elapsed() > limitMs) {
                result.timedOut = true;
                return false;
            }
        }
    };
    const auto waitReadable = [&](int fd) { return waitFor(fd, POLLIN); };
    const auto waitWritable = [&](int fd) { return waitFor(fd, POLLOUT); };
    const QByteArray head = librawprotocol::encodeRequest(request);
    QByteArray answerHead;
    const bool sent = librawprotocol::writeFrame(helper.socket, head.constData(), head.size(), waitWritable) &&
                      librawprotocol::writeFrame(helper.socket, data.constData(), data.size(), waitWritable);
    bool malformed = false;
    bool answered = sent && librawprotocol::readFrame(helper.socket, answerHead, librawprotocol::kMostHeadBytes, waitReadable);
    if (answered && !librawprotocol::decodeAnswer(answerHead, reply.answer)) {
        answered = false;
        malformed = true;
    }
    answered = answered && librawprotocol::readFrame(helper.socket, reply.data, mostData, waitReadable);
    if (answered) {
        pool().giveBack(helper);
        return result;
    }
    // No whole answer: the helper is ended (killed when it may still be working) and says how.
    const bool stillWorking = reply.cancelled || result.timedOut;
    int status = 0;
    bool ended = false;
    // At the limit: whether LibRaw worked on the file all along, or the helper was stopped from
    // outside or slept (a tenth of the time on a processor is far below what a loop gets even
    // on a loaded machine, far above what a stopped helper gets).
    bool workedThrough = false;
    if (result.timedOut) {
        const ProcessState now = processState(helper.pid);
        const bool stopped = now.state == 'T' || now.state == 't';
        const qint64 spent = now.processorMs - before.processorMs;
        workedThrough = !stopped && before.processorMs >= 0 && now.processorMs >= 0 &&
                        spent * 10 >= clock.elapsed() - startedAt;
    }
    if (!stillWorking) {
        // A helper that ended on its own has closed its side and is reaped in a moment; one
        // still running answered what is no answer.
        QElapsedTimer reaping;
        reaping.start();
        while (!ended && reaping.elapsed() < 1000) {
            const pid_t got = ::waitpid(helper.pid, &status, WNOHANG);
            if (got == helper.pid)
                ended = true;
            else if (got < 0 && errno != EINTR)
                break;
            else
                QThread::msleep(2);
        }
        if (ended) {
            helper.pid = -1;
            ::close(helper.socket);
            helper.socket = -1;
        }
    }
    if (!ended)
        killHelper(helper);
    reply.answer = librawprotocol::Answer();
    reply.data.clear();
    if (reply.cancelled) {
        reply.failure = s_ending ? QStringLiteral("the program is ending") : QStringLiteral("cancelled");
    } else if (result.timedOut) {
        reply.fileCaused = workedThrough;
        reply.failure = workedThrough
                            ? QStringLiteral("LibRaw took longer than %1 s to read it").arg(limitMs / 1000)
                            : QStringLiteral("the raw helper did not answer within %1 s (it was stopped or kept from "
                                             "running)")
                                  .arg(limitMs / 1000);
    } else if (ended) {
        reply.fileCaused = isFileCaused(status);
        reply.failure = describeStatus(status);
    } else if (malformed || sent) {
        // The helper still ran and gave what is no answer, or closed its side: LibRaw left it in
        // a bad state on this file.
        reply.fileCaused = true;
        reply.failure = QStringLiteral("LibRaw's helper gave no answer that reads");
    } else {
        reply.failure = QStringLiteral("the raw helper did not take the request");
    }
    return result;
}

} // namespace

void setProgram(const QString &path)
{
    pool().setProgram(path);
}

QString program()
{
    return pool().program();
}

void shutDown()
{
    pool().end();
}

int startedCount()
{
    return s_started.load();
}

int requestCount()
{
    return s_requests.load();
}

Reply run(const librawprotocol::Request &request, const QByteArray &data, qint64 mostData, int limitMs,
          const std::function<bool()> &cancelled)
{
    ++s_requests;
    QElapsedTimer clock;
    clock.start();
    Attempt first = attempt(request, data, mostData, limitMs, cancelled, clock, false);
    const Reply &reply = first.reply;
    // A helper killed from outside, or one that ended without a crash, says nothing of the file:
    // a fresh helper is asked once more within what is left of the limit. One past the limit is
    // not asked again, since the limit bounds the caller's whole wait.
    if (reply.failure.isEmpty() || reply.fileCaused || reply.cancelled || first.timedOut || !first.started || s_ending)
        return first.reply;
    qDebug().noquote() << QStringLiteral("The raw helper failed (%1); the request goes to a fresh one").arg(reply.failure);
    Attempt second = attempt(request, data, mostData, limitMs, cancelled, clock, true);
    return second.reply;
}

} // namespace librawhelper
