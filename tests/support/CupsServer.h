#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lumoratest {

// A CUPS scheduler of the test process's own, so that printing tests neither see the machine's
// printers nor send them anything. Everything lives in one temporary folder: its cupsd.conf and
// cups-files.conf, the spool, cache, state and log folders, and the Unix socket cupsd listens on,
// which CUPS_SERVER names for the whole process. cupsd runs unprivileged (the test's user, or
// nobody when the tests run as root), ends with the test process, keeps every job's document
// ("d<job>-001", the PDF Qt sent) and logs every job in its page log. Its one printer is a raw
// queue on file:///dev/null, the default destination.
//
// Until start() no scheduler listens on the socket, so the process sees no printer at all.
// claim() must run before Qt first asks for printers (libcups keeps the server it read first):
// a static initializer of the test program calls it.
class CupsServer
{
public:
    static constexpr const char *kPrinter = "lumora-test";

    // Makes the folder and points CUPS_SERVER at its socket; idempotent.
    static void claim();
    // The running scheduler with its printer, started on the first call; null when cupsd (the
    // cups-daemon package) or lpadmin (cups-client) is missing or the scheduler did not come up,
    // with the reason in failure(). Tests then skip with that message.
    static CupsServer *start();
    static QString failure();

    QString folder() const;
    QString spoolFolder() const;

    // A job the scheduler finished.
    struct Job
    {
        int id = 0;
        // The document as it was sent: "d<job>-001" in the spool folder.
        QString document;
        // The job's line of the page log.
        QString pageLogLine;
    };
    // Waits, up to the time given, for the page log to list the job of that title (the document
    // name the printer was given); nothing when it did not come.
    std::optional<Job> waitForJob(const QString &title, int timeoutMs = 60000) const;
    // Waits, up to the time given, until the page log lists that many jobs of that title; the
    // jobs listed by then, in the log's order.
    QList<Job> waitForJobs(const QString &title, int count, int timeoutMs = 60000) const;

private:
    CupsServer() = default;
};

} // namespace lumoratest
