#pragma once

#include <QList>
#include <QString>

class QWidget;

class PrintItem;

// What a print queue tells its settings and progress dialog: the page range and the preview,
// the print button and the controls, and the rows of its item list. The dialog's layer
// implements it and installs its maker with PrintQueue::setDialogMaker; the queue owns the one
// it made and deletes it with itself. Every call comes on the GUI thread, never under the
// queue's lock, so the dialog may ask the queue anything back.
class PrintQueueView
{
public:
    virtual ~PrintQueueView();

    // The page the preview shows, from 1; 0 when it shows none.
    virtual int previewPage() const = 0;
    virtual void setPreviewPage(int page) = 0;
    // The page label: the current page of so many.
    virtual void updatePageRange(int current, int count) = 0;
    // The preview draws its page afresh.
    virtual void regenPreview() = 0;
    virtual void enablePrintButton(bool enable) = 0;
    // The settings controls, disabled while the queue prints.
    virtual void enableDialogControls(bool enable) = 0;

    // The item list: a row for a queued item with its state text ("Batched", "Ready to print",
    // "printing" or none), a new state text, and the row of an item that is about to be deleted.
    // Rows sort by PrintQueue::getItemPriority.
    virtual void addItemRow(PrintItem *item, const QString &status) = 0;
    virtual void setItemStatus(PrintItem *item, const QString &status) = 0;
    virtual void removeItemRow(PrintItem *item) = 0;

    // The items of the selected rows, in row order, and taking one out of the selection.
    virtual QList<PrintItem *> selectedItems() const { return {}; }
    virtual void deselectItem(PrintItem *item) { Q_UNUSED(item); }
    // The print button's text: "Print" after a failed run.
    virtual void setPrintButtonText(const QString &text) { Q_UNUSED(text); }
    // The system print dialog changed the queue's printer or output file behind the dialog's
    // controls, which show them again.
    virtual void printerSettingsChanged() {}
    // Shows the dialog and brings it forward.
    virtual void showDialog() {}
    // The window the system dialogs open over; null for none.
    virtual QWidget *window() const { return nullptr; }
};
