#pragma once

#include "ListWrite.h"

#include <QMap>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

// The catalog list's work-queue writes (sidecar and preview rows queued, taken off, finished) that
// the GUI thread could not make because another program holds the list. The GUI thread never
// waits out a busy file: its window would freeze, and the question naming the file, shown from
// its event loop, could not come. Its lock attempt gives up after a short wait instead, and the
// write is kept here, in memory and in its order, and tried again from a timer until it lands;
// a later write of the GUI thread goes behind the kept ones, so that the order holds. Past the
// busy handler's whole wait the user is told which file is busy (Retry tries at once, and asks
// again after another whole wait; Wait asks no more). Other threads wait as they always did.
//
// While writes are kept they are also on disk, in a file beside the list (keptFile()), rewritten
// each time they change and removed once they all landed: a run that ends (or is killed) with
// the list still held leaves them there, and the next start runs them before anything else
// (replayKept). Each kept write that lands records its number in the list in its own
// transaction, so that a start never runs again one that had landed. The writes are data, not
// code (ListWrite), for that reason.
//
// Lives on the GUI thread and is used from it only.
class ListWriteBacklog
{
public:
    // How long one lock attempt of the GUI thread waits for the list.
    static constexpr std::chrono::milliseconds kShortWait{100};
    // How often the kept writes are tried again, and how long each try waits for the list: the
    // window goes on between tries.
    static constexpr std::chrono::milliseconds kRetryEvery{250};
    static constexpr std::chrono::milliseconds kRetryWait{5};

    static ListWriteBacklog &instance();

    // Whether the calling thread's list writes go through the backlog: the GUI thread, while the
    // busy handler asks about a busy file rather than fail (the program), once the start-up has
    // ended (it needs its writes' answers), outside a query or transaction of its own on the list.
    static bool serves();

    // Runs write at once on a short wait, or keeps it (after the writes kept before it) when the
    // list is busy or writes are kept already; true then: it will land. Otherwise whether it
    // landed, affected (when given) getting the rows it changed; a write kept leaves it alone.
    // A write that failed gives SQLite's reason in reason, when given.
    bool run(ListWrite write, int *affected = nullptr, QString *reason = nullptr);
    // Through the backlog where it serves the calling thread, otherwise at once with the thread's
    // whole wait: where every write of the set goes.
    static bool write(ListWrite write, int *affected = nullptr, QString *reason = nullptr);
    // Where the backlog serves the calling thread (the GUI thread), runs work (reads of the list,
    // a grab of queued rows: what cannot be kept for later) only when the list's connection and
    // file are had within kShortWait, and answers whether it ran; the caller shows what it knew
    // before, or says what cannot be shown. Another thread of the program that waits out a file
    // another program holds holds the connection all that while. Elsewhere work runs at once,
    // with the thread's whole wait: true.
    static bool tryOnList(const std::function<void()> &work);
    // Something of the GUI thread found the list busy and wants to hear once it is free (a grab of
    // queued rows): the backlog watches the list and calls its listeners then.
    void noteBusy();
    // Called on the GUI thread each time the kept writes have all landed.
    void onWritten(std::function<void()> listener);

    int kept() const { return int(m_kept.size()); }
    // The catalog list's file.
    QString file() const;
    // The file that holds the kept writes for the next start.
    QString keptFile() const;
    // Why the kept writes could not be put on disk the last time they changed; empty when they
    // are there (or none is kept).
    QString keptFileError() const { return m_keptFileError; }
    // The Export XMP masters among the kept writes, counted by their catalog's guid.
    QMap<QUuid, int> keptExportXmp() const;
    // What the user is told of a kept write the list refused once free: the text names the list's
    // file and, in plain words, what was not written; the details give SQLite's reason and the
    // statement's key.
    static QString notWrittenText(const QString &list, const ListWrite &write);
    static QString notWrittenDetails(const ListWrite &write, const QString &reason);

    // The program's clean end: tries the kept writes again, each lock attempt waiting up to wait.
    // True when none is left.
    bool flush(std::chrono::milliseconds wait);
    // What a process's end does to the kept writes: they go from memory, the kept file keeps them
    // for the next start. For tests that play the next start in the same process; the program
    // never calls it (a write kept after it would rewrite the file without the earlier ones).
    void forget();
    // The start, before anything else writes to the list: runs the writes the kept file holds, in
    // their order, leaving out those that had landed, each with the calling thread's wait; then
    // the file goes. How many ran, or -1 when the file could not be read (it is set aside,
    // named) or a write could not land (the file stays for the next start).
    int replayKept();

private:
    ListWriteBacklog();
    // Tries the kept writes in order, each on a wait of limit; stops at the first the list is
    // still busy for. True when none is left.
    bool tryKept(std::chrono::milliseconds limit);
    void tick();
    void keep(ListWrite write);
    // A kept write that failed for another reason than the busy file: logged, and the user told
    // without waiting, naming the list and the write.
    void tellNotWritten(const ListWrite &write, const QString &reason);
    // Puts the kept writes on disk, or removes the file when none is left.
    void saveKept();
    void closeQuestion();

    struct Kept
    {
        ListWrite write;
        qint64 number = 0;
    };
    struct Question;
    std::deque<Kept> m_kept;
    // This run's name in the kept file and in the list's mark of the writes that landed.
    const QUuid m_run = QUuid::createUuid();
    qint64 m_nextNumber = 1;
    QString m_keptFileError;
    std::vector<std::function<void()>> m_listeners;
    QTimer m_timer;
    // Since when the list was found busy, or the user last asked to retry.
    std::chrono::steady_clock::time_point m_busySince;
    std::shared_ptr<Question> m_question;
    bool m_quiet = false;
    // The last try found the list held by another thread of the program, not by the file.
    bool m_heldByThread = false;
};
