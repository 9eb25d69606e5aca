#include "MarletApplication.h"

#include "ApplicationKeyFilter.h"
#include "AssetHub.h"
#include "MError.h"
#include "SingleInstance.h"

#include <QDebug>
#include <QFileOpenEvent>
#include <QTimer>

#include <exception>
#include <new>

namespace {

std::function<bool()> s_readyToOpen;
std::function<void(const QStringList &)> s_openFiles;

// How often a file request that came too early looks again.
constexpr int kFileRequestRetryMs = 250;

} // namespace

MarletApplication::MarletApplication(const QString &identity, int &argc, char **argv)
    : QApplication(argc, argv), m_instance(new SingleInstance(identity, QString(), this))
{
    connect(m_instance, &SingleInstance::messageReceived, this, &MarletApplication::messageReceived);
    installEventFilter(this);
}

MarletApplication::~MarletApplication() = default;

bool MarletApplication::isRunning()
{
    return m_instance->isRunning();
}

bool MarletApplication::sendMessage(const QString &message, int timeoutMs)
{
    return m_instance->sendMessage(message, timeoutMs);
}

void MarletApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_instance->setActivationWindow(window, activateOnMessage);
}

void MarletApplication::setFileOpening(std::function<bool()> ready, std::function<void(const QStringList &)> open)
{
    s_readyToOpen = std::move(ready);
    s_openFiles = std::move(open);
}

bool MarletApplication::notify(QObject *receiver, QEvent *event)
{
    // Qt cannot unwind through its dispatch; an exception that did went on out of a box's loop
    // into the code that opened the box, or ended the program. Caught here, the event counts as
    // handled and the loop goes on (decision 3602).
    try {
        return QApplication::notify(receiver, event);
    } catch (const MError &error) {
        qWarning().noquote() << "An event ended in an error:" << error.errorMessage();
        // A catalog that could not be written: told once, and the program closes. The write
        // that threw has already reported it, unless it threw without a report.
        if (error.type() == MError::eDatabase)
            AssetHub::diskError(error.message());
    } catch (const std::bad_alloc &) {
        NotifyHeapExhausted{};
    } catch (const std::exception &error) {
        qWarning() << "An event ended in an error:" << error.what();
    }
    return true;
}

bool MarletApplication::event(QEvent *event)
{
    if (event->type() != QEvent::FileOpen)
        return QApplication::event(event);
    const QString file = static_cast<QFileOpenEvent *>(event)->file();
    if (s_readyToOpen && s_readyToOpen() && s_openFiles) {
        s_openFiles({file});
    } else {
        // Not at once round the queue: that would spin while the start-up runs.
        QTimer::singleShot(kFileRequestRetryMs, this, [this, file] {
            QCoreApplication::postEvent(this, new QFileOpenEvent(file));
        });
    }
    return true;
}

bool MarletApplication::eventFilter(QObject *watched, QEvent *event)
{
    return ApplicationKeyFilter::filterKey(watched, event) || QApplication::eventFilter(watched, event);
}
