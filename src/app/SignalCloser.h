#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into closing the main window on the GUI thread, so that a
// session ending or a kill ends the program through its normal quit: the question while work
// runs, the wait, the clean shut-down. A signal that comes while the program still starts up
// is remembered (requested()), and the start-up then goes to its shut-down instead of the event
// loop. The signal handler only writes a byte to a pipe. One per process, made right after the
// application object; GUI thread.
class SignalCloser : public QObject
{
    Q_OBJECT

public:
    SignalCloser();
    ~SignalCloser() override;

    // Whether the handlers are in place.
    bool installed() const { return m_notifier != nullptr; }
    // Whether a signal came before the main window was shown.
    bool requested() const { return m_requested; }
    // What the first signal does before it closes anything (the program hurries its quit wait and
    // arms the end's deadline).
    void setOnFirstSignal(std::function<void()> action);
    // The last resort of an end on a signal: should the shut-down itself be held (a worker inside
    // a read the system never answers, and something of the end waiting for it), the process ends
    // with exit code 1 this long after the call, from a thread of its own. The catalogs are then
    // as last committed, since every write is a committed transaction and every whole-file write
    // a checked save; the clean end is not recorded. Armed once a process.
    static void armEndDeadline(std::chrono::milliseconds deadline);

private:
    void signalled();

    QSocketNotifier *m_notifier = nullptr;
    bool m_requested = false;
    std::function<void()> m_onFirstSignal;
};
