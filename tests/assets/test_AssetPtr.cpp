/*
 * Pins down the ownership rules of the asset pointers, AutoUser and MMutexLocker by taking one
 * step at a time and reading the counts after it. Assets report their references, uses and child
 * references, and some tests hand them a shared counter that shows when an asset is destroyed. The
 * expected numbers build on one another within a test, so a holder added or dropped midway shifts
 * the later ones. Misuse that has to stop the process is checked in separate death tests, which
 * match the message it prints.
 */
#include "AssetTestSupport.h"

#include <gtest/gtest.h>

#include <QObject>

#include <map>
#include <thread>

using namespace assettest;

namespace {

// A second asset kind, for the checked downcasts.
class OtherAsset : public TestAsset
{
public:
    using TestAsset::TestAsset;
};

// An asset kind that is also a Qt object.
class QtAsset : public QObject, public TestAsset
{
public:
    explicit QtAsset(Allocator *allocator) : TestAsset(allocator) {}
};

} // namespace

TEST(AssetPtr, CheckedDowncastFromAPointerOfAnotherKind)
{
    // Locals are destroyed in reverse order, so the allocator and the counter come first to
    // outlive the pointers and the assets that were given their addresses.
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    BaseAssetPtr plain(new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed));
    BaseAssetPtr other(new OtherAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed));

    AssetPtr<OtherAsset> typed(other);
    EXPECT_EQ(typed, other);
    // Two holders: other itself and typed.
    EXPECT_EQ(other->refs(), 2);
    typed = plain; // wrong kind: ends empty and lets go of the old target
    EXPECT_TRUE(typed.isNull());
    EXPECT_EQ(other->refs(), 1);
    EXPECT_EQ(plain->refs(), 1);

    // The check goes by the asset's real kind, not the pointer's declared one, so
    // is<OtherAsset>(base) still holds although base is declared for TestAsset. A null pointer is
    // of no kind.
    AssetPtr<TestAsset> base(other); // a derived kind passes the check
    EXPECT_FALSE(base.isNull());
    EXPECT_TRUE(is<OtherAsset>(base));
    EXPECT_FALSE(is<OtherAsset>(plain));
    EXPECT_FALSE(is<TestAsset>(BaseAssetPtr()));

    EXPECT_EQ(plain.qObject(), nullptr);
    BaseAssetPtr qtAsset(new QtAsset(&allocator));
    EXPECT_NE(qtAsset.qObject(), nullptr);
    EXPECT_EQ(BaseAssetPtr().qObject(), nullptr);

    // Ordered by address, so pointers key maps.
    std::map<BaseAssetPtr, int> byAsset{{plain, 1}, {other, 2}};
    // A freshly made pointer finds the entry because the key is the asset's address, not the
    // pointer object holding it.
    EXPECT_EQ(byAsset.at(BaseAssetPtr(other)), 2);
    EXPECT_EQ(byAsset.begin()->first < std::next(byAsset.begin())->first, true);
}

TEST(AssetPtr, AssetRefHandsItsReferenceOverToAMatchingPointer)
{
    ProbeAllocator allocator;
    // The raw pointer holds no reference. It stays usable for reading counts only while one of the
    // holders below keeps the asset alive.
    auto *asset = new OtherAsset(&allocator);
    AssetRef ref(asset);
    EXPECT_EQ(asset->refs(), 1);

    AssetRef moved(ref);
    EXPECT_EQ(asset->refs(), 2);
    AssetPtr<OtherAsset> typed;
    typed = moved; // matching kind: the reference moves, the count stays
    EXPECT_TRUE(moved.isNull());
    EXPECT_EQ(asset->refs(), 2);

    // The count goes from 2 to 3 here: ref, typed and wrong. The failed assignment must leave it
    // there, and clearing wrong brings it back to 2.
    AssetRef wrong(ref);
    AssetPtr<QtAsset> mismatched;
    mismatched = wrong;
    EXPECT_TRUE(mismatched.isNull());
    EXPECT_FALSE(wrong.isNull()) << "a mismatched AssetRef keeps its reference";
    EXPECT_EQ(asset->refs(), 3);
    wrong.clear();

    // Constructed from an AssetRef, the pointer takes a copy: the caller's keeps its own.
    AssetPtr<OtherAsset> constructed(ref);
    EXPECT_FALSE(ref.isNull());
    EXPECT_EQ(asset->refs(), 3);
    constructed.clear();

    // A look-up result assigned straight away: no count change beyond the one reference.
    auto lookUp = [asset] { return AssetRef(asset); };
    // This is construction, not assignment, so the pointer takes its own reference and the
    // temporary then drops its one: 2 becomes 3, held by ref, typed and fromLookUp.
    AssetPtr<OtherAsset> fromLookUp = lookUp();
    EXPECT_EQ(asset->refs(), 3);
    AssetPtr<QtAsset> notFound = lookUp();
    EXPECT_TRUE(notFound.isNull());
    EXPECT_EQ(asset->refs(), 3) << "the temporary AssetRef dropped its reference";
}

TEST(AssetPtr, SelfAssignmentOfTheLastPointerKeepsTheAsset)
{
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    AssetPtr<TestAsset> pointer(new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed));
    AssetPtr<TestAsset> &alias = pointer;
    // With a single reference, releasing the old target before taking the new one would destroy
    // the asset in the middle of the assignment. The alias, the base-class assignment and the
    // self-move each have to avoid that.
    pointer = alias;
    BaseAssetPtr &base = pointer;
    base = static_cast<const BaseAssetPtr &>(pointer);
    pointer = std::move(alias);
    EXPECT_FALSE(pointer.isNull());
    EXPECT_EQ(pointer->refs(), 1);
    EXPECT_EQ(destroyed, 0);
    // The raw pointer on the right carries no reference, so pointer's own is all that keeps the
    // asset alive during this assignment.
    pointer = pointer.get();
    EXPECT_EQ(destroyed, 0);
    pointer.clear();
    EXPECT_EQ(destroyed, 1);
}

TEST(ChildAssetPtr, CountsItsTargetInTheParent)
{
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    AssetPtr<TestAsset> parent(new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed));
    AssetPtr<TestAsset> child(new TestAsset(&allocator, parent, nullptr, &destroyed));
    // Later checks are relative to this value, so they hold whatever creating the child with this
    // parent added.
    const int start = parent->childRefs();

    {
        std::map<int, ChildAssetPtr<TestAsset>> children;
        ChildAssetPtr<TestAsset> first(parent.get());
        first = child;
        EXPECT_EQ(parent->childRefs(), start + 1);
        children[1] = first; // default-made in the map, then assigned from a child pointer
        EXPECT_EQ(parent->childRefs(), start + 2);
        // The map's entry was made without a parent, so the assignment has to bring over the
        // parent as well as the target.
        EXPECT_EQ(children[1].parentAsset(), parent.get());
        ChildAssetPtr<TestAsset> copy(first);
        EXPECT_EQ(parent->childRefs(), start + 3);
        // The four holders are child, first, the map's entry and copy.
        EXPECT_EQ(child->refs(), 4);

        // Another holder still references the child: not cleared.
        EXPECT_FALSE(copy.tryClearChild());
        EXPECT_FALSE(copy.isNull());
        copy.clear();
        EXPECT_EQ(parent->childRefs(), start + 2);
        EXPECT_TRUE(copy.tryClearChild()) << "empty";
    }
    EXPECT_EQ(parent->childRefs(), start);
    EXPECT_EQ(child->refs(), 1);

    // Held by the child pointer alone: tryClearChild lets it go.
    ChildAssetPtr<TestAsset> last(parent.get());
    last = child;
    // Leaves last as the sole holder, so tryClearChild succeeds and destroys the child, where copy
    // above was refused.
    child.clear();
    EXPECT_TRUE(last.tryClearChild());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(parent->childRefs(), start);
}

TEST(ChildAssetPtrDeathTest, SecondParentIsRefused)
{
    // The block runs in a child process and must end it with the given message. It is a macro
    // argument, so a comma outside parentheses would split it.
    EXPECT_DEATH(
        {
            ProbeAllocator allocator;
            AssetPtr<TestAsset> a(new TestAsset(&allocator));
            AssetPtr<TestAsset> b(new TestAsset(&allocator));
            ChildAssetPtr<TestAsset> pointer;
            pointer.setParent(a.get());
            pointer.setParent(b.get());
        },
        "Oh please");
}

TEST(AutoUser, EachEntryHoldsOneReferenceAndOneUse)
{
    ProbeAllocator allocator;
    AssetPtr<TestAsset> asset(new TestAsset(&allocator));
    {
        AutoUser user;
        user.use(asset);
        user.use(asset.get());
        user.use(nullptr);
        user.use(BaseAssetPtr());
        EXPECT_EQ(user.count(), 2);
        // One reference from asset plus one for each of the two entries; the null arguments added
        // none.
        EXPECT_EQ(asset->refs(), 3);
        EXPECT_EQ(asset->uses(), 2);
        // Takes out a single entry although the asset was entered twice, so 3 references become 2
        // and 2 uses become 1.
        user.remove(asset);
        EXPECT_EQ(asset->refs(), 2);
        EXPECT_EQ(asset->uses(), 1);
        user.remove(static_cast<Asset *>(nullptr));
        user.clear();
        EXPECT_EQ(asset->refs(), 1);
        EXPECT_EQ(asset->uses(), 0);
        // Left in on purpose, so that the end of the scope has an entry to release.
        user.use(asset);
    }
    EXPECT_EQ(asset->uses(), 0) << "the destructor clears";
    EXPECT_EQ(asset->refs(), 1);
}

TEST(MMutexLocker, LocksOnceAndRemembersItsMutex)
{
    AssetMutex mutex;
    // Asks from a second thread, since a try from the thread that holds the lock would not give a
    // dependable answer. A lock it does obtain is released at once, so asking changes nothing, and
    // the join comes before held is read.
    auto heldElsewhere = [&mutex] {
        bool held = false;
        std::thread other([&] {
            held = !mutex.tryLock();
            if (!held)
                mutex.unlock();
        });
        other.join();
        return held;
    };
    {
        MMutexLocker locker(&mutex);
        EXPECT_TRUE(locker.isLocked());
        EXPECT_TRUE(heldElsewhere());
        locker.unlock();
        locker.unlock(); // the second unlock does nothing
        EXPECT_FALSE(heldElsewhere());
        locker.relock();
        locker.relock(); // nor does a second relock lock twice
        EXPECT_TRUE(heldElsewhere());
        locker.unlock();
        EXPECT_FALSE(heldElsewhere());
        // Unlocking does not make the locker forget its mutex.
        EXPECT_EQ(locker.mutex(), &mutex);
    }
    EXPECT_FALSE(heldElsewhere()) << "an unlocked locker leaves the mutex alone";

    MMutexLocker empty;
    EXPECT_EQ(empty.mutex(), nullptr);
    // Without a mutex, both calls have to do nothing; setMutex then locks straight away.
    empty.relock();
    empty.unlock();
    empty.setMutex(&mutex);
    EXPECT_TRUE(empty.isLocked());
    // The locked state has to fit in with the mutex pointer, so a separate flag member would break
    // this check.
    EXPECT_EQ(sizeof(MMutexLocker), sizeof(void *));
}

TEST(MMutexLockerDeathTest, SecondMutexIsRefused)
{
    EXPECT_DEATH(
        {
            AssetMutex first;
            AssetMutex second;
            MMutexLocker locker(&first);
            locker.setMutex(&second);
        },
        "takes one mutex only");
}
