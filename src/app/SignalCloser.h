#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into closing the main window on the GUI thread, so that a
// session ending or a kill ends the program through its normal quit: the question while work
// runs, the wait, the clean shut-down. The signal handler only writes a byte to a pipe. One per
// process; GUI thread.
class SignalCloser : public QObject
{
    Q_OBJECT

public:
    SignalCloser();
    ~SignalCloser() override;

    // Whether the handlers are in place.
    bool installed() const { return m_notifier != nullptr; }

private:
    void signalled();

    QSocketNotifier *m_notifier = nullptr;
};
