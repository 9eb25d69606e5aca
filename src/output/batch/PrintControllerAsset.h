#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "TMRequestor.h"

#include <QList>
#include <QPainter>
#include <QString>

#include <functional>
#include <memory>

class PrintItem;
class QPrinter;

// What the print controller asks of a print queue. The print queues of the printing layer
// implement it beside their queue base; the controller finds them in the globals' print list.
// Every call comes on the GUI thread.
class PrintControllerQueue
{
public:
    virtual ~PrintControllerQueue();

    virtual QString name() const = 0;
    // A page's worth of items, or items released for printing, is ready (may release items).
    virtual bool hasWorkToDo() = 0;
    // The image cells of a page of the current layout.
    virtual int imagesPerPage() = 0;
    // The waiting items in order.
    virtual QList<PrintItem *> getItemList() = 0;
    // Whether the queue's print button released the item for printing.
    virtual bool isReleasedForPrinting(const PrintItem *item) const = 0;
    // Moves the item to the active list and marks it printing.
    virtual void makeActiveItem(PrintItem *item) = 0;
    // Recounts the pages and refreshes the queue's views.
    virtual void updateDialog() = 0;
    virtual QPrinter *printer() = 0;
    // The queue prints into a file, and that file's name.
    virtual bool outputToFile() const = 0;
    virtual QString outputFileName() const = 0;
    virtual int dpi() const = 0;
    // Rebuilds the printer for file output with the queue's file name, resolution, orientation
    // and margins.
    virtual void enablePrintingToFile(bool enable) = 0;
    // Marks whether a queue-complete notice is due.
    virtual void setNotifyQueueComplete(bool due) = 0;

    // A page drawn into the open PDF: its active items wait beside the document until it is
    // written whole, so that a document that could not be written leaves them queued.
    virtual void holdPrintedPage() = 0;
    // The printed items (held and active) are done: they leave the queue and count as completed.
    virtual void completePrinted() = 0;
    // Nothing reached paper or file: the held and active items wait again, first, in their order.
    virtual void returnUnprinted() = 0;
    // No further page is released until the user prints again; the page being drawn completes.
    virtual void stopAfterPage() = 0;

    // Why the queue's printer cannot take a job now ("" when it can). Asked before a run on a
    // printer; a queue printing into a file has nothing to check.
    virtual QString printerProblem() = 0;
    // What became of a page handed to the printer.
    struct JobOutcome {
        // The scheduler took the job (it prints, or waits to).
        bool accepted = false;
        // It took the job, but a stopped printer holds it.
        bool held = false;
        int jobId = 0;
        // Why it was refused, or where it is held.
        QString message;
    };
    // Hands the written PDF of one page to the queue's printer as a job of that title.
    virtual JobOutcome submitPrintJob(const QString &pdfFile, const QString &title) = 0;

    // The PDF the queue's last run into a file was put in place as: the queue's file name, or
    // the next free one when a file had that name (none is written over); "" until a run into a
    // file is written, and again from the start of every run.
    void setWrittenFile(const QString &path) { m_writtenFile = path; }
    QString writtenFile() const { return m_writtenFile; }

private:
    QString m_writtenFile;
};

// Prints the print queues one page at a time: whenever it is woken it finds a queue with work
// (the one printed last first, so it keeps the printer until it runs out), opens a document on
// the queue's printer, makes the next page's items active and starts one page asset, which draws
// through the controller's painter and reports back with assetDone. On a printer every page is a
// print job of its own; into a file, one run of a queue is one document. The user interface
// hears of pages, completed queues and errors through the notices.
//
// Its task runs on the GUI resource, so the printer and the painter are only used on the GUI
// thread. queueChanged and assetDone take the own wait-list lock, which a run holds throughout.
class PrintControllerAsset : public Asset, public AssetRequestor
{
public:
    static constexpr int kBasePriority = 110000;

    // The controller of the program, made on first use.
    static AssetPtr<PrintControllerAsset> instance();
    // A controller of its own (tests).
    PrintControllerAsset();
    ~PrintControllerAsset() override;

    TMResource *resource() const override;
    TMReturnStatus run() override;
    // Never a finished result.
    bool valid() override;

    // Wakes the controller; any thread.
    void queueChanged();
    // The page asset of the queue has drawn its page.
    void assetDone(PrintControllerQueue *queue);

    // The page asset for a queue, drawing through the painter (no target image). The printing
    // layer installs it; without one nothing can be printed.
    using PageMaker = std::function<BaseAssetPtr(PrintControllerQueue *queue, QPainter *painter, PrintControllerAsset *controller)>;
    void setPageMaker(PageMaker maker);
    bool hasPageMaker();

    // The notices of the printing layer, each with the queue and its name as it was when the
    // notice was sent: the handlers run later, on the GUI thread, and reach the queue only if it
    // is still listed under that name. The printing layer installs them.
    struct Notices {
        std::function<void(PrintControllerQueue *queue, const QString &name)> pageComplete;
        std::function<void(PrintControllerQueue *queue, const QString &name)> queueComplete;
        std::function<void(PrintControllerQueue *queue, const QString &name)> updateDialog;
        std::function<void(PrintControllerQueue *queue, const QString &name, const QString &message)> error;
    };
    static Notices &notices();

    // The queues it walks: the print queues of the globals unless replaced (tests).
    using QueueList = std::function<QList<PrintControllerQueue *>()>;
    void setQueueList(QueueList list);

    // --- inspection (tests) ---
    PrintControllerQueue *lastQueue() const { return m_lastQueue; }
    PrintControllerQueue *currentQueue() const { return m_currentQueue; }
    bool painting() const { return m_painter.isActive(); }

private:
    // Queues the own task unless it is active; the caller holds the own wait-list lock.
    void restart();
    QList<PrintControllerQueue *> queues() const;
    // The previous document ends: the painter, the queue's notice.
    void finishQueue(PrintControllerQueue *queue);
    // Ends the painter; false when the engine reported a failure.
    bool endPainter();
    // Ends the open document of the queue: a PDF is checked and put in place, its held items
    // completed and the complete notice sent; or, when it could not be written, its items
    // returned and the error notice sent. A queue no longer listed only loses its temporary file.
    void closeDocument(PrintControllerQueue *queue, bool listed);
    // The page written for a printer goes to it as one job; its items complete, or on a refusal
    // stay queued with the error notice.
    void submitPage(PrintControllerQueue *queue);
    void sendError(PrintControllerQueue *queue, const QString &message);
    // The first n released items become active.
    void activatePage(PrintControllerQueue *queue, int count);

    TMRequestor m_ownRequestor;
    PrintControllerQueue *m_lastQueue = nullptr;
    PrintControllerQueue *m_currentQueue = nullptr;
    QPainter m_painter;
    PageMaker m_pageMaker;
    QueueList m_queueList;
    BaseAssetPtr m_page;
    // The open document: the name it will have and the temporary file it is written to, and
    // whether it is a page for the printer rather than a file of the user's.
    QString m_documentFile;
    QString m_documentTemp;
    bool m_documentForPrinter = false;
};
