/*
 * Runs a private cupsd in two stages that share one State record: claim() makes the folder and
 * sets CUPS_SERVER early, then start() launches the daemon, waits until it answers and adds the
 * printer. A recorded failure makes later start() calls return null. Finished jobs are found by
 * polling the page log, not by asking the scheduler. An exit handler stops the daemon and then
 * deletes the folder.
 */
#include "CupsServer.h"

#include "SpawnedTool.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace lumoratest {

namespace {

// A non-empty folder means that claim() succeeded and the exit handler is registered. pid is above
// zero only while there is a child that has not been reaped.
struct State
{
    QString folder;
    QString failure;
    bool started = false;
    pid_t pid = -1;
};

State &state()
{
    // Never deleted, so stopScheduler can still use it at exit, whatever the order in which static
    // objects are destroyed.
    static State *kept = new State;
    return *kept;
}

QString systemTool(const char *name)
{
    // Looks in these folders instead of PATH, since an ordinary user's PATH often lacks the sbin
    // folders. The result is empty when the tool is not found.
    return QStandardPaths::findExecutable(QString::fromLatin1(name),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/bin")});
}

void stopScheduler()
{
    State &s = state();
    // The guard matters: kill() with a pid of -1 would signal every process this user may signal.
    if (s.pid > 0) {
        ::kill(s.pid, SIGTERM);
        // Gives the scheduler 100 polls of 50 ms, about 5 s, to end by itself before SIGKILL and a
        // blocking wait that reaps it.
        for (int waited = 0; waited < 100; ++waited) {
            if (::waitpid(s.pid, nullptr, WNOHANG) == s.pid) {
                s.pid = -1;
                break;
            }
            ::usleep(50000);
        }
        if (s.pid > 0) {
            ::kill(s.pid, SIGKILL);
            ::waitpid(s.pid, nullptr, 0);
            s.pid = -1;
        }
    }
    if (!s.folder.isEmpty())
        QDir(s.folder).removeRecursively();
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // Compares the count with the UTF-8 bytes, not the characters, and flushes so that a failed
    // write of buffered data shows up here.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size()
           && file.flush();
}

// Hands the folder and everything in it to the user the scheduler runs as.
bool giveTo(const QString &folder, uid_t uid, gid_t gid)
{
    // The iterator below lists only what is inside the folder, so the folder itself is handed over
    // first.
    if (::chown(QFile::encodeName(folder).constData(), uid, gid) != 0)
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // lchown changes a symbolic link itself, not the file it points to.
        if (::lchown(QFile::encodeName(it.next()).constData(), uid, gid) != 0)
            return false;
    }
    return true;
}

bool spawnScheduler(const QStringList &arguments, const QString &outputFile, pid_t &pid)
{
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << QFile::encodeName(argument);
    // argv borrows the buffers held in bytes, so bytes must stay alive and unchanged until
    // posix_spawn returns. The closing null ends the argument list.
    QList<char *> argv;
    for (QByteArray &argument : bytes)
        argv << argument.data();
    argv << nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray output = QFile::encodeName(outputFile);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must come after the action that opens descriptor 1, because it makes stderr a copy of it;
    // both then append to the same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so the first argument has to be a full path, as systemTool
    // gives. Success means only that setpriv was started; if cupsd then fails, bringUp sees the
    // child end.
    const int result = ::posix_spawn(&pid, argv.first(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

QString fail(const QString &reason)
{
    state().failure = QStringLiteral("no private CUPS scheduler: ") + reason;
    return state().failure;
}

bool schedulerAnswers()
{
    const ToolResult run = spawnTool(systemTool("lpstat"), {QStringLiteral("-r")}, {}, 10000);
    // The text is checked as well as the exit code; "scheduler is not running" does not contain
    // "is running".
    return run.finished && run.exitCode == 0 && run.out.contains("is running");
}

// Needs the folder from claim(). The order counts: folders and configuration come before the
// change of owner, that before the launch, and the printer is added only once the scheduler
// answers.
bool bringUp()
{
    State &s = state();
    const QString cupsd = systemTool("cupsd");
    const QString lpadmin = systemTool("lpadmin");
    const QString setpriv = systemTool("setpriv");
    if (cupsd.isEmpty() || lpadmin.isEmpty() || systemTool("lpstat").isEmpty()) {
        fail(QStringLiteral("cupsd, lpadmin or lpstat is missing (cups-daemon, cups-client)"));
        return false;
    }
    if (setpriv.isEmpty()) {
        fail(QStringLiteral("setpriv is missing (util-linux)"));
        return false;
    }
    const QDir folder(s.folder);
    for (const char *sub : {"spool/tmp", "cache", "state", "log"}) {
        if (!folder.mkpath(QString::fromLatin1(sub))) {
            fail(QStringLiteral("cannot make its folders in ") + s.folder);
            return false;
        }
    }
    // Must be the same path that claim() put into CUPS_SERVER, or clients would look for another
    // socket.
    const QString socket = folder.filePath(QStringLiteral("cups.sock"));
    const QString conf = QStringLiteral(
                                 "Listen %1\n"
                                 "LogLevel warn\n"
                                 "Browsing No\n"
                                 "DefaultAuthType None\n"
                                 "WebInterface No\n"
                                 "PreserveJobFiles Yes\n"
                                 "PreserveJobHistory Yes\n"
                                 "DefaultPolicy open\n"
                                 "<Policy open>\n"
                                 "JobPrivateAccess all\n"
                                 "JobPrivateValues none\n"
                                 "SubscriptionPrivateAccess all\n"
                                 "SubscriptionPrivateValues none\n"
                                 "<Limit All>\n"
                                 "Order deny,allow\n"
                                 "</Limit>\n"
                                 "</Policy>\n"
                                 "<Location />\n"
                                 "Order allow,deny\n"
                                 "Allow all\n"
                                 "</Location>\n")
                                 .arg(socket);
    // The single arg() replaces every %1, so RequestRoot becomes the folder plus "/spool". These
    // paths must match the folders made above, spoolFolder() and the page log path in waitForJobs.
    const QString files = QStringLiteral(
                                  "ServerRoot %1\n"
                                  "RequestRoot %1/spool\n"
                                  "TempDir %1/spool/tmp\n"
                                  "CacheDir %1/cache\n"
                                  "StateDir %1/state\n"
                                  "AccessLog %1/log/access_log\n"
                                  "ErrorLog %1/log/error_log\n"
                                  "PageLog %1/log/page_log\n"
                                  "FileDevice Yes\n")
                                  .arg(s.folder);
    const QString confPath = folder.filePath(QStringLiteral("cupsd.conf"));
    const QString filesPath = folder.filePath(QStringLiteral("cups-files.conf"));
    if (!writeText(confPath, conf) || !writeText(filesPath, files)) {
        fail(QStringLiteral("cannot write its configuration in ") + s.folder);
        return false;
    }

    // The scheduler ends with the test process (its parent-death signal), however that ends.
    QStringList arguments{setpriv};
    // As root, the files written so far belong to root, so they are handed to nobody before cupsd
    // starts under that user. Otherwise setpriv only sets the parent-death signal.
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody) {
            fail(QStringLiteral("there is no user nobody to run it as"));
            return false;
        }
        if (!giveTo(s.folder, nobody->pw_uid, nobody->pw_gid)) {
            fail(QStringLiteral("cannot give its folder to nobody"));
            return false;
        }
        arguments << QStringLiteral("--reuid=%1").arg(nobody->pw_uid) << QStringLiteral("--regid=%1").arg(nobody->pw_gid)
                  << QStringLiteral("--clear-groups");
    }
    // setpriv replaces itself with cupsd, and -f keeps cupsd in the foreground, so the spawned pid
    // remains the scheduler's. A cupsd that went into the background would look as if it had
    // ended.
    arguments << QStringLiteral("--pdeathsig") << QStringLiteral("TERM") << cupsd << QStringLiteral("-f")
              << QStringLiteral("-c") << confPath << QStringLiteral("-s") << filesPath;
    // The pid goes straight into the shared state, so the exit handler stops the scheduler even
    // when a later step here fails.
    if (!spawnScheduler(arguments, folder.filePath(QStringLiteral("log/cupsd.out")), s.pid)) {
        fail(QStringLiteral("cupsd could not be started"));
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    bool answering = false;
    while (!answering && clock.elapsed() < 20000) {
        // This waitpid reaps the child, so the pid is cleared at once; the system may give that
        // number to another process.
        if (::waitpid(s.pid, nullptr, WNOHANG) == s.pid) {
            s.pid = -1;
            fail(QStringLiteral("cupsd ended at once; see ") + folder.filePath(QStringLiteral("log")));
            return false;
        }
        // lpstat is run only once the socket exists, which spares a process on each early round.
        answering = QFile::exists(socket) && schedulerAnswers();
        if (!answering)
            QThread::msleep(50);
    }
    if (!answering) {
        fail(QStringLiteral("cupsd did not answer within 20 s"));
        return false;
    }
    const QString printer = QString::fromLatin1(CupsServer::kPrinter);
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, while before
    // it would ask for encryption.
    const ToolResult added = spawnTool(lpadmin, {QStringLiteral("-p"), printer, QStringLiteral("-E"), QStringLiteral("-v"),
                                                 QStringLiteral("file:///dev/null")},
                                       {}, 30000);
    const ToolResult chosen = spawnTool(lpadmin, {QStringLiteral("-d"), printer}, {}, 30000);
    if (!added.finished || added.exitCode != 0 || !chosen.finished || chosen.exitCode != 0) {
        fail(QStringLiteral("lpadmin could not add the printer: ") + QString::fromLocal8Bit(added.err + chosen.err));
        return false;
    }
    return true;
}

} // namespace

void CupsServer::claim()
{
    State &s = state();
    if (!s.folder.isEmpty())
        return;
    // In /tmp, not TMPDIR: a Unix socket's path has room for about a hundred bytes only.
    QByteArray pattern("/tmp/lumora-cups-XXXXXX");
    // mkdtemp replaces the X characters inside pattern, which then holds the real name. It creates
    // the folder with mode 0700, and the chmod below opens it to other users for reading.
    if (!::mkdtemp(pattern.data())) {
        fail(QStringLiteral("cannot make its folder"));
        // No scheduler, and no other: the process still sees no printer.
        qputenv("CUPS_SERVER", "/nonexistent/lumora-cups.sock");
        return;
    }
    ::chmod(pattern.constData(), 0755);
    s.folder = QFile::decodeName(pattern);
    qputenv("CUPS_SERVER", QFile::encodeName(QDir(s.folder).filePath(QStringLiteral("cups.sock"))));
    // Reached once per process, because the folder check at the top returns early on later calls.
    std::atexit(stopScheduler);
}

CupsServer *CupsServer::start()
{
    claim();
    State &s = state();
    static CupsServer server;
    if (s.started)
        return &server;
    // A failure is final for the process: later calls return null at once instead of repeating the
    // waits of bringUp.
    if (!s.failure.isEmpty() || s.folder.isEmpty())
        return nullptr;
    if (!bringUp())
        return nullptr;
    s.started = true;
    return &server;
}

QString CupsServer::failure()
{
    return state().failure;
}

QString CupsServer::folder() const
{
    return state().folder;
}

QString CupsServer::spoolFolder() const
{
    return state().folder + QStringLiteral("/spool");
}

std::optional<CupsServer::Job> CupsServer::waitForJob(const QString &title, int timeoutMs) const
{
    // With several jobs of the same title, this gives the one listed first in the log, so a test
    // that prints repeatedly needs distinct titles or waitForJobs.
    const QList<Job> jobs = waitForJobs(title, 1, timeoutMs);
    return jobs.isEmpty() ? std::nullopt : std::optional<Job>(jobs.first());
}

QList<CupsServer::Job> CupsServer::waitForJobs(const QString &title, int count, int timeoutMs) const
{
    const QString pageLog = state().folder + QStringLiteral("/log/page_log");
    QElapsedTimer clock;
    clock.start();
    QList<Job> jobs;
    // The log is read at least once, even with a timeout of 0.
    do {
        // Each round reads the whole log again, so jobs from the round before would otherwise be
        // counted twice.
        jobs.clear();
        QFile file(pageLog);
        if (file.open(QIODevice::ReadOnly)) {
            // "<printer> <user> <job> [<time>] ... <job name> ...", one line a finished job.
            for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
                const QStringList fields = line.split(u' ');
                // The spaces around the title keep "page" from matching "page-2". Lines with too
                // few fields to hold a job number are passed over.
                if (fields.size() < 3 || !line.contains(u' ' + title + u' '))
                    continue;
                Job job;
                job.id = fields.at(2).toInt();
                // The number is padded to five digits: job 7 gives "d00007-001", and job 123456
                // gives "d123456-001".
                job.document = spoolFolder() + QStringLiteral("/d%1-001").arg(job.id, 5, 10, QLatin1Char('0'));
                job.pageLogLine = line;
                jobs << job;
            }
        }
        if (jobs.size() >= count)
            return jobs;
        QThread::msleep(100);
    } while (clock.elapsed() < timeoutMs);
    // On a timeout the list may be shorter than count, or empty, so callers must check its size.
    return jobs;
}

} // namespace lumoratest
