#pragma once

// A user home for the queue panes' tests: the batch queue home with a renamer, versions at
// hierarchy ids of catalog 1 (the version of HID(1, n) is DbID(1, 10 n); ids above 100 have none;
// the master version of 2 and 3 is 1, every other version is its master's own), a scripted
// prompter, and queueing questions that answer from a script and record what was asked.

#include "BatchQueueItems.h"
#include "BatchQueueing.h"
#include "QueueHomeSupport.h"
#include "Rename.h"
#include "ScriptedPrompter.h"

#include <QCoreApplication>

namespace queuestest {

class QueueingHome
{
public:
    QueueingHome()
    {
        Rename::createForGlobals(m_home.globalsObject());
        BatchQueueItems::setVersionLookup([](const HID &hid) {
            return hid.id() > 100 ? DbID() : DbID(hid.database(), hid.id() * 10);
        });
        BatchQueueItems::setMasterLookup([](const HID &hid) -> std::optional<HID> {
            if (hid.id() > 100)
                return std::nullopt;
            return hid.id() == 2 || hid.id() == 3 ? HID(hid.database(), 1) : hid;
        });
        BatchQueueing::Reach reach;
        reach.askJobName = [this](const QString &offered, bool reset) -> std::optional<BatchQueueing::JobNameAnswer> {
            jobQuestions << QStringLiteral("%1 %2").arg(offered).arg(reset);
            return jobAnswers.isEmpty() ? std::nullopt : jobAnswers.takeFirst();
        };
        reach.promptForLibrary = [this](BatchQueue &) { return libraryAnswer; };
        reach.tellDone = [this](const QString &text) { messages << text; };
        reach.makeProgress = [this](int maximum) -> std::unique_ptr<BatchQueueing::Progress> {
            progressValues << -maximum;
            return std::make_unique<RecordingProgress>(*this);
        };
        BatchQueueing::setReach(reach);
    }
    ~QueueingHome()
    {
        for (RegisteredQueue *entry : globals->getBatchList()) {
            if (auto *queue = dynamic_cast<BatchQueue *>(entry))
                queue->doCancel();
        }
        BatchQueueing::resetReach();
        BatchQueueItems::setVersionLookup({});
        BatchQueueItems::setMasterLookup({});
    }

    // The waiting items of the queue, taken out: their hierarchy ids as "n" and "n*" for a master
    // added, job names and destinations.
    struct Taken
    {
        QStringList hids;
        QStringList jobNames;
        QStringList dstDirs;
    };
    static Taken take(BatchQueue &queue)
    {
        Taken taken;
        while (BatchItem *item = queue.getNextRunable()) {
            queue.makeActiveItem(item);
            taken.hids << QString::number(item->m_hid.id()) + (item->m_masterVersionAdded ? QStringLiteral("*") : QString());
            taken.jobNames << item->m_jobName.qstring();
            taken.dstDirs << item->m_dstDir.qstring();
            queue.removeItem(item);
        }
        return taken;
    }

    queuetest::QueueHome m_home;
    lumoratest::ScriptedPrompter prompter;
    QList<std::optional<BatchQueueing::JobNameAnswer>> jobAnswers;
    QStringList jobQuestions;
    bool libraryAnswer = true;
    QStringList messages;
    // The maximum (negated) when made, then each value set.
    QList<int> progressValues;
    // The progress reports cancelled from this many checks on (never when negative).
    int cancelAfter = -1;

private:
    class RecordingProgress : public BatchQueueing::Progress
    {
    public:
        explicit RecordingProgress(QueueingHome &home) : m_home(home) {}
        void setValue(int value) override { m_home.progressValues << value; }
        bool wasCanceled() const override
        {
            ++m_checks;
            return m_home.cancelAfter >= 0 && m_checks >= m_home.cancelAfter;
        }

    private:
        QueueingHome &m_home;
        mutable int m_checks = 0;
    };
};

inline QList<HID> hids(std::initializer_list<int> ids)
{
    QList<HID> list;
    for (int id : ids)
        list << HID(1, id);
    return list;
}

} // namespace queuestest
