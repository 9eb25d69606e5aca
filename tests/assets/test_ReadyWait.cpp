#include "AssetTestSupport.h"

#include "AssetRequestor.h"
#include "ReadyWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace assettest;

namespace {

// An asset that, like a version, owns a ready wait and changes once its viewers consent.
class ChangingAsset : public TestAsset
{
public:
    explicit ChangingAsset(Allocator *allocator) : TestAsset(allocator), wait(this) {}
    void requestorsReady(int cut) override
    {
        ready.push_back(cut);
        if (onReady)
            onReady();
    }
    ReadyWait wait;
    std::vector<int> ready;
    std::function<void()> onReady;
};

// A viewer: it logs every question and answers as told. With no answer set it keeps the ready
// wait and answers later (answerNow), as an image item does until it has painted.
class Viewer : public AssetRequestor
{
public:
    Viewer(QString name, int base, QStringList *log, std::optional<ReadyWait::ReadyStates> answer)
        : m_name(std::move(name)), m_log(log), m_answer(answer)
    {
        setBasePriority(base);
    }
    void assetWantsToChange(const BaseAssetPtr &, ReadyWait *wait) override
    {
        m_log->append(m_name);
        if (m_answer)
            wait->submitState(this, *m_answer);
        else
            m_kept = wait;
    }
    // The answer to a kept question; after NotReady the question stays kept.
    void answerNow(ReadyWait::ReadyStates state)
    {
        ReadyWait *wait = m_kept;
        if (state != ReadyWait::NotReady)
            m_kept = nullptr;
        wait->submitState(this, state);
    }

private:
    QString m_name;
    QStringList *m_log;
    std::optional<ReadyWait::ReadyStates> m_answer;
    ReadyWait *m_kept = nullptr;
};

// A requestor that keeps every default: it answers Ready at once.
class PlainRequestor : public AssetRequestor
{
public:
    explicit PlainRequestor(int base) { setBasePriority(base); }
};

class ReadyWaitTest : public ::testing::Test
{
protected:
    ProbeAllocator allocator;
    AssetPtr<ChangingAsset> asset{new ChangingAsset(&allocator)};
    QStringList asked;
    std::vector<std::unique_ptr<AssetRequestor>> requestors;

    Viewer *viewer(const char *name, int base, std::optional<ReadyWait::ReadyStates> answer)
    {
        auto *v = new Viewer(QString::fromLatin1(name), base, &asked, answer);
        requestors.emplace_back(v);
        v->addAsset(asset, 0);
        return v;
    }
    void TearDown() override
    {
        requestors.clear();
        EXPECT_FALSE(asset->wait.isActive());
        EXPECT_EQ(asset->refs(), 1) << "a finished pass holds nothing";
    }
};

} // namespace

TEST_F(ReadyWaitTest, WithoutRequestorsTheAssetChangesAtOnce)
{
    asset->wait.go();
    EXPECT_EQ(asset->ready, std::vector<int>{0});
    EXPECT_FALSE(asset->wait.isActive());
}

TEST_F(ReadyWaitTest, RequestorsAreAskedFromTheHighestPriorityDown)
{
    viewer("five", 5, ReadyWait::Ready);
    viewer("ten", 10, ReadyWait::Ready);
    auto *plain = new PlainRequestor(7); // the default answer: Ready, at once
    requestors.emplace_back(plain);
    plain->addAsset(asset, 0);
    asset->wait.go();
    EXPECT_EQ(asked, (QStringList{"ten", "five"}));
    EXPECT_EQ(asset->ready, std::vector<int>{-1});
    EXPECT_FALSE(asset->wait.isActive());
}

// Requestors of equal priority are asked in the order they registered, and a ReadyNow spares
// only those of lower priority.
TEST_F(ReadyWaitTest, ReadyNowSparesLowerPrioritiesOnly)
{
    viewer("a", 10, ReadyWait::ReadyNow);
    viewer("low", 5, ReadyWait::Ready);
    viewer("b", 10, ReadyWait::ReadyNow);
    viewer("c", 10, ReadyWait::Ready);
    asset->wait.go();
    EXPECT_EQ(asked, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(asset->ready, std::vector<int>{10});
}

TEST_F(ReadyWaitTest, NotReadyHoldsThePassUntilTheRequestorAnswersAgain)
{
    Viewer *slow = viewer("slow", 10, std::nullopt);
    viewer("next", 5, ReadyWait::Ready);
    asset->wait.go();
    EXPECT_EQ(asked, QStringList{"slow"});
    EXPECT_TRUE(asset->wait.isActive());
    EXPECT_EQ(asset->refs(), 4) << "the pass holds the asset";

    asset->wait.go(); // a pass is in progress: nothing happens
    EXPECT_EQ(asked, QStringList{"slow"});

    slow->answerNow(ReadyWait::NotReady);
    EXPECT_TRUE(asset->ready.empty());
    EXPECT_EQ(asked, QStringList{"slow"});

    // While the pass waits, another thread may register with the asset.
    PlainRequestor late(1);
    std::thread other([&] { late.addAsset(asset, 0); });
    other.join();
    EXPECT_TRUE(asset->hasAssetRequestor(&late));

    // The view painted: it answers again, and the pass goes on. One registered meanwhile is
    // not asked by this pass.
    asked.clear();
    asset->wait.go(); // still active: ignored
    EXPECT_TRUE(asked.isEmpty());
    slow->answerNow(ReadyWait::Ready);
    EXPECT_EQ(asked, QStringList{"next"});
    EXPECT_EQ(asset->ready, std::vector<int>{-1});
    late.removeAsset(asset);
}

TEST_F(ReadyWaitTest, RequestorRemovedDuringThePassIsSkipped)
{
    Viewer *first = viewer("first", 10, std::nullopt);
    Viewer *gone = viewer("gone", 5, ReadyWait::Ready);
    viewer("last", 1, ReadyWait::Ready);
    asset->wait.go();
    gone->removeAsset(asset);
    first->answerNow(ReadyWait::Ready);
    EXPECT_EQ(asked, (QStringList{"first", "last"}));
    EXPECT_EQ(asset->ready, std::vector<int>{-1});

    // The lowest one goes: the pass ends without it.
    asked.clear();
    asset->ready.clear();
    Viewer *lowest = viewer("lowest", 0, ReadyWait::Ready);
    asset->wait.go();
    lowest->removeAsset(asset);
    first->answerNow(ReadyWait::Ready);
    EXPECT_EQ(asked, (QStringList{"first", "last"}));
    EXPECT_EQ(asset->ready, std::vector<int>{-1});
}

// The requestor being asked goes without answering, by unregistering or by being destroyed: it
// counts as Ready, and the pass goes on from the event loop instead of staying open for ever.
TEST_F(ReadyWaitTest, AskedRequestorThatGoesWithoutAnsweringCountsAsReady)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "unregistered");
        asked.clear();
        asset->ready.clear();
        auto *silent = new Viewer(QStringLiteral("silent"), 10, &asked, std::nullopt);
        silent->addAsset(asset, 0);
        Viewer *next = viewer("next", 5, ReadyWait::Ready);
        asset->wait.go();
        EXPECT_EQ(asked, QStringList{"silent"});
        if (!destroyed)
            silent->removeAsset(asset);
        delete silent;
        EXPECT_TRUE(asset->wait.isActive()) << "the pass goes on from the event loop";
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(asked, (QStringList{"silent", "next"}));
        EXPECT_EQ(asset->ready, std::vector<int>{-1});
        EXPECT_FALSE(asset->wait.isActive());
        next->removeAsset(asset);
    }
}

TEST_F(ReadyWaitTest, TheAssetMayStartTheNextPassWhenItChanges)
{
    viewer("viewer", 10, ReadyWait::Ready);
    int passes = 0;
    asset->onReady = [&] {
        if (++passes == 1)
            asset->wait.go();
    };
    asset->wait.go();
    EXPECT_EQ(asset->ready, (std::vector<int>{-1, -1}));
    EXPECT_EQ(asked, (QStringList{"viewer", "viewer"}));
}

TEST(ReadyWaitDeathTest, OnlyTheAskedRequestorOnTheGuiThreadMayAnswer)
{
    EXPECT_DEATH(
        {
            ProbeAllocator allocator;
            AssetPtr<ChangingAsset> asset(new ChangingAsset(&allocator));
            QStringList log;
            Viewer asked(QStringLiteral("asked"), 10, &log, std::nullopt);
            Viewer other(QStringLiteral("other"), 5, &log, std::nullopt);
            asked.addAsset(asset, 0);
            other.addAsset(asset, 0);
            asset->wait.go();
            asset->wait.submitState(&other, ReadyWait::Ready);
        },
        "Who is this yahoo calling us back");
    EXPECT_DEATH(
        {
            ProbeAllocator allocator;
            AssetPtr<ChangingAsset> asset(new ChangingAsset(&allocator));
            std::thread worker([&] { asset->wait.go(); });
            worker.join();
        },
        "A ready wait runs on the GUI thread only");
}
