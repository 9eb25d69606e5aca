#include "WaitForShutDownDialog.h"

#include "Globals.h"
#include "RegisteredQueue.h"
#include "ResourceManager.h"
#include "Workie.h"
#include "WorkieHub.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include <atomic>

namespace {

std::function<bool()> s_halt;
std::atomic<bool> s_resourcesHalted{false};
int s_pollIntervalMs = WaitForShutDownDialog::kPollIntervalMs;

} // namespace

WaitForShutDownDialog::WaitForShutDownDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WaitForShutDownDialog"));
    setWindowTitle(tr("Lumora"));
    resize(284, 69);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto *inner = new QGridLayout();
    inner->setObjectName(QStringLiteral("gridLayout1"));
    inner->setSpacing(6);
    m_label = new QLabel(
            tr("Lumora Pro is busy shutting down properly. Please wait until the shutdown is complete."), this);
    m_label->setObjectName(QStringLiteral("m_label"));
    m_label->setWordWrap(true);
    inner->addWidget(m_label, 0, 0);
    grid->addLayout(inner, 0, 0);

    setCursor(Qt::WaitCursor);
    pauseBatchQueues();
    QTimer::singleShot(s_pollIntervalMs, this, &WaitForShutDownDialog::timerExpired);
}

WaitForShutDownDialog::~WaitForShutDownDialog() = default;

void WaitForShutDownDialog::setHaltFunction(std::function<bool()> halt)
{
    s_halt = std::move(halt);
}

bool WaitForShutDownDialog::resourcesHalted()
{
    return s_resourcesHalted.load();
}

void WaitForShutDownDialog::setPollInterval(int milliseconds)
{
    s_pollIntervalMs = milliseconds;
}

void WaitForShutDownDialog::pauseBatchQueues()
{
    if (!globals)
        return;
    for (RegisteredQueue *queue : std::as_const(globals->getBatchList())) {
        if (auto *job = dynamic_cast<Workie *>(queue))
            WorkieHub::pauseJob(job->id(), true);
    }
}

void WaitForShutDownDialog::timerExpired()
{
    if (m_done)
        return;
    ++m_polls;
    m_halted = s_halt ? s_halt() : ResourceManager::haltAll();
    if (m_halted)
        s_resourcesHalted = true;
    if (m_halted || m_pollsLeft <= 0) {
        m_done = true;
        // done(), not close(): a dialog that was never shown gets no close event, and exec()
        // must still return.
        QDialog::done(QDialog::Accepted);
        return;
    }
    --m_pollsLeft;
    QTimer::singleShot(s_pollIntervalMs, this, &WaitForShutDownDialog::timerExpired);
}

void WaitForShutDownDialog::reject()
{
}

void WaitForShutDownDialog::closeEvent(QCloseEvent *event)
{
    if (m_done)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
