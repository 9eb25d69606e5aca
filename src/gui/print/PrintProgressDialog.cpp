/*
 * Shows one print queue's settings and its list of items, and lets the user change both. The queue
 * holds the state: a slot writes the new value into it, has it rebuild its printer or layout where
 * the value calls for that, and saves it, while the queue answers through the view methods that
 * set rows, page label and buttons. The constructor reads the queue into the controls before it
 * connects most of them to slots, so that filling them does not write back. Setting a control from
 * code later can fire its slot, which is why several methods hold a QSignalBlocker and others
 * depend on the order of their steps. The item rows stand in the queue's rank order, and finding
 * the place of a row relies on it.
 */
#include "PrintProgressDialog.h"

#include "CPresetsDataModel.h"
#include "FilePrintBatch.h"
#include "FileUtils.h"
#include "Globals.h"
#include "ICCManager.h"
#include "LumoraStyle.h"
#include "ScreenFit.h"
#include "MAssert.h"
#include "PresetPicker.h"
#include "PrintFormatPage.h"
#include "PrintDialogs.h"
#include "PrintItem.h"
#include "PrintQueue.h"
#include "PrintQueueItems.h"
#include "Prompter.h"
#include "QueueNotifier.h"
#include "SelectionMime.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QPrinterInfo>
#include <QSettings>
#include <QSignalBlocker>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Settings key of the folder the profile chooser opens in next time; it is written only after a
// chosen profile has been accepted.
const char kProfileFolderKey[] = "/LastPrompt/PrintProfileFolder";

// Gives an empty string when globals is null, so callers can append to it without a test of their
// own.
QString systemHome()
{
    return globals ? globals->getSystemHome().qstring() : QString();
}

// Builds the path without looking whether the file is there; the caller tests that before it gives
// the path to the queue.
QString builtInProfile()
{
    return systemHome() + QStringLiteral("/Profiles/srgb.icm");
}

// Where the profile chooser opens when the user has not chosen a folder before: the user's own
// ICC folder, else the first system colour folder that exists, else the program's profiles.
QString profileStartFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty variable counts as unset, as the XDG base directory rules have it.
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    const QString userIcc = dataHome + QStringLiteral("/icc");
    if (QFileInfo(userIcc).isDir())
        return userIcc;
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // The order of the list is the order of preference: with the default value,
    // /usr/local/share/color/icc is tried before /usr/share/color/icc. Empty pieces, as in "a::b",
    // are skipped, or they would be tested as /color/icc.
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString colour = dir + QStringLiteral("/color/icc");
        if (QFileInfo(colour).isDir())
            return colour;
    }
    return systemHome() + QStringLiteral("/Profiles/");
}

} // namespace

PrintProgressWidget::PrintProgressWidget(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
}

// m_widget is a member and also a Qt child of the dialog. That works because members are destroyed
// before the QDialog base: the widget takes itself off the child list before the base deletes the
// children that are left.
PrintProgressDialog::PrintProgressDialog(PrintQueue *queue, QWidget *over)
    : QDialog(nullptr), m_widget(this), m_queue(queue), m_over(over)
{
    setObjectName(QStringLiteral("Print Progress"));
    setModal(false);
    setWindowFlags(Qt::Tool);
    // Having no parent, it would otherwise count as a main window that keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    LumoraStyle::Style::instance()->applyTo(this);

    // Done before the controls are filled, because initPrinterComboBox takes the name it selects
    // from the queue's printer object.
    if (!m_queue->printer())
        m_queue->rebuildPrinter(true);
    setCaption();

    setAcceptDrops(true);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(&m_widget, 0, 0);

    // The names take the room, which the short state words do not need.
    QHeaderView *header = m_widget.m_listView->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    m_widget.m_addPresetButton->setIconFile(systemHome() + QStringLiteral("/images/addButton.svg"));
    m_widget.m_removePresetButton->setIconFile(systemHome() + QStringLiteral("/images/removeButton.svg"));

    const QList<PrintFormatPage *> pages{m_widget.m_customFormatWidget, m_widget.m_fixedFormatWidget,
                                         m_widget.m_nxMFormatWidget, m_widget.m_contactFormatWidget};
    // Two passes, so that each page has its queue before the first setConfig runs.
    for (PrintFormatPage *page : pages)
        page->setQueue(m_queue);
    for (PrintFormatPage *page : pages)
        page->setConfig();
    m_widget.m_previewWidget->setQueue(m_queue);
    // The pages' own layouts do not hold their least height inside the frame's sheet, so the
    // stack asks for the tallest page's natural size: squeezed, the contact page's caption
    // controls lay over each other.
    int pageHeight = 0;
    for (PrintFormatPage *page : pages)
        pageHeight = std::max(pageHeight, page->sizeHint().height());
    m_widget.m_widgetStack->setMinimumHeight(pageHeight);
    // The layout column is the tall part: on a small screen it scrolls, and the preview, the
    // printer and the buttons below stay in sight.
    ScreenFit::scrollInPlace(m_widget.frameR);
    // At least 800 by 500 where the screen has the room, and never below what the tallest page
    // needs beside its scroll bar.
    const QSize least = QSize(800, 500).boundedTo(ScreenFit::roomFor(this));
    // Worked example: with room for 700 by 450, least becomes 700 by 450; a minimum hint of 640 by
    // 480 then gives a minimum of 700 by 480, the larger of the two in each direction.
    m_widget.setMinimumSize(m_widget.minimumSizeHint().expandedTo(least));
    resize(m_widget.sizeHint().expandedTo(QSize(800, 550)));

    m_widget.m_pauseButton->setText(tr("Print"));
    enablePrintButton(m_queue->paused());
    m_widget.m_continuousPrintingCheck->setChecked(m_queue->continuousPrinting());
    {
        const QSignalBlocker quiet(m_widget.m_formatCombo);
        m_widget.m_formatCombo->setCurrentIndex(m_queue->currentFormat());
    }
    m_widget.m_dpiSpinBox->setValue(m_queue->dpi());
    // The spin box is not connected yet, so the step for the value just set has to be worked out
    // by hand.
    setDpiStep();
    initProfileList();

    m_widget.m_printToFileButton->setToolTip(m_queue->outputFileName());
    m_widget.m_printToFileEdit->setToolTip(m_queue->outputFileName());
    initPrinterComboBox();

    // Connected only now, after the values above are in place: otherwise filling the boxes would
    // run the slots and save the queue with its own values. A unique connection is refused if the
    // same pair is already connected.
    const auto unique = Qt::UniqueConnection;
    PrintProgressWidget *w = &m_widget;
    connect(w->m_prevPageButton, &QPushButton::clicked, this, &PrintProgressDialog::hitPrev, unique);
    connect(w->m_nextPageButton, &QPushButton::clicked, this, &PrintProgressDialog::hitNext, unique);
    connect(w->m_continuousPrintingCheck, &QCheckBox::toggled, this, &PrintProgressDialog::setContinuousPrinting, unique);
    connect(w->m_settingsButton, &QPushButton::clicked, this, &PrintProgressDialog::hitPageSetup, unique);
    connect(w->m_printerComboBox, &QComboBox::currentIndexChanged, this, &PrintProgressDialog::printerSelectionChanged,
            unique);
    // The resolution reaches the queue when editing ends, by Enter or loss of focus, while
    // valueChanged only adjusts the step. Typing 300 therefore does not rebuild the printer for 3
    // and 30 on the way.
    connect(w->m_dpiSpinBox, &QSpinBox::editingFinished, this, &PrintProgressDialog::setdpi, unique);
    connect(w->m_dpiSpinBox, &QSpinBox::valueChanged, this, &PrintProgressDialog::dpiChanged, unique);
    connect(w->m_printToFileCheck, &QCheckBox::toggled, this, &PrintProgressDialog::setPrintToFile, unique);
    connect(w->m_printToFileEdit, &QLineEdit::editingFinished, this, &PrintProgressDialog::printToFileEditingFinished,
            unique);
    connect(w->m_printToFileButton, &QPushButton::clicked, this, &PrintProgressDialog::hitPrintToFileBrowse, unique);
    connect(w->m_formatCombo, &QComboBox::currentIndexChanged, this, &PrintProgressDialog::changeFormat, unique);
    connect(w->m_addPresetButton, &QAbstractButton::clicked, this, &PrintProgressDialog::addPresetButton_clicked, unique);
    connect(w->m_removePresetButton, &QAbstractButton::clicked, this, &PrintProgressDialog::removePresetButton_clicked,
            unique);
    connect(w->m_presetList, &QListWidget::itemDoubleClicked, this, &PrintProgressDialog::presetList_itemDoubleClicked,
            unique);
    connect(w->m_profileComboBox, &QComboBox::currentIndexChanged, this,
            &PrintProgressDialog::profileComboBox_currentIndexChanged, unique);
    connect(w->m_removeButton, &QPushButton::clicked, this, &PrintProgressDialog::hitRemove, unique);
    connect(w->m_pauseButton, &QPushButton::clicked, this, &PrintProgressDialog::hitPause, unique);
    connect(w->m_stopButton, &QPushButton::clicked, this, &PrintProgressDialog::hitStop, unique);
    connect(w->m_okButton, &QPushButton::clicked, this, &QDialog::accept, unique);

    // The format box was set while silent and unconnected, so its slot is called once by hand to
    // bring the matching page to the front of the stack.
    changeFormat(m_queue->currentFormat());

    // setChecked emits nothing when the box already has the state asked for, so for a queue that
    // does not print to a file the file controls are greyed here directly.
    if (!m_queue->outputToFile())
        setFileControls(false);
    m_widget.m_printToFileCheck->setChecked(m_queue->outputToFile());
    m_widget.m_printToFileEdit->setText(m_queue->outputFileName());

    // The chooser comes first: setPresets passes on the controller that is made here.
    buildPresetChooser();
    setPresets(m_queue->presets());
    // Close is the default button, and where the focus starts.
    m_widget.m_okButton->setFocus();
    m_widget.m_okButton->setToolTip(tr("Close the settings; the pictures queued stay queued"));
}

// Close, Escape and the window's own close button all end here, by way of accept or reject. The
// message is for a visible dialog only, so isVisible has to be asked before QDialog::done hides
// the window.
void PrintProgressDialog::done(int result)
{
    const int queued = m_queue ? m_queue->totalCount() : 0;
    if (queued > 0 && isVisible()) {
        const QString name = m_queue->name();
        QString text;
        if (m_queue->paused())
            text = queued == 1 ? tr("1 picture stays in the print queue \"%1\": Print prints it, Remove takes it out.").arg(name)
                               : tr("%1 pictures stay in the print queue \"%2\": Print prints them, Remove takes them out.")
                                         .arg(queued)
                                         .arg(name);
        else
            text = queued == 1 ? tr("1 picture of the print queue \"%1\" is still printing.").arg(name)
                               : tr("%1 pictures of the print queue \"%2\" are still printing.").arg(queued).arg(name);
        Prompter::current()->showTransientMessage(text, 6);
    }
    QDialog::done(result);
}

PrintProgressDialog::~PrintProgressDialog()
{
    // The model is deleted by hand, after which the members and the dialog's Qt children go.
    delete m_presetsModel;
}

void PrintProgressDialog::setCaption()
{
    // Asked of the queue itself, so that a user queue's dialog never makes the built-in queue.
    if (dynamic_cast<FilePrintBatch *>(m_queue))
        setWindowTitle(tr("Print Settings"));
    else
        setWindowTitle(tr("Print Settings - ") + m_queue->name());
}

// --- The queue's view ---------------------------------------------------------------------------

int PrintProgressDialog::previewPage() const
{
    return m_widget.m_previewWidget->page();
}

void PrintProgressDialog::setPreviewPage(int page)
{
    m_widget.m_previewWidget->setPage(page);
}

// On page 1 of 3 only Next is on, on page 3 of 3 only Previous. With a count of 0 and current at 1
// both are off, and the label says so in words instead of "1 of 0".
void PrintProgressDialog::updatePageRange(int current, int count)
{
    m_widget.m_prevPageButton->setEnabled(current > 1);
    m_widget.m_nextPageButton->setEnabled(current < count);
    if (count == 0)
        m_widget.m_pageLabel->setText(tr("no pages"));
    else
        m_widget.m_pageLabel->setText(QObject::tr("Page %1  of %2").arg(current).arg(count));
}

void PrintProgressDialog::regenPreview()
{
    m_widget.m_previewWidget->regenPreview();
}

// Reads the queue's state at the moment of the call, so a change of state has to be made in the
// queue first. With enable true, Stop is off whatever the queue says; with enable false, it comes
// on only for a queue that is neither paused nor stopped and still has items.
void PrintProgressDialog::enablePrintButton(bool enable)
{
    m_widget.m_pauseButton->setEnabled(enable);
    // Print is offered while the queue waits, Stop while it prints.
    m_widget.m_stopButton->setEnabled(!enable && !m_queue->paused() && !m_queue->stopped() && m_queue->totalCount() > 0);
}

void PrintProgressDialog::enableDialogControls(bool enable)
{
    // Qt greys child widgets along with their frame, and on enabling leaves grey those that were
    // disabled on their own. File controls switched off by setFileControls therefore stay off when
    // the frames come back.
    m_widget.frameL->setEnabled(enable);
    m_widget.frameR->setEnabled(enable);
    enablePrintButton(enable);
}

namespace {

// The pointer was stored as void * made from a PrintItem *, so it has to be cast back to exactly
// that type. The row does not own the item.
PrintItem *itemOfRow(const QTreeWidgetItem *row)
{
    return static_cast<PrintItem *>(row->data(0, Qt::UserRole).value<void *>());
}

} // namespace

int PrintProgressDialog::rowIndexFor(int rank) const
{
    // The rows stand in rank order, so the place is found by halving: a queue of thousands of
    // items takes each new row without a walk over the others.
    QTreeWidget *list = m_widget.m_listView;
    // Finds the first row with a higher rank than the one given. For rows ranked 1, 3, 5 and rank
    // 4: middle 1 holds 3, so low becomes 2; middle 2 holds 5, so high becomes 2; the answer is 2,
    // between 3 and 5. An equal rank goes after the rows that have it, and an empty list gives 0.
    int low = 0;
    int high = list->topLevelItemCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_queue->getItemPriority(itemOfRow(list->topLevelItem(middle))) > rank)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void PrintProgressDialog::placeRow(PrintItem *item, QTreeWidgetItem *row)
{
    QTreeWidget *list = m_widget.m_listView;
    // This is -1 for a new row that is not in the list yet.
    const int current = list->indexOfTopLevelItem(row);
    // A row taken out loses its selection, which it takes back in its new place.
    const bool selected = current >= 0 && row->isSelected();
    // The row leaves the list before its new place is looked up: its rank may have changed, and
    // one row out of order would mislead the halving search. takeTopLevelItem does not delete it,
    // so the pointer in m_rows stays good.
    if (current >= 0)
        list->takeTopLevelItem(current);
    list->insertTopLevelItem(rowIndexFor(m_queue->getItemPriority(item)), row);
    if (selected)
        row->setSelected(true);
}

void PrintProgressDialog::addItemRow(PrintItem *item, const QString &status)
{
    // Adding an item a second time only updates its status, so an item never has two rows.
    if (m_rows.contains(item)) {
        setItemStatus(item, status);
        return;
    }
    auto *row = new QTreeWidgetItem(QStringList{item->m_name.qstring(), status});
    row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(item));
    // A long file name is cut in a narrow list: the whole name on a hover.
    row->setToolTip(0, item->m_name.qstring());
    m_rows.insert(item, row);
    placeRow(item, row);
}

void PrintProgressDialog::setItemStatus(PrintItem *item, const QString &status)
{
    // An item without a row is passed over quietly.
    QTreeWidgetItem *row = m_rows.value(item);
    if (!row)
        return;
    row->setText(1, status);
    // An item made active ranks before the waiting ones: its row moves when its neighbours say
    // it stands out of order.
    QTreeWidget *list = m_widget.m_listView;
    const int at = list->indexOfTopLevelItem(row);
    const int rank = m_queue->getItemPriority(item);
    // Only the two neighbours are compared, which is enough while the other rows are in order.
    // With ranks 1, 2, 3, if the last item's rank becomes 0, then 2 < 0 fails and placeRow moves
    // the row to index 0. A row still in its place is left alone, which spares taking it out and
    // putting it back.
    const bool afterPrevious = at == 0 || m_queue->getItemPriority(itemOfRow(list->topLevelItem(at - 1))) < rank;
    const bool beforeNext =
            at + 1 >= list->topLevelItemCount() || m_queue->getItemPriority(itemOfRow(list->topLevelItem(at + 1))) > rank;
    if (!afterPrevious || !beforeNext)
        placeRow(item, row);
}

void PrintProgressDialog::removeItemRow(PrintItem *item)
{
    // Deleting a tree item also takes it out of its tree. For an item without a row take gives
    // null, and deleting null does nothing.
    delete m_rows.take(item);
}

QList<PrintItem *> PrintProgressDialog::selectedItems() const
{
    QList<PrintItem *> items;
    QTreeWidget *list = m_widget.m_listView;
    // Walking the rows from the top gives the items in the order shown, which is the queue's
    // ranking, and not in the order they were selected.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        if (row->isSelected())
            items << itemOfRow(row);
    }
    return items;
}

void PrintProgressDialog::deselectItem(PrintItem *item)
{
    if (QTreeWidgetItem *row = m_rows.value(item))
        row->setSelected(false);
}

void PrintProgressDialog::setPrintButtonText(const QString &text)
{
    m_widget.m_pauseButton->setText(text);
}

void PrintProgressDialog::printerSettingsChanged()
{
    {
        // Without the blocker the new index would reach printerSelectionChanged, which turns
        // printing to a file off. A printer name that is not in the list leaves the selection as
        // it was.
        const QSignalBlocker quiet(m_widget.m_printerComboBox);
        const int found = m_widget.m_printerComboBox->findText(m_queue->printerName(),
                                                               Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0)
            m_widget.m_printerComboBox->setCurrentIndex(found);
    }
    // Brings the file name, its tool tips and the tick box into line with the queue as well.
    printToFileEditingFinished();
}

void PrintProgressDialog::showDialog()
{
    show();
    raise();
    activateWindow();
}

QWidget *PrintProgressDialog::window() const
{
    // The call has to name QDialog: unqualified, it would call this method again without end.
    return QDialog::window();
}

// QWidget::show is not virtual, so the steps here run when show is called on a
// PrintProgressDialog, as showDialog does, and are skipped by a call through a QWidget pointer.
void PrintProgressDialog::show()
{
    // Only switches the controls off for a queue that is at work; switching them on again is left
    // to a later enableDialogControls(true).
    if (m_queue->activeCount() > 0 || m_queue->clearedToPrintCount() > 0)
        enableDialogControls(false);
    // Caption and printer list are read afresh at each opening, as the set of installed printers
    // can change while the dialog is hidden.
    setCaption();
    initPrinterComboBox();
    if (m_over) {
        // A tool window of its own (it has no parent) stands over the window given.
        winId();
        // winId makes the native window, without which windowHandle is still null before the first
        // show. The transient parent is set ahead of QDialog::show so that the window already
        // opens over the other one. m_over turns null by itself when that window is deleted.
        if (QWindow *handle = windowHandle(); handle && m_over->window()->windowHandle())
            handle->setTransientParent(m_over->window()->windowHandle());
    }
    QDialog::show();
}

// --- Printer ------------------------------------------------------------------------------------

void PrintProgressDialog::initPrinterComboBox()
{
    QComboBox *combo = m_widget.m_printerComboBox;
    {
        // Adding names to an empty box selects the first one. Unblocked, that would make the first
        // printer in the list the queue's printer.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItems(QPrinterInfo::availablePrinterNames());
        const bool any = combo->count() > 0;
        const QString tip = any ? QString() : tr("No printers available.");
        combo->setEnabled(any);
        m_widget.m_settingsButton->setEnabled(any);
        combo->setToolTip(tip);
        // Said in the box too: an empty grey list tells the user nothing without a hover.
        combo->setPlaceholderText(tip);
        m_widget.m_settingsButton->setToolTip(tip);
    }
    // Read before the selection below, which is not blocked: once the box is connected, a change
    // of index runs printerSelectionChanged, and that turns file printing off in the queue. The
    // value kept here lets the last lines tick the box again, which sets the queue back through
    // setPrintToFile.
    const bool toFile = m_queue->outputToFile();
    const QString current = m_queue->printer() ? m_queue->printer()->printerName() : QString();
    int found = combo->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // If the queue's printer is not installed, the system's default printer is tried; if that is
    // not in the list either, the selection is left alone.
    if (found < 0)
        found = combo->findText(QPrinterInfo::defaultPrinter().printerName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        combo->setCurrentIndex(found);
    if (toFile)
        m_widget.m_printToFileCheck->setChecked(true);
}

void PrintProgressDialog::printerSelectionChanged(int index)
{
    // Choosing a printer means printing on paper, so output to a file ends even when the printer
    // chosen is the one the queue already has.
    if (m_widget.m_printToFileCheck->isChecked())
        untickPrintToFile();
    const QString name = m_widget.m_printerComboBox->itemText(index);
    // Stops here when the queue's own printer is merely selected again, as initPrinterComboBox
    // does, so that opening the dialog does not rebuild the printer and lay out the pages for
    // nothing.
    if (name == m_queue->printerName())
        return;
    m_queue->setPrinterName(name);
    m_queue->setDefaultMetrics(m_queue->printerName());
    m_queue->rebuildPrinter(true);
    saveQueueOrSay(*m_queue);
    // Comes last, when name, metrics and printer are all those of the new choice.
    m_queue->regenLayout();
}

void PrintProgressDialog::hitPageSetup()
{
    // The page setup dialog works on a temporary printer loaded with the queue's values, so
    // cancelling leaves the queue untouched.
    QPrinter printer(QPrinter::ScreenResolution);
    if (!printer.isValid())
        return;
    if (marlet::printerExists(MString(m_queue->printerName())))
        printer.setPrinterName(m_queue->printerName());
    double left = 0, top = 0, right = 0, bottom = 0;
    m_queue->getMargins(left, top, right, bottom);
    QPageLayout page = printer.pageLayout();
    // A custom size has no standard page size to set, so the temporary printer then keeps its own.
    if (m_queue->pageSize() != PrintQueue::kCustomPageSize)
        page.setPageSize(QPageSize(PrintQueue::pageSizeIdOf(m_queue->pageSize())));
    page.setOrientation(m_queue->orientation());
    // The unit goes first because setMargins reads its numbers in the layout's current unit: 0.25
    // has to mean a quarter of an inch here.
    page.setUnits(QPageLayout::Inch);
    page.setMargins(QMarginsF(left, top, right, bottom));
    printer.setPageLayout(page);
    printer.setPaperSource(m_queue->paperSource());

    if (!PrintDialogs::current()->askPageSetup(printer, this))
        return;

    bool changed = false;
    const QSizeF paper = printer.paperRect(QPrinter::Inch).size();
    const QSizeF stored = m_queue->paperSize();
    // Sizes within a hundredth of an inch count as equal, so rounding does not cause a new layout:
    // 8.27 against 8.268 is no change, 8.5 against 8.27 is one.
    if (std::fabs(float(paper.width() - stored.width())) >= 0.01f ||
        std::fabs(float(paper.height() - stored.height())) >= 0.01f) {
        m_queue->setPaperSize(paper);
        changed = true;
    }
    m_queue->setPageSize(PrintQueue::storedPageSizeId(printer.pageLayout().pageSize()));
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Inch);
    if (margins.left() != left || margins.top() != top || margins.right() != right || margins.bottom() != bottom) {
        m_queue->setMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
        changed = true;
    }
    if (printer.pageLayout().orientation() != m_queue->orientation()) {
        m_queue->setOrientation(printer.pageLayout().orientation());
        changed = true;
    }
    if (printer.paperSource() != m_queue->paperSource()) {
        m_queue->setPaperSource(printer.paperSource());
        changed = true;
    }
    m_queue->rebuildPrinter(false);
    saveQueueOrSay(*m_queue);
    // The printer is rebuilt and the queue saved after any accepted dialog; the pages are laid out
    // again only when paper size, margins, orientation or paper source differ.
    if (changed)
        m_queue->regenLayout();
}

// --- Resolution, file, continuous printing, format ------------------------------------------------

void PrintProgressDialog::setDpiStep()
{
    const int value = m_widget.m_dpiSpinBox->value();
    // Makes the first step up from a value below 100 land on 100: at 72 the step is 28. From 100
    // on the step is 100, so 100 goes to 200 and 150 to 250.
    m_widget.m_dpiSpinBox->setSingleStep(value < 100 ? 100 - value : 100);
}

void PrintProgressDialog::dpiChanged(int value)
{
    Q_UNUSED(value);
    setDpiStep();
}

void PrintProgressDialog::setdpi()
{
    m_queue->setdpi(m_widget.m_dpiSpinBox->value());
    m_queue->rebuildPrinter(false);
    saveQueueOrSay(*m_queue);
}

void PrintProgressDialog::setFileControls(bool enabled)
{
    // The tick box itself is left out, since it is the way to switch these controls on again.
    m_widget.m_printToFileButton->setEnabled(enabled);
    m_widget.m_printToFileEdit->setEnabled(enabled);
}

void PrintProgressDialog::untickPrintToFile()
{
    // Unblocked, the box would run setPrintToFile, which also saves the queue. Here saving is left
    // to the caller.
    const QSignalBlocker quiet(m_widget.m_printToFileCheck);
    m_widget.m_printToFileCheck->setChecked(false);
    setFileControls(false);
    m_queue->setOutputToFile(false);
}

void PrintProgressDialog::setPrintToFile(bool toFile)
{
    setFileControls(toFile);
    // The queue has to know the flag before the user is asked for a file: browsing ends in
    // printToFileEditingFinished, which sets the tick from the queue and would take it away again
    // if the flag were still false.
    m_queue->setOutputToFile(toFile);
    if (toFile && m_queue->outputFileName().isEmpty()) {
        hitPrintToFileBrowse();
        // Still no name means the user gave none, and printing to a file without a name is not
        // kept: the tick is taken back before the queue is saved.
        if (m_queue->outputFileName().isEmpty())
            untickPrintToFile();
    }
    saveQueueOrSay(*m_queue);
}

void PrintProgressDialog::hitPrintToFileBrowse()
{
    if (!m_queue->showGetPrintFileName())
        return;
    m_widget.m_printToFileEdit->setText(m_queue->outputFileName());
    printToFileEditingFinished();
}

void PrintProgressDialog::printToFileEditingFinished()
{
    m_widget.m_printToFileEdit->setText(m_queue->outputFileName());
    // Tests the folder and not the file, which need not exist before printing. If /mnt/stick is
    // gone, a stored /mnt/stick/out.pdf is dropped and printing to a file is turned off.
    if (!QFileInfo(m_queue->outputFileName()).absoluteDir().exists()) {
        m_queue->setOutputFileName(QString());
        m_queue->setOutputToFile(false);
        m_widget.m_printToFileEdit->clear();
    }
    m_widget.m_printToFileButton->setToolTip(m_queue->outputFileName());
    m_widget.m_printToFileEdit->setToolTip(m_queue->outputFileName());
    // If this changes the tick, setPrintToFile runs and saves the queue. Setting it to the state
    // it already has emits nothing, so the two methods do not call each other in a circle.
    m_widget.m_printToFileCheck->setChecked(m_queue->outputToFile());
}

void PrintProgressDialog::setContinuousPrinting(bool continuous)
{
    m_queue->setContinuousPrinting(continuous);
    saveQueueOrSay(*m_queue);
}

void PrintProgressDialog::changeFormat(int format)
{
    m_queue->changeFormat(format);
    // The format number is the index in the format box and also in the stack, so the entries of
    // the one and the pages of the other must keep the same order.
    m_widget.m_widgetStack->setCurrentIndex(format);
    saveQueueOrSay(*m_queue);
}

// --- Output profile -------------------------------------------------------------------------------

void PrintProgressDialog::initProfileList()
{
    QComboBox *combo = m_widget.m_profileComboBox;
    // The list is filled without running profileComboBox_currentIndexChanged, which could
    // otherwise open the file chooser while the dialog is being built.
    const QSignalBlocker quiet(combo);
    const QString profile = m_queue->profileFile();
    const QString base = QFileInfo(profile).completeBaseName();
    if (!profile.isEmpty())
        combo->addItem(base);
    combo->setToolTip(QString());
    const int found = profile.isEmpty() ? -1 : combo->findText(base, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        combo->setCurrentIndex(found);
        combo->setToolTip(profile);
    }
    // Added last, so that a profile put in above stands before it.
    combo->addItem(tr("Browse..."));
    m_lastProfileIndex = combo->currentIndex();
}

void PrintProgressDialog::profileComboBox_currentIndexChanged(int index)
{
    QComboBox *combo = m_widget.m_profileComboBox;
    // What an index means depends on the count: with three entries, 1 is the chosen profile and 2
    // is Browse...; with two, 1 is already Browse...
    M_ASSERT(combo->count() <= 3, "the profile list holds sRGB, one chosen profile and Browse...");
    if (index == 0) {
        m_lastProfileIndex = 0;
        const QString srgb = builtInProfile();
        if (QFileInfo::exists(srgb))
            m_queue->setProfileFile(QFileInfo(srgb).absoluteFilePath());
        else
            qDebug().noquote() << QStringLiteral("Print Settings cannot find") << srgb;
        saveQueueOrSay(*m_queue);
        return;
    }
    if (index == 1 && combo->count() == 3) {
        saveQueueOrSay(*m_queue);
        combo->setToolTip(m_queue->profileFile());
        m_lastProfileIndex = 1;
        return;
    }

    QSettings *store = globals ? globals->appSettings() : nullptr;
    QString start = profileStartFolder();
    // The folder of the last accepted profile goes before the standard places.
    if (store && store->contains(QLatin1String(kProfileFolderKey)))
        start = store->value(QLatin1String(kProfileFolderKey)).toString();
    QString filter = tr("Color Profiles (*.icc *.icm)");
    const QStringList chosen = Prompter::current()->askOpenFiles(tr("Select a printer profile"), start, filter, filter, this);
    // value(0) gives an empty string when the list is empty, where indexing would read past its
    // end.
    const QString file = chosen.value(0);

    // From here on the list is rebuilt, and each change of index would enter this slot again. The
    // blocker is held until the slot returns.
    const QSignalBlocker quiet(combo);
    const QFileInfo info(file);
    // The file is known to exist before ICCManager is asked about it, and the queue is changed
    // only after all three tests pass.
    if (!file.isEmpty() && info.isFile() && ICCManager::validOutputProfile(info.absoluteFilePath())) {
        m_queue->setProfileFile(info.absoluteFilePath());
        saveQueueOrSay(*m_queue);
        // Keeps the list at three entries: from sRGB, A, Browse... the old A goes, B is put in at
        // 1, and the result is sRGB, B, Browse...
        if (combo->count() == 3)
            combo->removeItem(1);
        combo->insertItem(1, info.completeBaseName());
        combo->setCurrentIndex(1);
        combo->setToolTip(m_queue->profileFile());
        m_lastProfileIndex = 1;
        if (store)
            store->setValue(QLatin1String(kProfileFolderKey), info.absolutePath());
        return;
    }
    Prompter::current()->tellInformationBox(tr("Not a valid printer profile."),
                                            tr("Lumora Pro only supports RGB color profiles."), QString(), this);
    // The box still shows Browse..., which is an action and not a profile, so it goes back to the
    // last accepted entry.
    combo->setCurrentIndex(m_lastProfileIndex);
}

// --- Presets --------------------------------------------------------------------------------------

void PrintProgressDialog::buildPresetChooser()
{
    // Fills in the four m_presets pointers, which are null until then; addPresetButton_clicked and
    // setPresets use them.
    presetpicker::buildPresetPicker(this, "PrintProgressDialog", m_presetsDialog, m_presetsView, m_presetsController,
                                    m_presetsModel);
}

void PrintProgressDialog::setPresets(const QString &presets)
{
    presetpicker::setPresets(m_widget.m_presetList, m_presetsController, presets);
}

QString PrintProgressDialog::getPresets() const
{
    // The queue keeps its presets as one string, the paths in list order with commas between them.
    return presetpicker::presetPaths(m_widget.m_presetList).join(QLatin1Char(','));
}

void PrintProgressDialog::storePresets()
{
    m_queue->setPresets(getPresets());
    saveQueueOrSay(*m_queue);
    m_queue->regenLayout();
}

void PrintProgressDialog::addPresetButton_clicked()
{
    // Nothing is saved or laid out again when the chooser ends without a pick.
    if (presetpicker::pickPreset(m_presetsDialog, m_presetsView, m_widget.m_presetList))
        storePresets();
}

void PrintProgressDialog::removePresetButton_clicked()
{
    presetpicker::removeSelectedPresets(m_widget.m_presetList);
    storePresets();
}

void PrintProgressDialog::presetList_itemDoubleClicked(QListWidgetItem *row)
{
    // takeItem hands the row over to the caller, who has to delete it. The row pointer is no
    // longer valid after this line.
    delete m_widget.m_presetList->takeItem(m_widget.m_presetList->row(row));
    storePresets();
}

// --- Pages, printing, removing, drops -------------------------------------------------------------

void PrintProgressDialog::hitPrev()
{
    // setPage only notes the number and draws nothing; it is the call to the queue that follows
    // which acts on the new page.
    m_widget.m_previewWidget->setPage(m_widget.m_previewWidget->page() - 1);
    m_queue->updateNumPages();
}

void PrintProgressDialog::hitNext()
{
    m_widget.m_previewWidget->setPage(m_widget.m_previewWidget->page() + 1);
    m_queue->updateNumPages();
}

void PrintProgressDialog::hitPause()
{
    if (m_queue->totalCount() < 1)
        return;
    if (m_queue->paused()) {
        // The print dialog is asked for only if no item is cleared to print yet and the output
        // goes to a printer. With three items waiting and none cleared it opens, and if it is
        // declined the queue stays paused as it was.
        const bool mayStart = m_queue->clearedToPrintCount() >= 1 || m_queue->outputToFile() ||
                              m_queue->showPrintDialog(true);
        if (!mayStart)
            return;
        m_queue->hitPrintButton();
    }
    // Reached by a queue that was already running as well as by one just started; for the latter
    // hitPrintButton has to come first.
    m_queue->doPause();
    QueueNotifier::staticItemUpdated(m_queue);
}

void PrintProgressDialog::hitStop()
{
    // The page being printed completes; the queue then pauses with the rest queued.
    m_queue->stopAfterPage();
    // Switched off at once, without waiting for the page to end, so that the same run is not
    // stopped twice.
    m_widget.m_stopButton->setEnabled(false);
    QueueNotifier::staticItemUpdated(m_queue);
}

void PrintProgressDialog::hitRemove()
{
    m_queue->doRemove();
    QueueNotifier::staticItemUpdated(m_queue);
}

void PrintProgressDialog::dragEnterEvent(QDragEnterEvent *event)
{
    // The cast looks at the class of the data object itself, so drags that carry another kind of
    // data, such as files from another program, are refused.
    if (qobject_cast<const SelectionMime *>(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PrintProgressDialog::dropEvent(QDropEvent *event)
{
    if (!qobject_cast<const SelectionMime *>(event->mimeData())) {
        event->ignore();
        return;
    }
    const QList<HID> hids = SelectionMime::droppedHids(event->mimeData());
    // A drop that holds no pictures is still accepted, but puts nothing in the queue.
    if (!hids.isEmpty())
        PrintQueueItems::staticQueueItems(hids, m_queue, false);
    event->acceptProposedAction();
}
