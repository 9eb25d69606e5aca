#pragma once

#include <QObject>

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

private:
    void signalled();

    QSocketNotifier *m_notifier = nullptr;
    bool m_requested = false;
};
