/*
 * Checks a process-wide hub that passes change notices on to registered listeners, using listeners
 * that write what they hear into a string list. A listener joins the hub through a registration
 * member declared last, so it is registered once its other members exist and unregistered before
 * they are destroyed. The tests post through the hub and compare the logged lines, or compare
 * listener counts with a baseline taken at the start. The last cases cover posting across threads
 * and the two misuses that end the process.
 */
#include "SnooperHub.h"

#include "AssetPtr.h"
#include "ContainerChildItem.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Listens to all three kinds and logs "<name> <what> <argument>". A copy listens too.
class Listener : public SettingsSnooper, public ContainerSnooper, public StackSnooper
{
public:
    Listener(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    // Leaves out onAdded, so a copy starts without a callback, and m_snooping, whose default
    // initializer then runs with the copy's own this and registers the copy as a separate
    // listener.
    Listener(const Listener &other)
        : SettingsSnooper(other), ContainerSnooper(other), StackSnooper(other), m_name(other.m_name), m_log(other.m_log)
    {
    }

    void snoopedSettingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *change) override
    {
        // The pointer is logged as a decimal number and never followed, so a made-up address will
        // do: 0x10 appears as "settings 16".
        add(QStringLiteral("settings %1").arg(reinterpret_cast<quintptr>(change)));
    }
    void snoopedRandomChanged() override { add(QStringLiteral("random")); }
    void snoopedSettingsChanged(const QList<DbID> &versions, Settings *) override
    {
        add(QStringLiteral("bulk %1").arg(versions.size()));
    }
    void snoopedVersionsMastersDirty(const QList<DbID> &versions) override
    {
        // Only the first id is logged; value(0) gives a default-made DbID for an empty list
        // instead of failing.
        add(QStringLiteral("dirty %1").arg(versions.value(0).id()));
    }
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &, const QList<ContainerChildItem> &children) override
    {
        // The line is logged before onAdded runs, so it is already there while a callback blocks
        // the post.
        add(QStringLiteral("added %1").arg(children.value(0).name().qstring()));
        if (onAdded)
            onAdded();
    }
    void snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset> &, const QList<ContainerChildItem> &children) override
    {
        add(QStringLiteral("removed %1").arg(children.size()));
    }
    void snoopedContainerUserOrderChanged(DbID container) override { add(QStringLiteral("order %1").arg(container.id())); }
    void snoopedStackStateChanged(const DbID &stack, bool open) override
    {
        // The flag prints as 1 or 0, so an open stack with id 5 reads "stack 5 1".
        add(QStringLiteral("stack %1 %2").arg(stack.id()).arg(open));
    }

    std::function<void()> onAdded;

private:
    void add(const QString &what) { m_log->append(m_name + QLatin1Char(' ') + what); }

    QString m_name;
    QStringList *m_log;
    // Must stay the last member: members are made in declaration order and destroyed in reverse,
    // so a post finds m_name, m_log and onAdded intact for as long as the listener is registered.
    SnooperRegistration m_snooping{this};
};

QList<ContainerChildItem> oneChild(const char *name)
{
    ContainerChildItem item;
    item.setName(MString(name));
    return {item};
}

// Makes one post of each kind except the random one, with arguments that differ so that each log
// line can be traced to its post. The order here is the order the expected lists follow.
void postEverything()
{
    SnooperHub *hub = SnooperHub::the();
    hub->postSettingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), reinterpret_cast<Settings *>(0x10));
    hub->postSettingsChanged(QList<DbID>{DbID(1, 2), DbID(1, 3)}, nullptr);
    hub->postVersionsMastersDirty(QList<DbID>{DbID(1, 9)});
    hub->postContainerChildrenAdded(AssetPtr<ContainerAsset>(), oneChild("kid"));
    // Two children, because the removal line logs the size of the list: "removed 2".
    hub->postContainerChildrenRemoved(AssetPtr<ContainerAsset>(), oneChild("kid") + oneChild("other"));
    hub->postContainerUserOrderChanged(DbID(1, 4));
    hub->postStackStateChanged(DbID(1, 5), true);
}

} // namespace

TEST(SnooperHub, PostsReachListenersInRegistrationOrder)
{
    QStringList log;
    postEverything(); // nobody of ours listens: nothing to see, nothing breaks
    EXPECT_TRUE(log.isEmpty());

    Listener a(QStringLiteral("A"), &log);
    Listener b(QStringLiteral("B"), &log);
    postEverything();
    // One entry for each post in postEverything, without the listener's name. Each becomes an A
    // line followed by a B line, since a post reaches both listeners before the next one starts:
    // "A settings 16", "B settings 16", "A bulk 2" and so on.
    const QStringList each{"settings 16", "bulk 2", "dirty 9", "added kid", "removed 2", "order 4", "stack 5 1"};
    QStringList expected;
    for (const QString &what : each)
        expected << QStringLiteral("A ") + what << QStringLiteral("B ") + what;
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("random")));
}

TEST(SnooperHub, RegistrationFollowsTheListenersLife)
{
    SnooperHub *hub = SnooperHub::the();
    // Counts are compared with these baselines, not with zero, so listeners registered elsewhere
    // in the process do not matter.
    const int settings = hub->settingsSnooperCount();
    const int containers = hub->containerSnooperCount();
    const int stacks = hub->stackSnooperCount();
    QStringList log;
    {
        Listener a(QStringLiteral("A"), &log);
        Listener copy(a); // a copy listens too
        EXPECT_EQ(hub->settingsSnooperCount(), settings + 2);
        EXPECT_EQ(hub->containerSnooperCount(), containers + 2);
        EXPECT_EQ(hub->stackSnooperCount(), stacks + 2);
        hub->postStackStateChanged(DbID(1, 1), false);
        // Both lines start with A because the copy takes over the name and the log pointer.
        EXPECT_EQ(log, (QStringList{"A stack 1 0", "A stack 1 0"}));

        // Removing one that was never added changes nothing; a second add is a second entry,
        // and a removal takes the first one.
        Listener stranger(QStringLiteral("S"), &log);
        // The stranger's own registration had raised the count to stacks + 3. The first call takes
        // that entry out, the second finds none, and the count stays at stacks + 2; its destructor
        // later unregisters it again without effect.
        hub->removeStackSnooper(&stranger);
        hub->removeStackSnooper(&stranger);
        EXPECT_EQ(hub->stackSnooperCount(), stacks + 2);
        hub->addStackSnooper(&a);
        EXPECT_EQ(hub->stackSnooperCount(), stacks + 3);
        hub->removeStackSnooper(&a);
        EXPECT_EQ(hub->stackSnooperCount(), stacks + 2);
    }
    EXPECT_EQ(hub->settingsSnooperCount(), settings);
    EXPECT_EQ(hub->containerSnooperCount(), containers);
    EXPECT_EQ(hub->stackSnooperCount(), stacks);
}

// A listener leaves the hub before any of its own state goes (its members are destroyed after
// its registration), so a post on another thread never reaches a listener that is half gone.
TEST(SnooperHub, ListenerLeavesTheHubBeforeItsStateGoes)
{
    SnooperHub *hub = SnooperHub::the();
    const int before = hub->stackSnooperCount();
    // Starts at -1, which no count can be, so the final check also shows that the destructor of
    // State ran.
    int countWhenStateWent = -1;
    struct State
    {
        int *countWhenGone;
        ~State() { *countWhenGone = SnooperHub::the()->stackSnooperCount(); }
    };
    struct Watched : StackSnooper
    {
        explicit Watched(int *count) : state{count} {}
        // Declared before snooping and so destroyed after it; its destructor reads the count at
        // the moment the listener's state goes.
        State state;
        SnooperRegistration snooping{this};
    };
    {
        Watched watched(&countWhenStateWent);
        EXPECT_EQ(hub->stackSnooperCount(), before + 1);
    }
    EXPECT_EQ(countWhenStateWent, before);
}

// A listener made on another thread while a post runs is registered only after the post: it
// does not hear it.
TEST(SnooperHub, ListenerMadeDuringAPostDoesNotHearIt)
{
    QStringList log, lateLog;
    Listener a(QStringLiteral("A"), &log);
    std::mutex mutex;
    std::condition_variable changed;
    bool inCallback = false, release = false;
    a.onAdded = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        inCallback = true;
        changed.notify_all();
        // Waiting gives up the mutex, which lets the test thread see inCallback and later set
        // release, while the post itself stays unfinished inside this callback.
        changed.wait(lock, [&] { return release; });
    };
    std::thread poster([] { SnooperHub::the()->postContainerChildrenAdded(AssetPtr<ContainerAsset>(), oneChild("x")); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return inCallback; });
    }
    std::unique_ptr<Listener> late;
    // Started while the callback is held. Whether this thread gets to the hub before or after the
    // release, its listener must miss the running post.
    std::thread maker([&] { late = std::make_unique<Listener>(QStringLiteral("L"), &lateLog); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    poster.join();
    maker.join();
    EXPECT_EQ(log, QStringList{"A added x"});
    EXPECT_TRUE(lateLog.isEmpty());
    // The callback refers to the mutex and flags declared after the listener, which are destroyed
    // before it, so it is dropped once the threads are done.
    a.onAdded = nullptr;
    // Shows that the late listener did register and hears the next post, so its empty log above
    // was not for want of a registration.
    SnooperHub::the()->postContainerUserOrderChanged(DbID(2, 2));
    EXPECT_EQ(lateLog, QStringList{"L order 2"});
}

TEST(SnooperHubDeathTest, ListenerDestroyedWhileRegisteredIsRefused)
{
    // The snooper is added by hand, with no registration member to take it out, so it is still in
    // the hub when it is deleted. The statement runs in a child process, whose error output must
    // match the text.
    EXPECT_DEATH(
        {
            auto *leftBehind = new StackSnooper;
            SnooperHub::the()->addStackSnooper(leftBehind);
            delete leftBehind;
        },
        "A snooper is unregistered");
}

TEST(SnooperHubDeathTest, CallbackThatUsesTheHubIsRefused)
{
    // The inner listener's registration member calls the hub on the same thread while the post is
    // still delivering, which ends the process.
    EXPECT_DEATH(
        {
            QStringList log;
            Listener a(QStringLiteral("A"), &log);
            a.onAdded = [&] { Listener inner(QStringLiteral("I"), &log); };
            SnooperHub::the()->postContainerChildrenAdded(AssetPtr<ContainerAsset>(), oneChild("x"));
        },
        "A snooper must not register, unregister or post from inside a callback");
}
