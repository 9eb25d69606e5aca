#pragma once

#include <QString>
#include <QTimer>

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
    // busy handler asks about a busy file rather than fail (the program), outside a query or
    // transaction of its own on the list.
    static bool serves();

    // Runs write at once on a short wait, or keeps it (after the writes kept before it) when the
    // list is busy or writes are kept already; true then: it will land. Otherwise what write
    // answered. write may run again later and must answer false only for a failure of its own.
    bool run(std::function<bool()> write);
    // Something of the GUI thread found the list busy and wants to hear once it is free (a grab of
    // queued rows): the backlog watches the list and calls its listeners then.
    void noteBusy();
    // Called on the GUI thread each time the kept writes have all landed.
    void onWritten(std::function<void()> listener);

    int kept() const { return int(m_kept.size()); }
    // The catalog list's file.
    QString file() const;

    // The program's clean end: tries the kept writes again, each lock attempt waiting up to wait.
    // True when none is left.
    bool flush(std::chrono::milliseconds wait);

private:
    ListWriteBacklog();
    // Tries the kept writes in order, each on a wait of limit; stops at the first the list is
    // still busy for. True when none is left.
    bool tryKept(std::chrono::milliseconds limit);
    void tick();

    struct Question;
    std::deque<std::function<bool()>> m_kept;
    std::vector<std::function<void()>> m_listeners;
    QTimer m_timer;
    // Since when the list was found busy, or the user last asked to retry.
    std::chrono::steady_clock::time_point m_busySince;
    std::shared_ptr<Question> m_question;
    bool m_quiet = false;
};
