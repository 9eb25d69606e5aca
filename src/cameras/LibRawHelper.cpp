#include "LibRawHelper.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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

struct Helper
{
    pid_t pid = -1;
    int socket = -1;
};

std::atomic<int> s_started{0};
std::atomic<int> s_requests{0};

QString describeStatus(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return QStringLiteral("LibRaw stopped on it (signal %1, %2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal)));
    }
    if (WIFEXITED(status))
        return QStringLiteral("LibRaw's helper ended on it (status %1)").arg(WEXITSTATUS(status));
    return QStringLiteral("LibRaw's helper ended on it");
}

// Ends a helper that is no longer wanted: closing its socket ends an idle one; a busy one (a
// hang, a cancel) is killed. Answers how it ended.
int endHelper(Helper &helper, bool kill)
{
    if (helper.socket >= 0)
        ::close(helper.socket);
    helper.socket = -1;
    if (helper.pid <= 0)
        return 0;
    if (kill)
        ::kill(helper.pid, SIGKILL);
    int status = 0;
    while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
    }
    helper.pid = -1;
    return status;
}

class Pool
{
public:
    ~Pool()
    {
        QMutexLocker lock(&m_lock);
        for (Helper &helper : m_idle)
            endHelper(helper, false);
        m_idle.clear();
    }

    // Idle helpers of another program are ended: the next request starts the new one.
    void setProgram(const QString &path)
    {
        std::vector<Helper> ended;
        {
            QMutexLocker lock(&m_lock);
            m_program = path;
            ended.swap(m_idle);
        }
        for (Helper &helper : ended)
            endHelper(helper, false);
    }

    QString program()
    {
        QMutexLocker lock(&m_lock);
        return m_program;
    }

    bool take(Helper &helper, QString &failure, bool &notStarted)
    {
        QString path;
        for (;;) {
            {
                QMutexLocker lock(&m_lock);
                path = m_program;
                if (m_idle.empty())
                    break;
                helper = m_idle.back();
                m_idle.pop_back();
            }
            // An idle helper says nothing; one whose side reads (its end) has gone while it
            // waited (killed from outside), and the file must not be blamed for it.
            pollfd watch{helper.socket, POLLIN, 0};
            if (::poll(&watch, 1, 0) == 0)
                return true;
            endHelper(helper, true);
        }
        return start(path, helper, failure, notStarted);
    }

    void giveBack(Helper &helper)
    {
        {
            QMutexLocker lock(&m_lock);
            if (int(m_idle.size()) < mostIdle()) {
                m_idle.push_back(helper);
                helper = Helper();
                return;
            }
        }
        endHelper(helper, false);
    }

private:
    static int mostIdle() { return std::clamp(QThread::idealThreadCount(), 2, 8); }

    static bool start(const QString &path, Helper &helper, QString &failure, bool &notStarted)
    {
        if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
            failure = QStringLiteral("LibRaw's helper program is missing (%1)").arg(path);
            return false;
        }
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
            failure = QStringLiteral("no socket for LibRaw's helper: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            notStarted = true;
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
            failure = QStringLiteral("LibRaw's helper program did not start (%1): %2")
                          .arg(QString::fromLocal8Bit(strerror(result)), path);
            // The process's limits, not a helper program that cannot run.
            notStarted = result == EAGAIN || result == ENOMEM || result == EMFILE || result == ENFILE;
            return false;
        }
        ++s_started;
        helper.pid = pid;
        helper.socket = sockets[0];
        return true;
    }

    QMutex m_lock;
    std::vector<Helper> m_idle;
    QString m_program = QStringLiteral(LUMORA_LIBRAW_HELPER_BUILT);
};

Pool &pool()
{
    static Pool instance;
    return instance;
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
    Reply reply;
    Helper helper;
    ++s_requests;
    if (!pool().take(helper, reply.failure, reply.notStarted))
        return reply;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    // Waits for the helper's answer while it works: a cancel or the limit ends the wait.
    const auto waitReadable = [&](int fd) {
        for (;;) {
            pollfd watch{fd, POLLIN, 0};
            const int ready = ::poll(&watch, 1, kPollMs);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
            if (cancelled && cancelled()) {
                reply.cancelled = true;
                return false;
            }
            if (clock.elapsed() > limitMs) {
                timedOut = true;
                return false;
            }
        }
    };
    const QByteArray head = librawprotocol::encodeRequest(request);
    QByteArray answerHead;
    const bool sent = librawprotocol::writeFrame(helper.socket, head.constData(), head.size()) &&
                      librawprotocol::writeFrame(helper.socket, data.constData(), data.size());
    bool answered = sent && librawprotocol::readFrame(helper.socket, answerHead, librawprotocol::kMostHeadBytes, waitReadable) &&
                    librawprotocol::decodeAnswer(answerHead, reply.answer);
    answered = answered && librawprotocol::readFrame(helper.socket, reply.data, mostData, waitReadable);
    if (answered) {
        pool().giveBack(helper);
        return reply;
    }
    // No whole answer: the helper is ended (killed when it may still be working) and says how.
    const bool stillWorking = reply.cancelled || timedOut;
    int status = 0;
    bool ended = false;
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
        endHelper(helper, true);
    reply.answer = librawprotocol::Answer();
    reply.data.clear();
    if (reply.cancelled)
        reply.failure = QStringLiteral("cancelled");
    else if (timedOut)
        reply.failure = QStringLiteral("LibRaw took longer than %1 s to read it").arg(limitMs / 1000);
    else if (ended)
        reply.failure = describeStatus(status);
    else
        reply.failure = QStringLiteral("LibRaw's helper gave no answer that reads");
    return reply;
}

} // namespace librawhelper
