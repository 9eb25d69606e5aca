// The print run of a queue: when a page is due, the Print, Pause, Cancel and Remove actions, the
// system print dialog and the output file, and the queue's state after a failed run.

#include "PrintQueue.h"

#include "PrintDialogs.h"
#include "PrintItem.h"
#include "PrintLayout.h"
#include "PrintQueueView.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>

#include <atomic>
#include <cmath>

namespace {

// Exchanged and read atomically: the release in install pairs with the acquire in current, so a
// thread that sees the pointer also sees the finished object behind it.
std::atomic<PrintDialogs *> g_installedDialogs{nullptr};

} // namespace

PrintDialogs::~PrintDialogs() = default;

// The base class answers each question as a cancel. With no dialogs installed, a caller therefore
// stops as it would for a user who declined, and does not print with unconfirmed settings.
bool PrintDialogs::askPrinter(QPrinter &printer, QWidget *parent)
{
    Q_UNUSED(parent);
    qDebug().noquote() << QStringLiteral("No print dialog to show for the printer %1; taken as cancelled").arg(printer.printerName());
    return false;
}

bool PrintDialogs::askPageSetup(QPrinter &printer, QWidget *parent)
{
    Q_UNUSED(parent);
    qDebug().noquote() << QStringLiteral("No page setup to show for the printer %1; taken as cancelled").arg(printer.printerName());
    return false;
}

QString PrintDialogs::askOutputFile(const QString &start, QWidget *parent)
{
    Q_UNUSED(parent);
    qDebug().noquote() << QStringLiteral("No file chooser to ask for the print file (from %1); taken as cancelled").arg(start);
    return QString();
}

PrintDialogs *PrintDialogs::current()
{
    // Lives as long as the program, so callers get a usable object whether or not dialogs are
    // installed and need no null check.
    static PrintDialogs cancelling;
    PrintDialogs *installed = g_installedDialogs.load(std::memory_order_acquire);
    return installed ? installed : &cancelling;
}

// Returns the dialogs installed before, or null, and deletes nothing: both objects stay the
// caller's. Installing null brings the cancelling fallback back.
PrintDialogs *PrintDialogs::install(PrintDialogs *dialogs)
{
    return g_installedDialogs.exchange(dialogs, std::memory_order_acq_rel);
}

// "Proof.PS" gives "Proof.pdf"; names with another ending pass unchanged. The stored setting keeps
// its old ending, since only the returned copy is altered.
QString PrintQueue::printFileName() const
{
    if (m_outputFileName.endsWith(QStringLiteral(".ps"), Qt::CaseInsensitive))
        return m_outputFileName.chopped(3) + QStringLiteral(".pdf");
    return m_outputFileName;
}

bool PrintQueue::isRunnable()
{
    return imagesPerPage() > 0 && totalCount() > 0;
}

// Decides whether a page is due and brings the pause state, the marks and the dialog's controls
// into line with the answer, so a call is more than a question. The counts are taken under the
// lock and the lock is let go before the dialog is called, because the dialog may ask the queue
// back and m_lock cannot be taken twice by one thread.
bool PrintQueue::hasWorkToDo()
{
    const int n = imagesPerPage();
    int waiting = 0;
    int cleared = 0;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        waiting = int(m_waitingItems.size());
        for (const QList<PrintItem *> *list : {&m_waitingItems, &m_activeItems}) {
            for (const PrintItem *item : *list)
                cleared += item->m_clearedToPrint ? 1 : 0;
        }
        // -1 stands for no items at all. It differs from 0, where nothing waits but active items
        // are still under way and the checks below go on.
        if (m_waitingItems.isEmpty() && m_activeItems.isEmpty())
            waiting = -1;
    }
    if (waiting < 0 || n <= 0) {
        setPaused(true);
        m_partialPages = !m_continuousPrinting;
        if (m_dialog)
            m_dialog->enableDialogControls(true);
        return false;
    }

    if (m_stopped) {
        // Stopped: the run ends here, paused, so that Print starts it again.
        setPaused(true);
        setClearedToPrint(false);
        m_partialPages = !m_continuousPrinting;
        if (m_dialog)
            m_dialog->enableDialogControls(true);
        return false;
    }

    bool ready = false;
    // With four images to a page, a continuous queue holds three waiting items back and is ready
    // at the fourth; a marked item makes it ready sooner. Either way it waits until the print
    // dialog has been accepted, unless it prints to a file. Other queues need marked items and the
    // permission that hitPrintButton gives through m_partialPages.
    if (m_continuousPrinting)
        ready = (waiting >= n || cleared > 0) && (m_outputToFile || !m_needsToShowPrintDialog);
    else
        ready = cleared > 0 && m_partialPages;

    // Only a continuous queue gets here, as the other kind is not ready without marked items. At
    // most n items are marked: with n = 2 and waiting jobs 5, 5, 6, the two items of job 5 go and
    // 6 waits for the next call.
    if (ready && cleared == 0) {
        // A continuous queue takes the next page's worth of the oldest job on.
        if (m_dialog)
            m_dialog->enableDialogControls(false);
        {
            std::lock_guard<std::mutex> locked(m_lock);
            const int job = m_waitingItems.first()->m_jobId;
            int marked = 0;
            for (PrintItem *item : std::as_const(m_waitingItems)) {
                if (marked >= n)
                    break;
                if (item->m_jobId >= job) {
                    item->m_clearedToPrint = true;
                    ++marked;
                }
            }
        }
        setPaused(false);
    } else if (!ready && cleared > 0) {
        // Marked items that may not print now lose their marks, so that they do not go out later
        // without a new start.
        setPaused(true);
        setClearedToPrint(false);
        m_partialPages = !m_continuousPrinting;
    } else if (!ready && m_continuousPrinting) {
        setPaused(true);
        m_partialPages = false;
    }
    if (m_dialog)
        m_dialog->enableDialogControls(!ready);
    return ready;
}

// Marks waiting items for printing without starting a page itself; hasWorkToDo picks the marks up.
// Unlike a continuous queue's own marking, it is not limited to one page. The dialog is called
// before the lock is taken.
void PrintQueue::hitPrintButton()
{
    m_stopped = false;
    m_partialPages = true;
    if (m_dialog)
        m_dialog->enableDialogControls(false);
    std::lock_guard<std::mutex> locked(m_lock);
    if (m_waitingItems.isEmpty())
        return;
    const int job = m_waitingItems.first()->m_jobId;
    for (PrintItem *item : std::as_const(m_waitingItems)) {
        if (item->m_jobId >= job)
            item->m_clearedToPrint = true;
    }
}

void PrintQueue::doPause()
{
    qDebug("doPause");
    setPaused(!m_paused);
    if (!m_paused) {
        // hasWorkToDo would end the run again at once if the stop flag were still up, so it is
        // lowered before the controller is told of the change.
        m_stopped = false;
        PrintControllerAsset::instance()->queueChanged();
    }
}

// Takes no item out of the queue. The flag stays up until hitPrintButton or a resume through
// doPause lowers it.
void PrintQueue::stopAfterPage()
{
    qDebug("stopAfterPage");
    // Cleared waiting items would be taken by the next page: none is cleared any more, and the
    // flag keeps a continuous queue from clearing the next page's worth itself.
    m_stopped = true;
    setClearedToPrint(false);
    m_partialPages = !m_continuousPrinting;
}

void PrintQueue::doCancel()
{
    qDebug("doCancel");
    for (;;) {
        PrintItem *last = nullptr;
        {
            // The lock covers only the look at the list and is released before removeItem is
            // called. The loop ends once the waiting list is empty, so it relies on removeItem
            // taking the item out; active items are not touched.
            std::lock_guard<std::mutex> locked(m_lock);
            if (m_waitingItems.isEmpty())
                break;
            last = m_waitingItems.last();
        }
        removeItem(last, false);
    }
}

void PrintQueue::doRemove()
{
    qDebug("doRemove");
    if (!m_dialog)
        return;
    const QList<PrintItem *> selected = m_dialog->selectedItems();
    for (PrintItem *item : selected) {
        // Deselected while the item still exists: after the removal the pointer must not be used.
        // The loop runs over its own list, which the changing selection does not disturb.
        m_dialog->deselectItem(item);
        removeItem(item, false);
    }
}

void PrintQueue::handlePrintError()
{
    setClearedToPrint(false);
    QList<PrintItem *> rows;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        m_paused = true;
        // The list is copied so that the dialog can be updated after the lock is released. The
        // items stay in the queue, and Print can start them again.
        rows = m_waitingItems;
    }
    if (!m_dialog)
        return;
    for (PrintItem *item : std::as_const(rows))
        m_dialog->setItemStatus(item, tr("batched"));
    m_dialog->setPrintButtonText(tr("Print"));
}

void PrintQueue::checkShowPrintDialog()
{
    const int n = imagesPerPage();
    if (totalCount() == 0 || n <= 0 || !m_continuousPrinting || m_outputToFile || !m_needsToShowPrintDialog)
        return;
    if (waitCount() >= n || clearedToPrintCount() > 0)
        doShowPrintDialog();
}

bool PrintQueue::showPrintDialog(bool force)
{
    if (!m_printer)
        rebuildPrinter(true);
    // Stays true when no dialog was due, so the caller goes on without a question; false comes
    // only from a dialog that was declined or could not be shown.
    bool answer = true;
    if (force && !m_outputToFile)
        answer = doShowPrintDialog();
    const int n = imagesPerPage();
    if (m_continuousPrinting && n > 0 && waitCount() >= n && m_needsToShowPrintDialog)
        answer = doShowPrintDialog();
    return answer;
}

bool PrintQueue::doShowPrintDialog()
{
    if (!m_printer)
        rebuildPrinter(true);
    QWidget *parent = m_dialog ? m_dialog->window() : nullptr;
    if (!m_printer->isValid() || QPrinterInfo::availablePrinterNames().isEmpty()) {
        Prompter::current()->tellInformationBox(tr("No Printer Available"), tr("You must configure a printer."),
                                                QString(), parent);
        return false;
    }
    // The dialog works on the queue's own printer. On a cancel the queue's stored settings have
    // not been touched, and the dialog stays due.
    if (!PrintDialogs::current()->askPrinter(*m_printer, parent))
        return false;

    bool changed = false;
    if (!m_printer->outputFileName().isEmpty()) {
        // The file is the queue's own setting, written through its own output, not the dialog's.
        m_printer->setOutputFileName(QString());
        // The queue's file name is kept if its folder exists; otherwise the user is asked for one,
        // and a cancel there ends the whole dialog as declined.
        if (m_outputFileName.isEmpty() || !QFileInfo(m_outputFileName).absoluteDir().exists()) {
            if (!showGetPrintFileName())
                return false;
        }
        m_outputToFile = true;
        changed = true;
    }

    // Everything the dialog chose is read before rebuildPrinter runs, because that puts the
    // queue's stored values back on the printer.
    const QString printerName = m_printer->printerName();
    const QSizeF paper = m_printer->paperRect(QPrinter::Inch).size();
    const QMarginsF margins = m_printer->pageLayout().margins(QPageLayout::Inch);
    const QPageLayout::Orientation orientation = m_printer->pageLayout().orientation();
    const QPrinter::PaperSource source = m_printer->paperSource();
    const bool newPrinter = printerName != m_printerName;
    // Stored sizes are rounded, so a hundredth of an inch is allowed: 8.27 against 8.2677 is the
    // same paper, 8.5 against 8.27 is a new one.
    const bool newPaper = std::fabs(float(paper.width()) - float(m_paperSize.width())) >= 0.01f
                          || std::fabs(float(paper.height()) - float(m_paperSize.height())) >= 0.01f;
    const bool newMargins = margins != m_margins;
    const bool newOrientation = orientation != m_orientation;
    const bool newSource = source != m_paperSource;
    if (newPrinter) {
        m_printerName = printerName;
        setDefaultMetrics(printerName);
    }
    if (newPaper) {
        m_paperSize = paper;
        m_pageSize = storedPageSizeId(m_printer->pageLayout().pageSize());
    }
    if (newMargins)
        m_margins = margins;
    if (newOrientation)
        m_orientation = orientation;
    if (newSource)
        m_paperSource = source;
    changed = changed || newPrinter || newPaper || newMargins || newOrientation || newSource;
    if (changed) {
        // False keeps the printer object the dialog has just set up. A failed save is only logged,
        // and the new settings still hold for this session.
        rebuildPrinter(false);
        if (!saveQueue())
            qDebug().noquote() << QStringLiteral("Print queue %1: the printer's settings could not be saved").arg(name());
        regenLayout();
        if (m_dialog)
            m_dialog->printerSettingsChanged();
    }
    // Lowered only once the dialog was accepted; each earlier return leaves it up. This is what
    // lets a continuous queue pass hasWorkToDo, and a printer made anew raises it again.
    m_needsToShowPrintDialog = false;
    return true;
}

bool PrintQueue::showGetPrintFileName()
{
    QWidget *parent = m_dialog ? m_dialog->window() : nullptr;
    const QString chosen = PrintDialogs::current()->askOutputFile(m_outputFileName, parent);
    // A cancel changes nothing. A chosen name also switches the queue to file output and is saved
    // at once; if saving fails the name still counts, and true is returned.
    if (chosen.isEmpty())
        return false;
    m_outputFileName = chosen;
    m_outputToFile = true;
    if (!saveQueue())
        qDebug().noquote() << QStringLiteral("Print queue %1: the output file could not be saved").arg(name());
    return true;
}
