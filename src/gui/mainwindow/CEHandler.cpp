#include "CEHandler.h"

#include "CustomEvents.h"
#include "Globals.h"
#include "MSplashScreen.h"
#include "MarletMainWindow.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

struct DiskFullAnswer
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool cancelled = true;
};

namespace {

CEHandler::ShowContainer s_showContainer;

// Taken by the posting thread around the post and by the GUI thread before it reads an event.
std::mutex s_postOrder;

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The disk-full question: Cancel is the default, and a question that could not be asked counts
// as cancelled, so that a worker never writes on into a full disk unasked.
bool askDiskFull(const QString &path)
{
    const QString text = QCoreApplication::translate("CEHandler", "Disk full:") + u'\n' + path + QStringLiteral("\n\n")
            + QCoreApplication::translate("CEHandler", "Please free some disk space and click \"Ok\"");
    const std::optional<bool> ok = Prompter::current()->askOkCancel(QCoreApplication::translate("CEHandler", "Disk Full"), text);
    return !ok.value_or(false);
}

} // namespace

CEHandler::CEHandler() = default;

CEHandler::~CEHandler()
{
    qDeleteAll(m_held);
}

void CEHandler::setShowContainerHook(ShowContainer hook)
{
    s_showContainer = std::move(hook);
}

void CEHandler::addPipeListener(PipeListener *, Pipe *, int)
{
}

void CEHandler::removePipeListener(PipeListener *, Pipe *)
{
}

void CEHandler::message(const MString &text)
{
    message(text, -1);
}

void CEHandler::message(const MString &text, int milliseconds)
{
    MSplashScreen *splash = globals ? globals->splashScreen() : nullptr;
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    if (splash && (!window || !window->isVisible())) {
        const QString line = text;
        if (onGuiThread())
            splash->message(line, Qt::AlignLeft, QColor(QStringLiteral("#cccccc")));
        else
            QMetaObject::invokeMethod(splash, [splash, line] {
                splash->message(line, Qt::AlignLeft, QColor(QStringLiteral("#cccccc")));
            }, Qt::QueuedConnection);
        return;
    }
    post(new StatusBarEvent(text, milliseconds, false));
}

void CEHandler::clear()
{
    post(new StatusBarEvent(MString(), -1, true));
}

void CEHandler::updatePreviewStatus()
{
    post(new PreviewStatusEvent());
}

void CEHandler::pipeDone(Pipe *pipe)
{
    post(new PipeDoneEvent(pipe));
}

bool CEHandler::diskIsFull(const QString &path)
{
    // On the GUI thread an event would wait for the very loop the caller blocks.
    if (onGuiThread())
        return askDiskFull(path);
    auto answer = std::make_shared<DiskFullAnswer>();
    post(new DiskFullEvent(path, answer));
    std::unique_lock<std::mutex> lock(answer->mutex);
    answer->answered.wait(lock, [&] { return answer->done; });
    return answer->cancelled;
}

void CEHandler::post(QEvent *event)
{
    std::lock_guard<std::mutex> lock(s_postOrder);
    QCoreApplication::postEvent(this, event);
}

void CEHandler::customEvent(QEvent *event)
{
    {
        std::lock_guard<std::mutex> lock(s_postOrder);
    }
    const int type = event->type();
    if (type == CustomEventType::StartupDone) {
        releaseHeldEvents();
        return;
    }
    if (globals && globals->startingUp()) {
        m_held.append(event->clone());
        return;
    }
    dispatch(event);
}

void CEHandler::releaseHeldEvents()
{
    if (globals)
        globals->setStartingUp(false);
    // Delivered here, in their order, rather than posted once more: posted again they would come
    // after events queued since, and could be held again if the flag were still set.
    const QList<QEvent *> held = std::exchange(m_held, {});
    for (QEvent *event : held) {
        dispatch(event);
        delete event;
    }
}

void CEHandler::dispatch(QEvent *event)
{
    switch (int(event->type())) {
    case CustomEventType::StatusBar:
    case 1025:
    case CustomEventType::Histogram:
    case CustomEventType::PrintDrawing:
    case 1036:
    case 1037:
    case 1038:
    case 1040:
    case CustomEventType::Camera: // no tethered camera in this system
        return;
    case CustomEventType::ShowContainer:
        if (auto *show = dynamic_cast<ShowContainerEvent *>(event); show && s_showContainer)
            s_showContainer(show->id());
        return;
    case CustomEventType::Exit:
        qDebug("CEHandler::customEvent() exit");
        QCoreApplication::exit(1);
        return;
    case CustomEventType::DiskFull:
        answerDiskFull(event);
        return;
    case CustomEventType::DeleteQObject:
        if (auto *deletion = dynamic_cast<DeleteQObjectEvent *>(event))
            delete deletion->object();
        return;
    default:
        qDebug("Unknown custom event");
        return;
    }
}

void CEHandler::answerDiskFull(QEvent *event)
{
    auto *diskFull = dynamic_cast<DiskFullEvent *>(event);
    if (!diskFull || !diskFull->answer())
        return;
    const bool cancelled = askDiskFull(diskFull->path());
    DiskFullAnswer &answer = *diskFull->answer();
    {
        std::lock_guard<std::mutex> lock(answer.mutex);
        answer.cancelled = cancelled;
        answer.done = true;
    }
    answer.answered.notify_all();
}
