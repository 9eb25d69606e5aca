#pragma once

#include "DbID.h"
#include "MString.h"

#include <QList>
#include <QObject>

#include <functional>

class Pipe;
class PipeListener;
class QEvent;

// The receiver of the program's custom events (CustomEvents.h): code on any thread, and start-up
// code before the event loop runs, reaches the GUI through it. One exists, made by the main
// window (or by the start-up before it) and registered with Globals::setCEHandler; it has no
// parent and lives for the rest of the run. GUI thread, except the posting calls named below.
//
// While the globals say the start-up is running, every event is held (copied) and delivered, in
// arrival order and ahead of anything queued later, when the start-up done event arrives: windows
// that the events need may not exist yet. The flag is cleared first, so nothing is held twice.
//
// Progress messages go straight to the splash screen while it is up and the main window is not
// visible; afterwards they only post a status-bar event, which shows nothing.
class CEHandler : public QObject
{
    Q_OBJECT

public:
    CEHandler();
    ~CEHandler() override;

    // Upward calls, installed by the layers that own the windows; without one the event has no
    // effect. The browser shows a container, unless it shows it already.
    using ShowContainer = std::function<void(const DbID &container)>;
    static void setShowContainerHook(ShowContainer hook);

    // Accepted and ignored: the handler keeps no listeners.
    void addPipeListener(PipeListener *listener, Pipe *pipe, int kind);
    void removePipeListener(PipeListener *listener, Pipe *pipe);

    // The events held during the start-up, oldest first.
    int heldEventCount() const { return m_held.size(); }

    // Posts the event (taking it) to the handler; any thread. Events for the handler are posted
    // through here rather than straight to Qt, so that the handler's reading of an event is ordered
    // after its making by a lock ThreadSanitizer sees (Qt's post-event list is not instrumented).
    void post(QEvent *event);

public slots:
    // Any thread (a worker's message is carried to the splash screen on the GUI thread).
    void message(const MString &text);
    void message(const MString &text, int milliseconds);
    // These only post; any thread.
    void clear();
    void updatePreviewStatus();
    void pipeDone(Pipe *pipe);
    // Asks the user (through the prompter) to free disk space at the path and waits for the
    // answer; true when the user cancelled (or the question could not be asked). Any thread: a
    // worker blocks until the GUI thread has the answer; several workers may wait at once, each
    // for its own question. On the GUI thread the question is asked directly.
    bool diskIsFull(const QString &path);

protected:
    void customEvent(QEvent *event) override;

private:
    void dispatch(QEvent *event);
    // The start-up is over: the held events go out again.
    void releaseHeldEvents();
    // Asks the disk-full question and hands the answer to the waiting worker.
    void answerDiskFull(QEvent *event);

    QList<QEvent *> m_held; // owned copies
};
