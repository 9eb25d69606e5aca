#include "PrintControllerAsset.h"

#include "FileUtils.h"
#include "Globals.h"
#include "ResourceManager.h"
#include "TMMangler.h"
#include "TMWaitList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPrintEngine>
#include <QPrinter>

#include <climits>

PrintControllerQueue::~PrintControllerQueue() = default;

PrintControllerAsset::Notices &PrintControllerAsset::notices()
{
    static Notices installed;
    return installed;
}

AssetPtr<PrintControllerAsset> PrintControllerAsset::instance()
{
    // Made once and never destroyed: page assets may report to it until the process ends.
    static AssetPtr<PrintControllerAsset> *controller = new AssetPtr<PrintControllerAsset>(new PrintControllerAsset());
    return *controller;
}

PrintControllerAsset::PrintControllerAsset() : Asset(BaseAssetPtr(), Asset::s_allocator)
{
    setBasePriority(kBasePriority);
    m_ownRequestor.setBasePriority(INT_MAX);
    m_ownRequestor.addTask(this, 0);
}

PrintControllerAsset::~PrintControllerAsset()
{
    m_ownRequestor.removeTask(this, false);
    if (!m_page.isNull())
        removeAsset(m_page);
    endPainter();
}

TMResource *PrintControllerAsset::resource() const
{
    return ResourceManager::gui();
}

bool PrintControllerAsset::valid()
{
    return false;
}

void PrintControllerAsset::setPageMaker(PageMaker maker)
{
    std::lock_guard<TMMutex> own(*waitList()->lock());
    m_pageMaker = std::move(maker);
}

bool PrintControllerAsset::hasPageMaker()
{
    std::lock_guard<TMMutex> own(*waitList()->lock());
    return bool(m_pageMaker);
}

void PrintControllerAsset::setQueueList(QueueList list)
{
    std::lock_guard<TMMutex> own(*waitList()->lock());
    m_queueList = std::move(list);
}

QList<PrintControllerQueue *> PrintControllerAsset::queues() const
{
    if (m_queueList)
        return m_queueList();
    QList<PrintControllerQueue *> found;
    if (!globals)
        return found;
    for (RegisteredQueue *queue : globals->getPrintList()) {
        if (auto *print = dynamic_cast<PrintControllerQueue *>(queue))
            found << print;
    }
    return found;
}

void PrintControllerAsset::restart()
{
    if (!isActive())
        TMMangler::instance().run(this, true);
}

void PrintControllerAsset::queueChanged()
{
    std::lock_guard<TMMutex> own(*waitList()->lock());
    restart();
}

void PrintControllerAsset::assetDone(PrintControllerQueue *queue)
{
    std::lock_guard<TMMutex> own(*waitList()->lock());
    if (!queue || queue != m_currentQueue) {
        qDebug().noquote() << QStringLiteral("PRINT: a page was reported by a queue that is not printing");
        return;
    }
    // On a printer every page is a print job of its own.
    if (queue->printer() && queue->printer()->outputFileName().isEmpty())
        endPainter();
    if (!m_page.isNull()) {
        removeAsset(m_page);
        m_page = BaseAssetPtr();
    }
    m_lastQueue = queue;
    m_currentQueue = nullptr;
    // The notice's handler removes the page's items and wakes the controller again.
    if (notices().pageComplete)
        notices().pageComplete(queue, queue->name());
}

void PrintControllerAsset::endPainter()
{
    if (m_painter.isActive())
        m_painter.end();
}

void PrintControllerAsset::finishQueue(PrintControllerQueue *queue)
{
    queue->setNotifyQueueComplete(true);
    if (notices().queueComplete)
        notices().queueComplete(queue, queue->name());
}

void PrintControllerAsset::activatePage(PrintControllerQueue *queue, int count)
{
    int made = 0;
    for (PrintItem *item : queue->getItemList()) {
        if (made >= count)
            break;
        if (!queue->isReleasedForPrinting(item))
            continue;
        queue->makeActiveItem(item);
        ++made;
    }
}

TMReturnStatus PrintControllerAsset::run()
{
    TMWaitList *own = waitList();
    own->lock()->lock();
    const TMReturnStatus done(TmTask::Complete, own);

    // A page is still being drawn.
    if (m_currentQueue)
        return done;

    // Once around the list from the queue printed last, which keeps the printer while it has work.
    const QList<PrintControllerQueue *> list = queues();
    const qsizetype start = m_lastQueue ? qMax<qsizetype>(0, list.indexOf(m_lastQueue)) : 0;
    PrintControllerQueue *next = nullptr;
    for (qsizetype k = 0; k < list.size() && !next; ++k) {
        PrintControllerQueue *queue = list[(start + k) % list.size()];
        if (queue->hasWorkToDo())
            next = queue;
    }
    if (!next) {
        if (m_lastQueue && list.contains(m_lastQueue))
            finishQueue(m_lastQueue);
        m_lastQueue = nullptr;
        endPainter();
        return done;
    }
    // A queue that left the list has no document to finish any more, only its painter.
    if (m_lastQueue && m_lastQueue != next) {
        endPainter();
        if (list.contains(m_lastQueue))
            finishQueue(m_lastQueue);
        m_lastQueue = nullptr;
    }
    m_currentQueue = next;
    PrintControllerQueue *queue = next;

    const int perPage = queue->imagesPerPage();
    bool released = false;
    if (perPage > 0) {
        for (const PrintItem *item : queue->getItemList()) {
            if (queue->isReleasedForPrinting(item)) {
                released = true;
                break;
            }
        }
    }
    queue->updateDialog();
    if (!released) {
        finishQueue(queue);
        m_lastQueue = nullptr;
        m_currentQueue = nullptr;
        endPainter();
        return done;
    }

    QPrinter *printer = queue->printer();
    if (printer && !printer->outputFileName().isEmpty() && queue == m_lastQueue && m_painter.isActive()) {
        // The open document goes on with a new page.
        activatePage(queue, perPage);
        queue->updateDialog();
        printer->newPage();
    } else {
        endPainter();
        queue->setNotifyQueueComplete(false);
        if (queue->outputToFile()) {
            queue->enablePrintingToFile(true);
            printer = queue->printer();
            // Never over an existing file.
            if (printer)
                printer->printEngine()->setProperty(QPrintEngine::PPK_OutputFileName,
                                                    uniqueName(MString(printer->outputFileName())).qstring());
        }
        bool begun = false;
        if (printer) {
            printer->setDocName(queue->name());
            printer->setCreator(QStringLiteral("Lumora Pro ") + QCoreApplication::applicationVersion());
            printer->printEngine()->setProperty(QPrintEngine::PPK_Resolution, queue->dpi());
            begun = m_painter.begin(printer);
        }
        if (!begun) {
            QString message = QCoreApplication::translate("PrintControllerAsset", "A printing error has occurred. Printing cancelled.");
            if (printer && !printer->outputFileName().isEmpty())
                message += QCoreApplication::translate("PrintControllerAsset", "\nPerhaps you do not have write access to %1?")
                                   .arg(printer->outputFileName());
            qDebug().noquote() << message;
            if (notices().error)
                notices().error(queue, queue->name(), message);
            m_lastQueue = nullptr;
            m_currentQueue = nullptr;
            return done;
        }
        activatePage(queue, perPage);
        queue->updateDialog();
        m_painter.fillRect(QRect(0, 0, 0, 0), Qt::white);
    }

    qDebug("PRINT: Let's make a PrintPageAsset and start it rocking");
    const BaseAssetPtr page = m_pageMaker ? m_pageMaker(queue, &m_painter, this) : BaseAssetPtr();
    if (page.isNull()) {
        // Nothing would ever report the page: the queue stops with an error instead of hanging.
        const QString message = QCoreApplication::translate("PrintControllerAsset", "A printing error has occurred. Printing cancelled.");
        qDebug().noquote() << QStringLiteral("PRINT: no page could be made for ") + queue->name();
        endPainter();
        if (notices().error)
            notices().error(queue, queue->name(), message);
        m_lastQueue = nullptr;
        m_currentQueue = nullptr;
        return done;
    }
    m_page = page;
    addAsset(page, 0);
    startAsset(page);
    if (notices().updateDialog)
        notices().updateDialog(queue, queue->name());
    return done;
}
