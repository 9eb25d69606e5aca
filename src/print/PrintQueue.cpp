/*
 * Moves print items through three lists, waiting, active and printed, and keeps the page count and
 * the dialog in step with them. Queueing appends to the waiting list, a page's items become
 * active, and they are then held as printed until they are either deleted as completed or put back
 * in front of the waiting ones. Methods that change the lists do so under the mutex, release it,
 * and only then touch the dialog or recount, because the recount takes the same mutex again.
 * Layout and page count depend on a printer: without one, no layout is generated and the count
 * assumes one item per page.
 */
#include "PrintQueue.h"

#include "CustomPrintFormat.h"
#include "FixedSizePrintFormat.h"
#include "Globals.h"
#include "GridPrintFormat.h"
#include "PrintItem.h"
#include "PrintQueueView.h"
#include "QueueNotifier.h"

#include <QDebug>

#include <climits>

namespace {

// Holds the one maker shared by all queues. As a function-local static it is constructed on the
// first call, so installing a maker works even during the start-up of other static objects.
PrintQueue::DialogMaker &installedDialogMaker()
{
    static PrintQueue::DialogMaker maker;
    return maker;
}

} // namespace

PrintQueueView::~PrintQueueView() = default;

PrintQueue::PrintQueue(const MString &name) : m_name(name)
{
    // One empty entry per language is made here; setName overwrites entries in place and so relies
    // on the list already having its full length.
    for (int i = 0; i < Globals::kLanguageCount; ++i)
        m_names.append(QString(""));
    // Each slot must hold the class its enum value names, because the typed accessors below cast
    // with static_cast and check nothing at run time.
    m_formats[CustomFormat] = std::make_unique<CustomPrintFormat>();
    m_formats[FixedSizeFormat] = std::make_unique<FixedSizePrintFormat>();
    m_formats[NxMFormat] = std::make_unique<NxMPrintFormat>();
    m_formats[ContactFormat] = std::make_unique<ContactPrintFormat>();
}

PrintQueue::~PrintQueue()
{
    // The dialog's rows point at the items: it goes first.
    m_dialog.reset();
    qDeleteAll(m_waitingItems);
    qDeleteAll(m_activeItems);
    qDeleteAll(m_printedItems);
}

void PrintQueue::setName(const MString &name)
{
    m_name = name;
    for (QString &entry : m_names)
        entry = name.qstring();
}

// --- Formats and pages --------------------------------------------------------------------------

PrintFormat *PrintQueue::format(int index) const
{
    M_ASSERT(index >= 0 && index < PrintFormat::kKindCount, "a print queue has four formats");
    return m_formats[size_t(index)].get();
}

CustomPrintFormat *PrintQueue::customFormat() const
{
    return static_cast<CustomPrintFormat *>(format(CustomFormat));
}

FixedSizePrintFormat *PrintQueue::fixedSizeFormat() const
{
    return static_cast<FixedSizePrintFormat *>(format(FixedSizeFormat));
}

NxMPrintFormat *PrintQueue::nxmFormat() const
{
    return static_cast<NxMPrintFormat *>(format(NxMFormat));
}

ContactPrintFormat *PrintQueue::contactFormat() const
{
    return static_cast<ContactPrintFormat *>(format(ContactFormat));
}

// An index out of range is ignored here, whereas format() asserts on it. Without a printer the
// choice is still recorded, but layout and page count stay as they were.
void PrintQueue::changeFormat(int format)
{
    if (format < 0 || format >= PrintFormat::kKindCount)
        return;
    m_currentFormat = format;
    regenLayout();
}

PrintLayout *PrintQueue::layout() const
{
    return format(m_currentFormat)->layout();
}

// Recounts at the end because another layout can change how many items fit on a page.
// updateNumPages calls back here when there is no layout, so the format has to leave one behind
// for the two calls to end.
void PrintQueue::regenLayout()
{
    if (!m_printer)
        return;
    format(m_currentFormat)->regenLayout(m_printer.get());
    updateNumPages();
}

int PrintQueue::imagesPerPage()
{
    const PrintLayout *current = layout();
    return current ? current->numImages() : 0;
}

void PrintQueue::updateNumPages()
{
    // Laid out once a printer exists; the layout then stays until the next regeneration, which
    // counts the pages itself.
    if (!layout() && m_printer) {
        regenLayout();
        return;
    }
    const PrintLayout *current = layout();
    int capacity = current ? current->numImages() : 0;
    // Keeps the division below valid when there is no layout or the layout has no image cells.
    if (capacity <= 0)
        capacity = 1;
    int waiting = 0;
    int active = 0;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        waiting = int(m_waitingItems.size());
        active = int(m_activeItems.size());
    }
    // Rounds the waiting items up to whole pages and counts the active items as one page, however
    // many they are. With 7 waiting, 2 active and a capacity of 3: (7 + 2) / 3 = 3, plus 1, gives
    // 4 pages.
    m_pageCount = (waiting + capacity - 1) / capacity + (active > 0 ? 1 : 0);
    if (!m_dialog)
        return;
    int page = m_dialog->previewPage();
    // Keeps the preview page between 1 and the page count, or at 0 when there are no pages. Page 5
    // of 4 becomes 4, and page 0 becomes 1 as soon as a page exists.
    if (page > m_pageCount) {
        page = m_pageCount;
        m_dialog->setPreviewPage(page);
    } else if (page == 0 && m_pageCount > 0) {
        page = 1;
        m_dialog->setPreviewPage(page);
    }
    m_dialog->updatePageRange(page, m_pageCount);
    regenPreview();
}

void PrintQueue::regenPreview()
{
    if (!m_dialog)
        return;
    m_dialog->regenPreview();
    m_dialog->enablePrintButton(m_paused);
}

void PrintQueue::updateDialog()
{
    // The recount comes first, so that whoever is notified already reads the new page count.
    updateNumPages();
    QueueNotifier::staticItemUpdated(this);
}

// --- Items --------------------------------------------------------------------------------------

QString PrintQueue::waitingStatus(const PrintItem *item) const
{
    return item->m_clearedToPrint ? tr("Ready to print") : tr("Batched");
}

void PrintQueue::queueItem(PrintItem *item)
{
    M_ASSERT(item, "a queued print item");
    QString status;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        // Tested before the append, while the queue can still be seen to be empty. Items held as
        // printed count as well, so a job queued before they are completed continues the current
        // count.
        if (m_waitingItems.isEmpty() && m_activeItems.isEmpty() && m_printedItems.isEmpty())
            m_completedCount = 0;
        m_waitingItems.append(item);
        status = waitingStatus(item);
    }
    if (m_dialog)
        m_dialog->addItemRow(item, status);
}

bool PrintQueue::removeItem(PrintItem *item, bool removeActive)
{
    bool removed = false;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        // The active list is searched only if the item was not waiting and the caller allows it.
        // An item held as printed is not found by either search, so the call returns false and the
        // item is not deleted.
        removed = m_waitingItems.removeOne(item) || (removeActive && m_activeItems.removeOne(item));
    }
    if (!removed)
        return false;
    // The row goes before the item is deleted, since the dialog's rows point at the items.
    if (m_dialog)
        m_dialog->removeItemRow(item);
    delete item;
    updateDialog();
    return true;
}

void PrintQueue::makeActiveItem(PrintItem *item)
{
    bool moved = false;
    {
        // Both list changes happen under one lock, so another thread's count cannot miss the item
        // or see it twice.
        std::lock_guard<std::mutex> locked(m_lock);
        moved = m_waitingItems.removeOne(item);
        if (moved)
            m_activeItems.append(item);
    }
    if (moved && m_dialog)
        m_dialog->setItemStatus(item, tr("printing"));
}

void PrintQueue::holdPrintedPage()
{
    std::lock_guard<std::mutex> locked(m_lock);
    // Appending keeps the pages in printing order while several of them collect here.
    m_printedItems.append(m_activeItems);
    m_activeItems.clear();
}

void PrintQueue::completePrinted()
{
    QList<PrintItem *> printed;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        // Active items are included, so a page that was not held first is completed too.
        printed = m_printedItems + m_activeItems;
        m_printedItems.clear();
        m_activeItems.clear();
        m_completedCount += int(printed.size());
    }
    for (PrintItem *item : std::as_const(printed)) {
        if (m_dialog)
            m_dialog->removeItemRow(item);
        delete item;
    }
    updateDialog();
}

void PrintQueue::returnUnprinted()
{
    QList<PrintItem *> back;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        // Printed, then active, then waiting restores the queueing order: printed A and B, active
        // C and waiting D become A, B, C, D. Only the returned items lose their cleared flag here;
        // D keeps its own.
        back = m_printedItems + m_activeItems;
        m_printedItems.clear();
        m_activeItems.clear();
        for (PrintItem *item : std::as_const(back))
            item->m_clearedToPrint = false;
        m_waitingItems = back + m_waitingItems;
    }
    if (m_dialog) {
        for (PrintItem *item : std::as_const(back))
            m_dialog->setItemStatus(item, waitingStatus(item));
    }
    updateDialog();
}

int PrintQueue::printedCount() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return int(m_printedItems.size());
}

void PrintQueue::setClearedToPrint(bool cleared)
{
    std::lock_guard<std::mutex> locked(m_lock);
    for (PrintItem *item : std::as_const(m_waitingItems))
        item->m_clearedToPrint = cleared;
}

int PrintQueue::clearedToPrintCount() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    int count = 0;
    for (const QList<PrintItem *> *list : {&m_waitingItems, &m_activeItems}) {
        for (const PrintItem *item : *list)
            count += item->m_clearedToPrint ? 1 : 0;
    }
    return count;
}

// A null item answers false. The item is not looked up in the lists, so the pointer must still be
// valid.
bool PrintQueue::isReleasedForPrinting(const PrintItem *item) const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return item && item->m_clearedToPrint;
}

// Returns a copy of the list, which can be walked without the lock while the queue changes. The
// items themselves are still owned by the queue and may be deleted by it.
QList<PrintItem *> PrintQueue::getItemList()
{
    std::lock_guard<std::mutex> locked(m_lock);
    return m_waitingItems;
}

QList<PrintItem *> PrintQueue::getActiveList() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return m_activeItems;
}

// Ranks follow the order in which dialog() adds rows: printed, active, waiting. With 2 printed and
// 3 active items, the second waiting item gets 2 + 3 + 1 = 6. An unknown item gets the largest int
// and so sorts last.
int PrintQueue::getItemPriority(const PrintItem *item) const
{
    std::lock_guard<std::mutex> locked(m_lock);
    const qsizetype printed = m_printedItems.indexOf(item);
    if (printed >= 0)
        return int(printed);
    const qsizetype active = m_activeItems.indexOf(item);
    if (active >= 0)
        return int(m_printedItems.size() + active);
    const qsizetype waiting = m_waitingItems.indexOf(item);
    if (waiting >= 0)
        return int(m_printedItems.size() + m_activeItems.size() + waiting);
    return INT_MAX;
}

int PrintQueue::waitCount() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return int(m_waitingItems.size());
}

int PrintQueue::activeCount() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return int(m_activeItems.size());
}

int PrintQueue::totalCount() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return int(m_waitingItems.size() + m_activeItems.size() + m_printedItems.size());
}

int PrintQueue::jobId() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return m_jobCounter;
}

int PrintQueue::incrementJobId()
{
    std::lock_guard<std::mutex> locked(m_lock);
    return ++m_jobCounter;
}

// --- The run ------------------------------------------------------------------------------------

void PrintQueue::setPaused(bool paused)
{
    // Texts are collected under the lock and given to the dialog after its release, so the dialog
    // may call back into the queue.
    QList<std::pair<PrintItem *, QString>> labels;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        m_paused = paused;
        for (PrintItem *item : std::as_const(m_waitingItems)) {
            const bool cleared = item->m_clearedToPrint;
            // An item that is not cleared reads "Paused" either way; only a cleared one changes,
            // between "Batched" and "Ready to print".
            labels.append({item, paused ? (cleared ? tr("Batched") : tr("Paused"))
                                        : (cleared ? tr("Ready to print") : tr("Paused"))});
            qDebug("set paused = %s", paused ? "true" : "false");
        }
    }
    if (!m_dialog)
        return;
    for (const auto &[item, status] : std::as_const(labels))
        m_dialog->setItemStatus(item, status);
    m_dialog->enablePrintButton(m_paused);
}

void PrintQueue::setContinuousPrinting(bool continuous)
{
    m_continuousPrinting = continuous;
    // A later setPartialPages can still set the flag independently.
    m_partialPages = !continuous;
}

// --- The dialog ---------------------------------------------------------------------------------

void PrintQueue::setDialogMaker(DialogMaker maker)
{
    installedDialogMaker() = std::move(maker);
}

bool PrintQueue::hasDialogMaker()
{
    return bool(installedDialogMaker());
}

PrintQueueView *PrintQueue::dialog()
{
    if (m_dialog)
        return m_dialog.get();
    if (!installedDialogMaker())
        return nullptr;
    // When the maker returns null nothing is kept, and the next call tries again.
    m_dialog = installedDialogMaker()(*this);
    if (!m_dialog)
        return nullptr;
    // Printed and active rows first, without a state; the waiting rows with theirs.
    QList<PrintItem *> active;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        active = m_printedItems + m_activeItems;
    }
    for (PrintItem *item : active)
        m_dialog->addItemRow(item, QString());
    // getItemList takes the lock itself, so it has to be called after the block above has released
    // it.
    const QList<PrintItem *> waiting = getItemList();
    for (PrintItem *item : waiting)
        m_dialog->addItemRow(item, waitingStatus(item));
    // Runs last, with m_dialog set, so the new dialog gets its page range, preview and print
    // button state.
    updateDialog();
    return m_dialog.get();
}

// --- Settings -----------------------------------------------------------------------------------

void PrintQueue::setMargins(double left, double top, double right, double bottom)
{
    m_margins = QMarginsF(left, top, right, bottom);
}

void PrintQueue::getMargins(double &left, double &top, double &right, double &bottom) const
{
    left = m_margins.left();
    top = m_margins.top();
    right = m_margins.right();
    bottom = m_margins.bottom();
}
