#pragma once

#include "BatchQueue.h"
#include "MString.h"
#include "PrintControllerAsset.h"

#include <QCoreApplication>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSizeF>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

class ContactPrintFormat;
class CustomPrintFormat;
class FixedSizePrintFormat;
class MSettingsHeading;
class NxMPrintFormat;
class PrintFormat;
class PrintItem;
class PrintLayout;
class PrintQueueView;

// A named print queue: the versions waiting to be printed and everything that decides how they
// print: the four print formats and the current one, the printer with its paper, margins and
// resolution, the output profile and presets, and whether pages go to a printer or into a PDF
// file. Every queue keeps its settings in a ".queue" file in the layouts folder of the user
// home; the built-in "Print" queue (FilePrintBatch) keeps its own. The globals' print list
// holds every queue, "Print" last; the print controller finds them there.
//
// The queue owns its items, its printer, its formats and its dialog. Its printer is made lazily
// by rebuildPrinter. The lock, a plain mutex, guards the two item lists, the items' cleared
// flags and the job counter; it is never held while the queue calls out (the dialog, the
// panes, another locking operation). Everything else runs on the GUI thread: the dialogs and
// panes, the notices, the print controller and the page assets, which are tasks of the GUI
// resource.
class PrintQueue : public Queue, public PrintControllerQueue
{
    Q_DECLARE_TR_FUNCTIONS(PrintQueue)

public:
    enum PrintFormats { CustomFormat = 0, FixedSizeFormat = 1, NxMFormat = 2, ContactFormat = 3 };
    // Which develop settings the queue prints with (stored and carried; rendering reads them).
    enum SettingsMode { CurrentSettings = 0, DefaultSettings = 1, ControlSettings = 2, FileSettings = 3 };
    // The stored page size of a paper without one of the thirty standard sizes of the queue
    // files: the paper size in inches says what it is.
    static constexpr int kCustomPageSize = 30;

    // A queue of that name with the defaults, unlisted, without printer or dialog.
    explicit PrintQueue(const MString &name);
    ~PrintQueue() override;
    PrintQueue(const PrintQueue &) = delete;
    PrintQueue &operator=(const PrintQueue &) = delete;

    // --- Names ----------------------------------------------------------------------------------

    QString name() const override { return m_name; }
    // Sets the display name and every per-language name; neither saves nor moves the file.
    void setName(const MString &name);
    // The per-language names by language number; the first is the one the file is stored under.
    const QStringList &names() const { return m_names; }
    QString firstName() const { return m_names.value(0); }

    // --- The queue file (PrintQueueFile.cpp) ----------------------------------------------------

    // The file of a queue of that name: the user home, "/layouts/", the name encoded as
    // BatchQueue::buildFilename encodes batch queue names, and ".queue".
    static QString buildFilename(const QString &name);
    // This queue's file: buildFilename of its first name; the built-in queue has its own.
    virtual QString queueFilePath() const;
    // Writes the whole file anew, atomically; false (logged) when it could not be written, and
    // then the old file is kept whole.
    bool saveQueue() override;
    // Removes the queue's file; a missing file is no failure.
    bool deleteQueue();
    // Reads the file into the target. False, with the target unchanged, when there is no
    // readable queue file there (missing, not a regular file, too big, unreadable).
    static bool loadQueue(const QString &path, PrintQueue *target);
    // A new queue, owned by the caller, read from the file; named "default" with the defaults
    // when the file could not be read.
    static PrintQueue *loadQueue(const QString &path);
    // Lists the queues at start-up: every "*.queue" of the layouts folder by name ignoring case,
    // then the built-in "Print" queue, whether or not the folder exists. A file that cannot be
    // read, or that names no queue in the interface language, is logged and not listed.
    static void loadAllQueues();

    // --- The printer (PrintQueuePrinter.cpp) -----------------------------------------------------

    // Builds the printer from the stored settings, or with recreate (and on the first call) makes
    // it anew. A new printer takes the queue's printer when it is installed, else the system's
    // default printer, whose name the queue then keeps; it needs the system print dialog again.
    // Without stored paper the printer's defaults are taken first (setDefaultMetrics). The first
    // build also lays out the current format.
    void rebuildPrinter(bool recreate);
    // Takes paper size, margins and orientation from the defaults of the printer of that name
    // (the system's default printer when none of that name is installed).
    void setDefaultMetrics(const QString &printerName);
    QPrinter *printer() override { return m_printer.get(); }
    // With true, the printer writes a PDF file of the queue's output file name with the queue's
    // resolution, paper, margins and orientation; with false it is rebuilt for the printer.
    void enablePrintingToFile(bool enable) override;
    // The stored page size of a Qt page size: the number of one of the thirty standard sizes the
    // queue files know, else kCustomPageSize (the paper size then says what it is); and back.
    static int storedPageSizeId(const QPageSize &size);
    static QPageSize::PageSizeId pageSizeIdOf(int stored);
    // Stores a page size chosen on a printer: its stored id and its size in inches, turned to the
    // queue's orientation.
    void setPaperFromPageSize(const QPageSize &size);

    // --- Formats and pages ----------------------------------------------------------------------

    // Makes the format current (indices 0 to 3; others change nothing) and lays it out.
    void changeFormat(int format);
    int currentFormat() const { return m_currentFormat; }
    // The format of that index (0 to 3), which the queue owns for its whole life.
    PrintFormat *format(int index) const;
    CustomPrintFormat *customFormat() const;
    FixedSizePrintFormat *fixedSizeFormat() const;
    NxMPrintFormat *nxmFormat() const;
    ContactPrintFormat *contactFormat() const;
    // The current format's layout, or null before it was laid out.
    PrintLayout *layout() const;
    // Lays the current format out for the printer (nothing without one), then recounts the pages.
    void regenLayout();
    // Counts the pages the waiting and active items fill, and keeps the dialog's page range and
    // preview within them.
    void updateNumPages();
    // The page count of the last updateNumPages.
    int pageCount() const { return m_pageCount; }
    // The dialog's preview draws its page afresh; the print button is enabled while paused.
    void regenPreview();
    // Recounts the pages and tells the queue panes that the queue changed.
    void updateDialog() override;
    // The items one page takes: the current layout's number of images, 0 without a layout.
    int imagesPerPage() override;

    // --- Items (the lock guards the lists, cleared flags and job counter) ------------------------

    // Takes the item over and appends it to the waiting items; the first item of an empty queue
    // starts a new count of completed items. The caller recounts the pages once the whole job is
    // queued (updateDialog).
    void queueItem(PrintItem *item);
    // Removes and deletes a waiting item, or an active one with removeActive; false when it was
    // not removed (an active item without the flag is left alone). Recounts the pages.
    bool removeItem(PrintItem *item, bool removeActive);
    // Moves a waiting item to the end of the active ones; any other item changes nothing.
    void makeActiveItem(PrintItem *item) override;
    // The active items drawn into the open PDF wait beside it (printed, not yet written).
    void holdPrintedPage() override;
    // The held and active items are printed: removed, deleted and counted as completed.
    void completePrinted() override;
    // The held and active items wait again, before the waiting ones, in their order.
    void returnUnprinted() override;
    // The items drawn into the open PDF, waiting for it to be written.
    int printedCount() const;
    // Sets the cleared flag of every waiting item (active items keep theirs).
    void setClearedToPrint(bool cleared);
    // Cleared items, waiting and active.
    int clearedToPrintCount() const;
    bool isReleasedForPrinting(const PrintItem *item) const override;
    // The waiting items in queueing order; the items on the page being printed; the items the
    // preview shows (kept by the preview, not owned).
    QList<PrintItem *> getItemList() override;
    QList<PrintItem *> getActiveList() const;
    QList<PrintItem *> getPreviewList() const { return m_previewItems; }
    void setPreviewList(const QList<PrintItem *> &items) { m_previewItems = items; }
    // The rank of the item's row in the dialog: active items first, then waiting ones, each by
    // list position; 2147483647 for an item the queue does not hold.
    int getItemPriority(const PrintItem *item) const;

    int waitCount() const;
    int activeCount() const override;
    int totalCount() const override;
    int completedCount() const override { return m_completedCount; }
    void setCompletedCount(int count) { m_completedCount = count; }
    bool isOnHeap() const override { return true; }

    // The job id the next queueing gives its items; incrementJobId advances it under the lock
    // and answers the new value.
    int jobId() const;
    int incrementJobId();

    // --- The run (paused and the flags the print run steers by) ---------------------------------

    bool paused() const { return m_paused; }
    // Sets paused and relabels the waiting rows ("Batched" or "Paused" while paused, "Ready to
    // print" or "Paused" while running); the print button is enabled while paused.
    void setPaused(bool paused);
    // Whether the print controller should print a page of this queue now (PrintRun.cpp). A
    // continuous queue is due once a page's worth waits (and the print dialog was confirmed, or
    // it prints into a file), or when items were cleared; another queue only when the Print
    // button cleared items. A due queue that had nothing cleared yet clears one page's worth and
    // runs; one that is not due pauses. Disables the dialog's controls while due.
    bool hasWorkToDo() override;
    // A layout with cells and at least one item.
    bool isRunnable();
    // The dialog's Print button: partial pages on, every waiting item cleared (the callers then
    // resume a paused queue with doPause).
    void hitPrintButton();
    // Pauses a running queue or resumes a paused one, which wakes the print controller.
    void doPause();
    // Stop: the run ends after the page being printed; every other item stays queued, not
    // cleared, until the user prints again.
    void stopAfterPage() override;
    bool stopped() const { return m_stopped; }
    // Removes every waiting item; the page being printed completes.
    void doCancel();
    // Removes the waiting items of the dialog's selected rows; selected active rows stay,
    // deselected.
    void doRemove();
    // After a failed run: nothing cleared, paused, the waiting rows "batched", the button "Print".
    void handlePrintError();
    // Shows the system print dialog when a continuous queue printing to a printer is due but the
    // dialog was not confirmed.
    void checkShowPrintDialog();
    // The print dialog when forced (printing to a printer) or when a continuous queue needs it;
    // false when one was cancelled.
    bool showPrintDialog(bool force);
    // Runs the system print dialog on the queue's printer and takes over what the user changed;
    // false when there is no printer ("No Printer Available") or the dialog was cancelled.
    bool doShowPrintDialog();
    // Asks the scheduler about the queue's printer (PrintQueueCups.cpp): missing, not accepting
    // jobs or stopped each answer why; "" when it can take a job.
    QString printerProblem() override;
    // Hands one written page to the queue's printer with its copies, sides and paper, then reads
    // back what became of the job.
    JobOutcome submitPrintJob(const QString &pdfFile, const QString &title) override;
    // Asks for the output file ("PDF file (*.pdf)"); false, nothing changed, when cancelled.
    bool showGetPrintFileName();
    // The file the printer writes: the output file name, with ".pdf" for a stored ".ps" (Qt
    // writes no PostScript).
    QString printFileName() const;
    bool continuousPrinting() const { return m_continuousPrinting; }
    // Also sets partial pages to the negation.
    void setContinuousPrinting(bool continuous);
    bool partialPages() const { return m_partialPages; }
    void setPartialPages(bool partial) { m_partialPages = partial; }
    bool notifyQueueComplete() const { return m_notifyQueueComplete; }
    void setNotifyQueueComplete(bool due) override { m_notifyQueueComplete = due; }
    bool needsToShowPrintDialog() const { return m_needsToShowPrintDialog; }
    void setNeedsToShowPrintDialog(bool needed) { m_needsToShowPrintDialog = needed; }

    // --- The dialog -----------------------------------------------------------------------------

    // Makes the dialog of a queue; the dialog's layer installs it.
    using DialogMaker = std::function<std::unique_ptr<PrintQueueView>(PrintQueue &queue)>;
    static void setDialogMaker(DialogMaker maker);
    static bool hasDialogMaker();
    // The queue's dialog, made on first use with rows for every active and waiting item; null
    // while no maker is installed.
    PrintQueueView *dialog();
    // The dialog if it was made.
    PrintQueueView *existingDialog() const { return m_dialog.get(); }

    // --- Settings, stored in the file ------------------------------------------------------------

    int settingsMode() const { return m_settingsMode; }
    void setSettingsMode(int mode) { m_settingsMode = mode; }
    QString settingsFile() const { return m_settingsFile; }
    void setSettingsFile(const QString &file) { m_settingsFile = file; }
    QString profileFile() const { return m_profileFile; }
    void setProfileFile(const QString &file) { m_profileFile = file; }
    bool ignoreCrop() const { return m_ignoreCrop; }
    void setIgnoreCrop(bool ignore) { m_ignoreCrop = ignore; }
    bool preserveRotation() const { return m_preserveRotation; }
    void setPreserveRotation(bool preserve) { m_preserveRotation = preserve; }
    bool preserveCrop() const { return m_preserveCrop; }
    void setPreserveCrop(bool preserve) { m_preserveCrop = preserve; }
    int dpi() const override { return m_dpi; }
    void setdpi(int dpi) { m_dpi = dpi; }
    bool outputToFile() const override { return m_outputToFile; }
    void setOutputToFile(bool toFile) { m_outputToFile = toFile; }
    QString outputFileName() const override { return m_outputFileName; }
    void setOutputFileName(const QString &file) { m_outputFileName = file; }
    QString presets() const { return m_presets; }
    void setPresets(const QString &presets) { m_presets = presets; }
    // Inches; invalid (negative) until set.
    QSizeF paperSize() const { return m_paperSize; }
    void setPaperSize(const QSizeF &size) { m_paperSize = size; }
    QString printerName() const { return m_printerName; }
    void setPrinterName(const QString &name) { m_printerName = name; }
    // Inches: left, top, right, bottom.
    void setMargins(double left, double top, double right, double bottom);
    void getMargins(double &left, double &top, double &right, double &bottom) const;
    QPageLayout::Orientation orientation() const { return m_orientation; }
    void setOrientation(QPageLayout::Orientation orientation) { m_orientation = orientation; }
    QPrinter::ColorMode colorMode() const { return m_colorMode; }
    void setColorMode(QPrinter::ColorMode mode) { m_colorMode = mode; }
    QPrinter::PaperSource paperSource() const { return m_paperSource; }
    void setPaperSource(QPrinter::PaperSource source) { m_paperSource = source; }
    // The stored page size number (pageSizeIdOf gives its Qt id).
    int pageSize() const { return m_pageSize; }
    void setPageSize(int size) { m_pageSize = size; }
    int numCopies() const { return m_numCopies; }
    void setNumCopies(int copies) { m_numCopies = copies; }

private:
    // The file's groups read into the queue (PrintQueueFile.cpp).
    void readQueueGroup(const MSettingsHeading &file);
    void readPrinterGroup(const MSettingsHeading &file);
    void writeQueueGroup(MSettingsHeading &file) const;
    void writePrinterGroup(MSettingsHeading &file) const;
    // The page of the stored paper, orientation and margins (PrintQueuePrinter.cpp).
    QPageLayout pageLayout() const;
    void applyPageLayout();
    // The status text of a waiting item's row.
    QString waitingStatus(const PrintItem *item) const;

    MString m_name;
    QStringList m_names;

    mutable std::mutex m_lock;
    QList<PrintItem *> m_waitingItems;
    QList<PrintItem *> m_activeItems;
    // Drawn into the open PDF; they leave when it is written, or wait again when it is not.
    QList<PrintItem *> m_printedItems;
    QList<PrintItem *> m_previewItems;
    int m_jobCounter = 0;

    std::array<std::unique_ptr<PrintFormat>, 4> m_formats;
    int m_currentFormat = FixedSizeFormat;
    int m_pageCount = 0;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<PrintQueueView> m_dialog;

    bool m_paused = true;
    bool m_stopped = false;
    bool m_continuousPrinting = false;
    bool m_partialPages = true;
    int m_completedCount = 0;
    bool m_notifyQueueComplete = false;
    bool m_needsToShowPrintDialog = true;

    int m_settingsMode = CurrentSettings;
    QString m_settingsFile;
    QString m_profileFile;
    bool m_ignoreCrop = false;
    bool m_preserveRotation = false;
    bool m_preserveCrop = false;
    int m_dpi = 300;
    bool m_outputToFile = false;
    QString m_outputFileName;
    QString m_presets;
    QSizeF m_paperSize{-1.0, -1.0};
    QString m_printerName;
    QMarginsF m_margins;
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    QPrinter::ColorMode m_colorMode = QPrinter::Color;
    QPrinter::PaperSource m_paperSource = QPrinter::Auto;
    int m_pageSize = kCustomPageSize;
    int m_numCopies = 1;
};
