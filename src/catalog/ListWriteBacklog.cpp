#include "ListWriteBacklog.h"

#include "AssetHub.h"
#include "CheckedSave.h"
#include "DbManager.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"
#include "Prompter.h"
#include "SimpleDbConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

namespace {

// The list's connection held by the GUI thread for one write, when the program's other thread
// that holds it lets it go within the limit. One that waits out a file another program holds
// keeps the connection all that while, and the GUI thread's write would wait behind it.
class ListHold
{
public:
    explicit ListHold(std::chrono::milliseconds limit) : m_held(DbManager::rootDb().aquireWithin(limit)) {}
    ~ListHold()
    {
        if (m_held)
            DbManager::rootDb().release();
    }
    ListHold(const ListHold &) = delete;
    ListHold &operator=(const ListHold &) = delete;
    explicit operator bool() const { return m_held; }

private:
    bool m_held;
};

} // namespace

bool ListWriteBacklog::serves()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Not inside a query or transaction of the caller's on the list: that one is the caller's to
    // end, and the write joins it as it always did.
    return application && QThread::currentThread() == application->thread() && DbManager::busy()->askPastLimit()
        && DbManager::startUpDone() && !DbManager::rootDb().heldByCallingThread();
}

QString ListWriteBacklog::file() const
{
    return DbManager::rootDb().path();
}

bool ListWriteBacklog::run(ListWrite write, int *affected, QString *reason)
{
    if (m_kept.empty()) {
        if (const ListHold hold(kShortWait); hold) {
            const MSqlQueryBusyHandler::ShortWait wait(kShortWait);
            try {
                const bool landed = write.runNow(QString(), affected, reason);
                if (landed && write.landed)
                    write.landed();
                return landed;
            } catch (const MError &) {
                // After a disk error the program ends and no file takes a write: the write is kept
                // in the kept file for the next start rather than lost, and nothing unwinds into
                // the caller's event handler.
                if (!MSqlQueryBusyHandler::ShortWait::gaveUp() && !AssetHub::writesStopped())
                    throw;
            }
            qDebug().noquote() << "The catalog list" << file() << "is busy or not written now: a write is kept";
        } else {
            qDebug().noquote() << "Another thread holds the catalog list" << file()
                               << ": a write is kept and tried again";
        }
    }
    keep(std::move(write));
    noteBusy();
    return true;
}

bool ListWriteBacklog::tryOnList(const std::function<void()> &work)
{
    if (!serves()) {
        work();
        return true;
    }
    const ListHold hold(kShortWait);
    if (!hold) {
        qDebug().noquote() << "Another thread holds the catalog list" << DbManager::rootDb().path()
                           << ": what it holds is not read now";
        return false;
    }
    const MSqlQueryBusyHandler::ShortWait wait(kShortWait);
    try {
        work();
        return true;
    } catch (const MError &) {
        if (!MSqlQueryBusyHandler::ShortWait::gaveUp())
            throw;
    }
    qDebug().noquote() << "The catalog list" << DbManager::rootDb().path() << "is busy: what it holds is not read now";
    return false;
}

bool ListWriteBacklog::write(ListWrite write, int *affected, QString *reason)
{
    return serves() ? instance().run(std::move(write), affected, reason) : write.runNow(QString(), affected, reason);
}

void ListWriteBacklog::keep(ListWrite write)
{
    const bool onDisk = write.keptAcrossRuns();
    m_kept.push_back({std::move(write), m_nextNumber++});
    if (onDisk)
        saveKept();
}

QString ListWriteBacklog::keptFile() const
{
    return file() + QStringLiteral(".kept-writes");
}

QMap<QUuid, int> ListWriteBacklog::keptExportXmp() const
{
    QMap<QUuid, int> masters;
    for (const Kept &kept : m_kept) {
        if (!kept.write.queuesExportXmp())
            continue;
        for (const QVariantList &row : kept.write.rows)
            ++masters[QUuid::fromString(row.value(0).toString())];
    }
    return masters;
}

void ListWriteBacklog::saveKept()
{
    QJsonArray writes;
    for (const Kept &kept : m_kept) {
        if (!kept.write.keptAcrossRuns())
            continue;
        QJsonObject object = kept.write.toJson();
        object.insert(QStringLiteral("number"), double(kept.number));
        writes.append(object);
    }
    const QString path = keptFile();
    if (writes.isEmpty()) {
        m_keptFileError.clear();
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            // Left there, it would run again at the next start the writes that landed since it
            // was written; they recorded their numbers in the list, and the start leaves them out.
            qWarning().noquote() << "The kept writes' file" << path << "could not be removed";
        }
        return;
    }
    const QJsonObject document{{QStringLiteral("run"), m_run.toString(QUuid::WithBraces)},
                               {QStringLiteral("writes"), writes}};
    QString error;
    if (!checkedsave::writeWhole(path, QJsonDocument(document).toJson(QJsonDocument::Indented), error)) {
        m_keptFileError = error.isEmpty() ? QStringLiteral("the file could not be written") : error;
        qWarning().noquote() << "The writes kept for the busy catalog list could not be put in" << path << ":"
                             << m_keptFileError;
        return;
    }
    m_keptFileError.clear();
}

void ListWriteBacklog::noteBusy()
{
    if (m_timer.isActive())
        return;
    m_busySince = std::chrono::steady_clock::now();
    m_quiet = false;
    if (m_kept.empty()) {
        // Only a listener waits: a write that changes nothing tells when the list is free.
        keep(ListWrite(ListWrite::Statement::Probe, {{}}));
    }
    m_timer.start();
}

void ListWriteBacklog::onWritten(std::function<void()> listener)
{
    m_listeners.push_back(std::move(listener));
}

bool ListWriteBacklog::tryKept(std::chrono::milliseconds limit)
{
    bool landedAny = false;
    bool done = true;
    while (!m_kept.empty()) {
        Kept &kept = m_kept.front();
        const bool probe = kept.write.statement == ListWrite::Statement::Probe;
        m_heldByThread = false;
        {
            const ListHold hold(limit);
            if (!hold) {
                m_heldByThread = true;
                done = false;
                break;
            }
            const MSqlQueryBusyHandler::ShortWait wait(limit);
            try {
                const QString mark = probe ? QString() : m_run.toString(QUuid::WithBraces) + u' ' + QString::number(kept.number);
                QString reason;
                if (!kept.write.runNow(mark, nullptr, &reason)) {
                    tellNotWritten(kept.write, reason);
                    if (kept.write.refused)
                        kept.write.refused();
                } else if (kept.write.landed)
                    kept.write.landed();
            } catch (const MError &error) {
                // A disk error stopped every write (the program ends): the write stays, in memory
                // and in the kept file, for the next start. Dropped, the end's flush rewrote the
                // file without it, and removed the file once every write had "failed" so.
                if (MSqlQueryBusyHandler::ShortWait::gaveUp() || AssetHub::writesStopped()) {
                    done = false;
                    break;
                }
                // Not the busy file: the failure is told of as it would have been at once.
                tellNotWritten(kept.write, error.errorMessage());
                if (kept.write.refused)
                    kept.write.refused();
            }
        }
        landedAny = landedAny || !probe;
        m_kept.pop_front();
    }
    if (landedAny)
        saveKept();
    return done;
}

QString ListWriteBacklog::notWrittenText(const QString &list, const ListWrite &write)
{
    return QCoreApplication::translate("ListWriteBacklog",
                                       "A change to the catalog list %1, kept while another program held it, could not "
                                       "be made once it was free (%2).")
        .arg(list, write.description());
}

QString ListWriteBacklog::notWrittenDetails(const ListWrite &write, const QString &reason)
{
    return reason + QStringLiteral("\n\n")
        + QCoreApplication::translate("ListWriteBacklog", "The kept write: %1").arg(write.name());
}

void ListWriteBacklog::tellNotWritten(const ListWrite &write, const QString &reason)
{
    qDebug().noquote() << "A kept write of the catalog list failed:" << write.name() << reason;
    // Its caller heard "kept" long ago; without a word the user would believe it made. Shown
    // without waiting: the timer's tick may run inside another event's handling.
    Prompter::current()->showDetailedWarning(QCoreApplication::translate("ListWriteBacklog", "Catalog List Not Written"),
                                             notWrittenText(file(), write), notWrittenDetails(write, reason));
}

void ListWriteBacklog::tick()
{
    if (tryKept(kRetryWait)) {
        m_timer.stop();
        closeQuestion();
        qDebug().noquote() << "The catalog list" << file() << "is free again: the kept writes landed";
        for (const std::function<void()> &listener : std::vector<std::function<void()>>(m_listeners))
            listener();
        return;
    }
    // Still busy. The user hears of it once the whole wait of one lock attempt has passed, as a
    // thread that waits for the file would ask.
    const auto waited = std::chrono::steady_clock::now() - m_busySince;
    // A thread of the program that holds the list while it waits out the file asks of it itself.
    // After a disk error nothing is written whoever holds the list: there is nothing to ask.
    if (m_quiet || m_heldByThread || AssetHub::writesStopped() || (m_question && m_question->open)
        || waited < DbManager::busy()->giveUpAfter())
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

void ListWriteBacklog::closeQuestion()
{
    if (m_question)
        m_question->open = false;
    m_question.reset();
}

bool ListWriteBacklog::flush(std::chrono::milliseconds wait)
{
    if (m_kept.empty())
        return true;
    const bool done = tryKept(wait);
    if (done) {
        m_timer.stop();
        closeQuestion();
    }
    return done;
}

void ListWriteBacklog::forget()
{
    m_timer.stop();
    closeQuestion();
    m_kept.clear();
    m_keptFileError.clear();
}

namespace {

// Moves the unreadable file aside under a dated name, so that the next start neither trips on it
// again nor loses what a person may still read from it.
QString setAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    return QFile::rename(path, aside) ? aside : QString();
}

} // namespace

int ListWriteBacklog::replayKept()
{
    const QString path = keptFile();
    if (!QFileInfo::exists(path))
        return 0;
    QFile file(path);
    QJsonParseError parseError{};
    QJsonDocument document;
    if (file.open(QIODevice::ReadOnly))
        document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    const QString run = document.object().value(QStringLiteral("run")).toString();
    const QJsonArray writes = document.object().value(QStringLiteral("writes")).toArray();
    if (!document.isObject() || run.isEmpty()) {
        qWarning().noquote() << "The writes a run kept for the catalog list could not be read from" << path
                             << "; it was set aside as" << setAside(path);
        return -1;
    }
    // The writes of that run that had landed before it ended.
    QString landedRun;
    qint64 landedNumber = 0;
    {
        MSqlQuery query(DbManager::rootDb(), false);
        if (query.run(QStringLiteral("SELECT value FROM Info WHERE key = ?"), {ListWrite::landedKey()}) && query.next()) {
            const QStringList mark = query.value(0).toString().split(u' ');
            landedRun = mark.value(0);
            landedNumber = mark.value(1).toLongLong();
        }
    }
    int ran = 0;
    for (const QJsonValue &value : writes) {
        const QJsonObject object = value.toObject();
        // A number that is none (a damaged file's) counts as not landed: the write is made again,
        // and every kept statement is one that may be.
        const qint64 number = ListWrite::wholeNumber(object.value(QStringLiteral("number"))).value_or(-1);
        if (run == landedRun && number >= 0 && number <= landedNumber)
            continue;
        ListWrite write;
        if (!ListWrite::fromJson(object, write)) {
            qWarning().noquote() << "A write kept in" << path << "names no known statement; it is left out";
            continue;
        }
        try {
            if (!write.runNow(run + u' ' + QString::number(number)))
                qWarning().noquote() << "A write kept in" << path << "failed:" << write.name();
        } catch (const MError &error) {
            // The list still busy (past a tool's or a test's wait) or failing: the file stays, and
            // the next start goes on from the last write that landed.
            qWarning().noquote() << "The writes kept in" << path << "could not all be made:" << error.errorMessage();
            return -1;
        }
        ++ran;
    }
    if (!QFile::remove(path))
        qWarning().noquote() << "The kept writes' file" << path << "could not be removed; its writes have landed";
    qDebug().noquote() << ran << "writes the last run kept for the catalog list were made";
    return ran;
}
