#include "ListWriteBacklog.h"

#include "DbManager.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"
#include "SimpleDbConnection.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>

// The open question about the list: shown while the backlog keeps writes and nobody answered.
struct ListWriteBacklog::Question
{
    std::atomic<bool> open{true};
};

ListWriteBacklog &ListWriteBacklog::instance()
{
    // Never deleted: its timer belongs to the GUI thread, which may be gone among the statics.
    static auto *const s_backlog = new ListWriteBacklog;
    return *s_backlog;
}

ListWriteBacklog::ListWriteBacklog()
{
    m_timer.setInterval(int(kRetryEvery.count()));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

bool ListWriteBacklog::serves()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Not inside a query or transaction of the caller's on the list: that one is the caller's to
    // end, and the write joins it as it always did.
    return application && QThread::currentThread() == application->thread() && DbManager::busy()->askPastLimit()
        && !DbManager::rootDb().heldByCallingThread();
}

QString ListWriteBacklog::file() const
{
    return DbManager::rootDb().path();
}

bool ListWriteBacklog::run(std::function<bool()> write)
{
    if (m_kept.empty()) {
        const MSqlQueryBusyHandler::ShortWait wait(kShortWait);
        try {
            return write();
        } catch (const MError &) {
            if (!MSqlQueryBusyHandler::ShortWait::gaveUp())
                throw;
        }
        qDebug().noquote() << "The catalog list" << file() << "is busy: a write is kept and tried again";
    }
    m_kept.push_back(std::move(write));
    noteBusy();
    return true;
}

void ListWriteBacklog::noteBusy()
{
    if (m_timer.isActive())
        return;
    m_busySince = std::chrono::steady_clock::now();
    m_quiet = false;
    if (m_kept.empty()) {
        // Only a listener waits: a write that changes nothing tells when the list is free.
        m_kept.push_back([] {
            MSqlQuery query(DbManager::rootDb(), true);
            query.transaction();
            const bool ok = query.run(QStringLiteral("DELETE FROM MXmpExport WHERE 0"));
            return query.commit() && ok;
        });
    }
    m_timer.start();
}

void ListWriteBacklog::onWritten(std::function<void()> listener)
{
    m_listeners.push_back(std::move(listener));
}

bool ListWriteBacklog::tryKept(std::chrono::milliseconds limit)
{
    while (!m_kept.empty()) {
        {
            const MSqlQueryBusyHandler::ShortWait wait(limit);
            try {
                if (!m_kept.front()())
                    qDebug() << "A kept write of the catalog list failed";
            } catch (const MError &error) {
                if (MSqlQueryBusyHandler::ShortWait::gaveUp())
                    return false;
                // Not the busy file: the failure was told of as it would have been at once.
                qDebug().noquote() << "A kept write of the catalog list failed:" << error.errorMessage();
            }
        }
        m_kept.pop_front();
    }
    return true;
}

void ListWriteBacklog::tick()
{
    if (tryKept(kRetryWait)) {
        m_timer.stop();
        if (m_question)
            m_question->open = false;
        m_question.reset();
        qDebug().noquote() << "The catalog list" << file() << "is free again: the kept writes landed";
        for (const std::function<void()> &listener : std::vector<std::function<void()>>(m_listeners))
            listener();
        return;
    }
    // Still busy. The user hears of it once the whole wait of one lock attempt has passed, as a
    // thread that waits for the file would ask.
    const auto waited = std::chrono::steady_clock::now() - m_busySince;
    if (m_quiet || (m_question && m_question->open) || waited < DbManager::busy()->giveUpAfter())
        return;
    auto question = std::make_shared<Question>();
    m_question = question;
    MSqlQueryBusyHandler::askAboutBusyFile(
        file(), [question] { return question->open.load(); },
        [this, question](bool retry) {
            if (!question->open.exchange(false))
                return;
            if (retry) {
                // At once, and a whole wait more before the next question.
                m_busySince = std::chrono::steady_clock::now();
                QMetaObject::invokeMethod(&m_timer, [this] { if (m_timer.isActive()) tick(); }, Qt::QueuedConnection);
            } else {
                m_quiet = true;
            }
        });
}

bool ListWriteBacklog::flush(std::chrono::milliseconds wait)
{
    if (m_kept.empty())
        return true;
    const bool done = tryKept(wait);
    if (done) {
        m_timer.stop();
        if (m_question)
            m_question->open = false;
        m_question.reset();
    }
    return done;
}
