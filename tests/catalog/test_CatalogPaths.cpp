/*
 * Checks how folder paths are turned into the texts a catalog stores and back again. The first two
 * tests run tables of cases through the plain functions, with the catalog folder and the remapping
 * list passed in. The later ones go through DbManager, which works from a list loaded out of the
 * Info tables, so a changed entry counts only after a load or reload. The last test converts on
 * several threads while that list is replaced and further catalogs are opened.
 */
#include "CatalogTestSupport.h"

#include "CatalogPaths.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "InfoTable.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using CatalogPaths::Remappings;

namespace {

// In a remapping the first text is the stored side and the second the local one: compressing turns
// kNew into kOld, expanding turns kOld into kNew.
const QString kOld = QStringLiteral("/Volumes/Old");
const QString kNew = QStringLiteral("/Volumes/New");

} // namespace

// The stored forms older catalogs hold, from the worked examples of the format: "//" after a
// prefix included, since catalogs in use hold those texts.
TEST(CatalogPaths, StoredFormsAndTheirExpansions)
{
    // The prefix is swapped as text and the rest keeps its own slash: "/Users/u/Cat/2010/May"
    // becomes "__CATALOG_ROOT__/" plus "/2010/May", hence the double slash. With the url
    // "/Users/u/Cat/" the rest is just "x", so only one slash appears.
    const struct {
        const char *what;
        QString url;
        Remappings remappings;
        QString real;
        QString stored;
        QString expanded;
    } cases[] = {
        {"below the catalog folder", "/Users/u/Cat", {}, "/Users/u/Cat/2010/May", "__CATALOG_ROOT__//2010/May",
         "/Users/u/Cat//2010/May"},
        {"the catalog folder itself", "/Users/u/Cat", {}, "/Users/u/Cat", "__CATALOG_ROOT__/", "/Users/u/Cat/"},
        {"url stored with a trailing slash", "/Users/u/Cat/", {}, "/Users/u/Cat/x", "__CATALOG_ROOT__/x",
         "/Users/u/Cat/x"},
        {"a sibling extending the folder's name", "/Users/u/Cat", {}, "/Users/u/Cat 2/x", "/Users/u/Cat 2/x",
         "/Users/u/Cat 2/x"},
        {"outside, no remapping", "/Users/u/Cat", {}, "/Pictures/a", "/Pictures/a", "/Pictures/a"},
        {"inside a remapping's to", "/Users/u/Cat", {{kOld, kNew}}, "/Volumes/New/a", "/Volumes/Old//a",
         "/Volumes/New//a"},
        {"the remapped folder itself", "/Users/u/Cat", {{kOld, kNew}}, "/Volumes/New", "/Volumes/Old/",
         "/Volumes/New/"},
        {"a folder whose name extends the remapped one", "/Users/u/Cat", {{kOld, kNew}}, "/Volumes/Newer/a",
         "/Volumes/Newer/a", "/Volumes/Newer/a"},
        {"a remapping's to further in is another folder", "/Users/u/Cat", {{kOld, kNew}}, "/mnt/Volumes/New/b",
         "/mnt/Volumes/New/b", "/mnt/Volumes/New/b"},
        {"a path going back out is not inside", "/Users/u/Cat", {}, "/Users/u/Cat/../Other", "/Users/u/Cat/../Other",
         "/Users/u/Cat/../Other"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CatalogPaths::compress(c.url, c.remappings, c.real), c.stored);
        EXPECT_EQ(CatalogPaths::expand(c.url, c.remappings, c.stored), c.expanded);
        // The expansion may differ from the real path by doubled or trailing slashes, so both are
        // cleaned before they are compared.
        EXPECT_EQ(QDir::cleanPath(c.expanded), QDir::cleanPath(c.real)) << "names the same folder";
    }
}

TEST(CatalogPaths, ExpansionOfStoredTexts)
{
    const QString url = QStringLiteral("/Users/u/Cat");
    // Climbing out is judged by depth below the folder: "a/../b" goes down one and back up, and
    // stays uncleaned in the result, while "a/./../../x" goes 1, 1, 0, -1 and must give an empty
    // text. Order matters too: "/A/x" becomes "/B/x" and then "/C/x", but with the entries swapped
    // "/B" is tried before it exists and the result stays "/B/x".
    const struct {
        const char *what;
        Remappings remappings;
        QString stored;
        QString expanded;
    } cases[] = {
        {"no placeholder, no from", {{kOld, kNew}}, "/Pictures/2010", "/Pictures/2010"},
        {"a from occurring twice", {{kOld, kNew}}, "/Volumes/Old/x/Volumes/Old", "/Volumes/New/x/Volumes/New"},
        {"a from further in, as earlier catalogs stored it", {{kOld, kNew}}, "/mnt//Volumes/Old//b",
         "/mnt//Volumes/New//b"},
        {"a longer folder name is not a from", {{kOld, kNew}}, "/Volumes/Older/a", "/Volumes/Older/a"},
        {"remappings in order, each on the last result",
         {{"/A", "/B"}, {"/B", "/C"}}, "/A/x", "/C/x"},
        {"the same remappings the other way round", {{"/B", "/C"}, {"/A", "/B"}}, "/A/x", "/B/x"},
        {"the placeholder, then a remapping of the result", {{"/Users/u", "/home/u"}}, "__CATALOG_ROOT__/a",
         "/home/u/Cat/a"},
        {"going down and up inside the folder", {}, "__CATALOG_ROOT__/a/../b", "/Users/u/Cat/a/../b"},
        {"climbing out of the folder", {}, "__CATALOG_ROOT__//../etc/passwd", ""},
        {"climbing out after a detour", {}, "__CATALOG_ROOT__/a/./../../x", ""},
        {"empty remappings are not used", {{"", "/x"}, {"/a", ""}}, "/a/b", "/a/b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CatalogPaths::expand(url, c.remappings, c.stored), c.expanded);
    }
}

namespace {

// A catalog with remappings in its Info table and, for this station, in the root database.
class CatalogRemappingTest : public lumoratest::CatalogTest
{
protected:
    // Overrides are written to the root database, not to the test's catalog, so they are removed
    // key by key. A key the test has already removed is simply removed again.
    void TearDown() override
    {
        for (const QString &key : m_rootKeys)
            CatalogTables::instance().infoTable()->removeProperty(DbManager::rootDb(), key);
    }
    // Writes the entry only; conversions keep using the loaded list. A failed ASSERT here leaves
    // this helper, not the calling test.
    void setRemapping(const QString &key, const QString &to)
    {
        ASSERT_TRUE(CatalogTables::instance().infoTable()->setProperty(db(), key, to));
    }
    // Same shape as a catalog's own "remap||/B", with the catalog's guid in the middle field,
    // which ties the override to one catalog. Passing both texts to a single arg() call keeps a
    // "%1" inside the folder name from being replaced.
    QString overrideKey(const QString &from) const
    {
        return QStringLiteral("remap|%1|%2").arg(DbManager::guidOf(db()).toString(), from);
    }
    void setOverride(const QString &from, const QString &to)
    {
        // Noted before the write, so that TearDown cleans up even when the assertion below fails.
        m_rootKeys << overrideKey(from);
        ASSERT_TRUE(CatalogTables::instance().infoTable()->setProperty(DbManager::rootDb(), overrideKey(from), to));
    }
    QString expand(const QString &stored) const
    {
        return DbManager::instance()->expandFilesystemPath(db(), stored).qstring();
    }

    QStringList m_rootKeys;
};

} // namespace

// Remappings apply in the order of the catalog's entries; this station's override replaces a to
// until it is removed and the remappings are loaded again; notes are no remappings.
TEST_F(CatalogRemappingTest, OrderOverridesAndNotes)
{
    DbManager *manager = DbManager::instance();
    setRemapping(QStringLiteral("remap||/A"), QStringLiteral("/B"));
    setRemapping(QStringLiteral("remap||/B"), QStringLiteral("/C"));
    setRemapping(QStringLiteral("remap-note||/C"), QStringLiteral("/D"));
    manager->loadPathRemappings(db());
    EXPECT_EQ(expand(QStringLiteral("/A/x")), QStringLiteral("/C/x"));
    // Had the note counted as a remapping, this would come out as "/D/x".
    EXPECT_EQ(expand(QStringLiteral("/C/x")), QStringLiteral("/C/x"));
    // Only the step from "/C" back to "/B" is undone; the result is not carried on to "/A".
    EXPECT_EQ(manager->compressFilesystemPath(db(), QStringLiteral("/C/y")).qstring(), QStringLiteral("/B//y"));

    setOverride(QStringLiteral("/B"), QStringLiteral("/Here"));
    EXPECT_EQ(expand(QStringLiteral("/A/x")), QStringLiteral("/C/x")) << "changes wait for the next load";
    {
        lumoratest::MessageCapture log;
        manager->reloadPathRemappings(db());
        EXPECT_TRUE(log.hasLine(QStringLiteral("/B@%1 --> /Here").arg(DbManager::guidOf(db()).toString())));
        EXPECT_TRUE(log.hasLine(QStringLiteral("/A --> /B")));
    }
    // "/A" still becomes "/B" through the catalog's entry, and the override then sends "/B" to
    // "/Here" instead of "/C".
    EXPECT_EQ(expand(QStringLiteral("/A/x")), QStringLiteral("/Here/x"));

    CatalogTables::instance().infoTable()->removeProperty(DbManager::rootDb(), overrideKey(QStringLiteral("/B")));
    manager->loadPathRemappings(db());
    EXPECT_EQ(expand(QStringLiteral("/A/x")), QStringLiteral("/C/x"));

    // An index equal to the number of open databases belongs to none of them; it must give empty
    // paths in both directions, and so must index 0.
    const DbIndex notOpen = DbIndex(manager->openDbs().size());
    EXPECT_TRUE(manager->expandFilesystemPath(notOpen, QStringLiteral("/A/x")).isEmpty());
    EXPECT_TRUE(manager->compressFilesystemPath(notOpen, QStringLiteral("/A/x")).isEmpty());
    EXPECT_TRUE(manager->expandFilesystemPath(0, QStringLiteral("/A/x")).isEmpty());
}

// Worker threads convert paths while catalogs are opened (the table grows) and a remapping list
// is reloaded (it is replaced): every answer is one of the two whole answers. Run under
// ThreadSanitizer by scripts/sanitize.sh tsan.
TEST_F(CatalogRemappingTest, ConversionsOnWorkersWhileCatalogsOpen)
{
    DbManager *manager = DbManager::instance();
    setRemapping(QStringLiteral("remap||/Old"), QStringLiteral("/New"));
    manager->loadPathRemappings(db());
    // Read once before the threads start, so the workers share a string that nobody changes.
    const QString folder = m_catalog.folder();

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> conversions{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                const QString expanded =
                    manager->expandFilesystemPath(db(), QStringLiteral("/Old/a")).qstring();
                const QString stored =
                    manager->compressFilesystemPath(db(), folder + QStringLiteral("/b")).qstring();
                // The expansion may show either target, depending on which list was current. The
                // stored form lies below the catalog folder and must not change with the
                // remapping.
                if ((expanded != QLatin1String("/New/a") && expanded != QLatin1String("/Elsewhere/a"))
                    || stored != QLatin1String("__CATALOG_ROOT__//b"))
                    ++wrong;
                ++conversions;
            }
        });
    }
    // The opens run on a thread of their own standing in for the GUI thread: ThreadSanitizer
    // loses track of the locks of a thread that has started a QProcess (Qt starts children with
    // vfork semantics), as earlier tests in this process do on the main thread.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::thread opener([&] {
        for (int round = 0; round < 4; ++round) {
            folders.push_back(std::make_unique<QTemporaryDir>());
            const QString name = QStringLiteral("Grow %1").arg(round);
            EXPECT_NE(manager->open(name, name, QUuid::createUuid(), folders.back()->path(), false, false, true),
                      DbIndex(0));
            // Rounds 0 and 2 set "/Elsewhere", rounds 1 and 3 "/New", so each reload really
            // changes the answer the workers get.
            setRemapping(QStringLiteral("remap||/Old"),
                         round % 2 == 0 ? QStringLiteral("/Elsewhere") : QStringLiteral("/New"));
            manager->reloadPathRemappings(db());
        }
    });
    // The workers are stopped only after the last open and reload, so they keep converting
    // throughout. They use locals of this test by reference and must be joined before it returns.
    opener.join();
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without a single conversion the check for wrong answers would pass while proving nothing.
    EXPECT_GT(conversions.load(), 0);
}
