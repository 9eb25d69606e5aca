/*
 * Runs the wait as a chain of single-shot timers: the constructor quiets the queues and arms the
 * first, and timerExpired() tries to halt and either finishes the dialog or arms the next. The
 * outcome also goes into process-wide flags that outlive the dialog.
 */
#include "WaitForShutDownDialog.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "PrintQueue.h"
#include "RegisteredQueue.h"
#include "ResourceManager.h"
#include "Workie.h"
#include "WorkieHub.h"

#include "ui_WaitForShutDownDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include <atomic>

namespace {

std::function<bool()> s_halt;
// This flag and s_gaveUp are only ever set here, never cleared.
std::atomic<bool> s_resourcesHalted{false};
std::atomic<bool> s_hurried{false};
std::atomic<bool> s_gaveUp{false};
int s_pollIntervalMs = WaitForShutDownDialog::kPollIntervalMs;

} // namespace

WaitForShutDownDialog::WaitForShutDownDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::WaitForShutDownDialog>())
{
    m_ui->setupUi(this);
    m_label = m_ui->m_label;
    LumoraStyle::Style::instance()->applyTo(this);

    setCursor(Qt::WaitCursor);
    pauseBatchQueues();
    emptyPrintQueues();
    // Armed again only after a try has returned, so tries never overlap.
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

void WaitForShutDownDialog::hurry(bool hurried)
{
    s_hurried = hurried;
}

bool WaitForShutDownDialog::hurried()
{
    return s_hurried.load();
}

bool WaitForShutDownDialog::gaveUp()
{
    return s_gaveUp.load();
}

void WaitForShutDownDialog::setPollInterval(int milliseconds)
{
    s_pollIntervalMs = milliseconds;
}

// Entries that are no Workie are passed over.
void WaitForShutDownDialog::pauseBatchQueues()
{
    if (!globals)
        return;
    for (RegisteredQueue *queue : std::as_const(globals->getBatchList())) {
        if (auto *job = dynamic_cast<Workie *>(queue))
            WorkieHub::pauseJob(job->id(), true);
    }
}

void WaitForShutDownDialog::emptyPrintQueues()
{
    if (!globals)
        return;
    // The waiting items go; a page the printer is being sent finishes within the wait, since
    // cutting it off would leave a half-printed sheet.
    for (RegisteredQueue *queue : std::as_const(globals->getPrintList())) {
        if (auto *print = dynamic_cast<PrintQueue *>(queue))
            print->doCancel();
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
    // m_pollsLeft starts at 40 and is tested before it is lowered, so the 41st try is the last,
    // about 20.5 seconds in plus the time the tries take. Hurried, the 4th is the last; if the
    // hurry comes later than that, the next try is.
    if (m_halted || m_pollsLeft <= 0 || (s_hurried && m_polls >= kHurriedPolls)) {
        // Set before finishing, so closeEvent() lets a close event through from here on.
        m_done = true;
        if (!m_halted)
            s_gaveUp = true;
        // done(), not close(): a dialog that was never shown gets no close event, and exec()
        // must still return.
        QDialog::done(QDialog::Accepted);
        return;
    }
    --m_pollsLeft;
    QTimer::singleShot(s_pollIntervalMs, this, &WaitForShutDownDialog::timerExpired);
}

// QDialog turns Escape into reject(), whose default would end exec() before the wait is over.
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
