#include "PrintControllerAsset.h"

#include "FileUtils.h"
#include "Globals.h"
#include "ResourceManager.h"
#include "TMMangler.h"
#include "TMWaitList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintEngine>
#include <QPrinter>
#include <QTemporaryFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

PrintControllerQueue::~PrintControllerQueue() = default;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PrintControllerAsset", text);
}

// Whether the PDF the engine wrote is whole: it ends with its end-of-file marker (a write cut
// short by a full disk leaves the file without it, or empty), and it is synced to the disk.
bool checkWrittenPdf(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    if (size <= 0) {
        error = tr("the file is empty");
        return false;
    }
    const qint64 tail = qMin<qint64>(size, 1024);
    if (!file.seek(size - tail)) {
        error = file.errorString();
        return false;
    }
    const QByteArray end = file.read(tail);
    if (end.size() != tail || !end.contains("%%EOF")) {
        error = tr("the file was cut short");
        return false;
    }
    int result = 0;
    do {
        result = ::fsync(file.handle());
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EINVAL && errno != ENOTSUP) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

// A name for the temporary file beside the final one, made (empty) so that no other run takes
// it; empty when the folder cannot be written.
QString reserveTemporary(const QString &finalName)
{
    const QFileInfo info(finalName);
    QTemporaryFile file(info.absoluteDir().filePath(QStringLiteral(".") + info.completeBaseName() + QStringLiteral("-XXXXXX.part")));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    file.close();
    // The PDF keeps this file's mode when it takes its name: the user's, not a temporary's 0600.
    if (!marlet::giveCreationMode(file.fileName())) {
        QFile::remove(file.fileName());
        return QString();
    }
    return file.fileName();
}

} // namespace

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
    // Both sides drop the link here, while the member still stands: the base part's destructor
    // runs after the member is gone and must find no requestor left to call.
    m_ownRequestor.removeTask(this, false);
    if (!m_page.isNull())
        removeAsset(m_page);
    endPainter();
    if (!m_documentTemp.isEmpty())
        QFile::remove(m_documentTemp);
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
    if (!m_page.isNull()) {
        removeAsset(m_page);
        m_page = BaseAssetPtr();
    }
    m_lastQueue = queue;
    m_currentQueue = nullptr;
    // On a printer every page is a print job of its own; into a file the page's items wait
    // beside the open document until it is written.
    if (m_documentForPrinter) {
        submitPage(queue);
        return;
    }
    queue->holdPrintedPage();
    // The notice's handler refreshes the queue and wakes the controller again.
    if (notices().pageComplete)
        notices().pageComplete(queue, queue->name());
}

bool PrintControllerAsset::endPainter()
{
    if (m_painter.isActive())
        return m_painter.end();
    return true;
}

void PrintControllerAsset::sendError(PrintControllerQueue *queue, const QString &message)
{
    qDebug().noquote() << QStringLiteral("PRINT: ") + message;
    if (notices().error)
        notices().error(queue, queue->name(), message);
}

void PrintControllerAsset::submitPage(PrintControllerQueue *queue)
{
    const QString temp = m_documentTemp;
    const bool ended = endPainter();
    m_documentTemp.clear();
    m_documentFile.clear();
    m_documentForPrinter = false;
    if (QPrinter *printer = queue->printer())
        printer->printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, QString());
    QString error;
    const bool whole = ended && checkWrittenPdf(temp, error);
    PrintControllerQueue::JobOutcome outcome;
    if (whole)
        outcome = queue->submitPrintJob(temp, queue->name());
    QFile::remove(temp);
    if (!whole) {
        queue->returnUnprinted();
        queue->stopAfterPage();
        sendError(queue, tr("The page for the printer could not be written (%1). Nothing was printed; the items stay queued.")
                                 .arg(ended ? error : tr("the print engine failed")));
        return;
    }
    if (!outcome.accepted) {
        queue->returnUnprinted();
        queue->stopAfterPage();
        sendError(queue, outcome.message);
        return;
    }
    qDebug().noquote() << QStringLiteral("PRINT: %1 took the page as job %2").arg(queue->name()).arg(outcome.jobId);
    if (outcome.held) {
        // The scheduler has the job and prints it once the printer is started again: the page
        // is the printer's, the rest waits for the user.
        queue->completePrinted();
        queue->stopAfterPage();
        sendError(queue, outcome.message);
        return;
    }
    // The notice's handler removes the page's items and wakes the controller again.
    if (notices().pageComplete)
        notices().pageComplete(queue, queue->name());
}

void PrintControllerAsset::closeDocument(PrintControllerQueue *queue, bool listed)
{
    const bool ended = endPainter();
    const QString temp = m_documentTemp;
    QString finalName = m_documentFile;
    m_documentTemp.clear();
    m_documentFile.clear();
    m_documentForPrinter = false;
    if (temp.isEmpty()) {
        if (listed && queue)
            finishQueue(queue);
        return;
    }
    if (!listed || !queue) {
        QFile::remove(temp);
        return;
    }
    QString error;
    bool written = ended && checkWrittenPdf(temp, error);
    if (!ended)
        error = tr("the print engine failed");
    if (written) {
        // Never over a file that appeared meanwhile.
        if (QFileInfo::exists(finalName))
            finalName = uniqueName(MString(finalName)).qstring();
        QFile moved(temp);
        written = moved.rename(finalName);
        if (!written)
            error = moved.errorString();
    }
    if (!written) {
        QFile::remove(temp);
        queue->returnUnprinted();
        queue->stopAfterPage();
        sendError(queue, tr("The PDF file %1 could not be written (%2). Nothing was printed; the items stay queued.")
                                 .arg(QDir::toNativeSeparators(finalName), error));
        return;
    }
    queue->setWrittenFile(finalName);
    queue->completePrinted();
    finishQueue(queue);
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
        if (m_lastQueue)
            closeDocument(m_lastQueue, list.contains(m_lastQueue));
        else
            closeDocument(nullptr, false);
        m_lastQueue = nullptr;
        return done;
    }
    // A queue that left the list has no document to finish any more, only its painter.
    if (m_lastQueue && m_lastQueue != next) {
        closeDocument(m_lastQueue, list.contains(m_lastQueue));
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
        m_currentQueue = nullptr;
        closeDocument(queue, true);
        m_lastQueue = nullptr;
        return done;
    }

    QPrinter *printer = queue->printer();
    if (printer && !m_documentForPrinter && !m_documentTemp.isEmpty() && queue == m_lastQueue && m_painter.isActive()) {
        // The open document goes on with a new page.
        activatePage(queue, perPage);
        queue->updateDialog();
        printer->newPage();
    } else {
        closeDocument(nullptr, false);
        queue->setNotifyQueueComplete(false);
        queue->setWrittenFile(QString());
        const bool toFile = queue->outputToFile();
        if (!toFile) {
            const QString problem = queue->printerProblem();
            if (!problem.isEmpty()) {
                queue->stopAfterPage();
                sendError(queue, problem);
                m_lastQueue = nullptr;
                m_currentQueue = nullptr;
                return done;
            }
        }
        if (toFile) {
            queue->enablePrintingToFile(true);
            printer = queue->printer();
        }
        QString finalName;
        if (printer) {
            if (toFile) {
                // Never over an existing file; written beside it and put in place when whole.
                finalName = uniqueName(MString(printer->outputFileName())).qstring();
                m_documentTemp = reserveTemporary(finalName);
            } else {
                // The page is written here and handed to the scheduler by the queue, which can
                // tell whether it took the job; Qt's own hand-over cannot.
                QTemporaryFile page(QDir::temp().filePath(QStringLiteral("lumora-print-XXXXXX.pdf")));
                page.setAutoRemove(false);
                if (page.open()) {
                    page.close();
                    m_documentTemp = page.fileName();
                }
                m_documentForPrinter = true;
            }
            m_documentFile = finalName;
        }
        bool begun = false;
        if (printer && !m_documentTemp.isEmpty()) {
            printer->printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, m_documentTemp);
            printer->setDocName(queue->name());
            printer->setCreator(QStringLiteral("Lumora Pro ") + QCoreApplication::applicationVersion());
            printer->printEngine()->setProperty(QPrintEngine::PPK_Resolution, queue->dpi());
            begun = m_painter.begin(printer);
        }
        if (!begun) {
            QString message = QCoreApplication::translate("PrintControllerAsset", "A printing error has occurred. Printing cancelled.");
            if (toFile && printer)
                message += QCoreApplication::translate("PrintControllerAsset", "\nPerhaps you do not have write access to %1?")
                                   .arg(finalName.isEmpty() ? printer->outputFileName() : finalName);
            if (!m_documentTemp.isEmpty())
                QFile::remove(m_documentTemp);
            m_documentTemp.clear();
            m_documentFile.clear();
            if (printer && m_documentForPrinter)
                printer->printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, QString());
            m_documentForPrinter = false;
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
        const bool forPrinter = m_documentForPrinter;
        queue->returnUnprinted();
        closeDocument(nullptr, false);
        if (QPrinter *used = queue->printer(); used && forPrinter)
            used->printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, QString());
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
