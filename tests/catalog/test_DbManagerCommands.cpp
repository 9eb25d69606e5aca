#include "CatalogTestSupport.h"

#include "CatalogHooks.h"
#include "DbManager.h"
#include "Globals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QString kLastLocation = QStringLiteral("/LastPrompt/dbLocation");

// The menu commands with a scripted folder chooser, in a home of their own whose catalog folder
// does not exist yet, with a recorder for the transient messages.
class CatalogCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LUMORA_REQUIRE_SQLITE3();
        CatalogHooks::setTransientMessage([this](const QString &text, double seconds, bool second) {
            m_messages << QStringLiteral("%1 (%2 s%3)").arg(text).arg(seconds).arg(second ? ", second" : "");
        });
    }
    void TearDown() override { CatalogHooks::setTransientMessage({}); }
    QString lastLocation() const { return m_home.globals().appSettings()->value(kLastLocation).toString(); }
    QString folder(const QString &name) const { return QDir(m_places.path()).filePath(name); }

    lumoratest::CatalogHome m_home;
    QTemporaryDir m_places;
    lumoratest::ScriptedPrompter m_prompter;
    QStringList m_messages;
};

} // namespace

// A folder holding only hidden entries becomes a new catalog, mounted; a folder with anything else
// in it is refused; a cancelled chooser changes nothing. The chooser starts in the catalog folder,
// made for it, and then where the last catalog was chosen.
TEST_F(CatalogCommandTest, NewCatalog)
{
    DbManager *manager = DbManager::instance();
    const QString hidden = folder(QStringLiteral("Hidden only"));
    const QString busy = folder(QStringLiteral("Busy"));
    lumoratest::writeBytes(hidden + QStringLiteral("/.DS_Store"), "x");
    lumoratest::writeBytes(busy + QStringLiteral("/photo.jpg"), "x");

    m_prompter.scriptFolder(QString());
    manager->newCatalog(false);
    EXPECT_TRUE(QFileInfo(m_home.catalogFolder()).isDir()) << "the catalog folder is made for the chooser";
    EXPECT_EQ(lastLocation(), QString());

    m_prompter.scriptFolder(busy);
    manager->newCatalog(false);
    EXPECT_EQ(m_prompter.criticals(),
              QStringList{QStringLiteral("Cannot create a new catalog.: The folder specified for the new catalog is "
                                         "not empty.\n New Catalog cancelled.\n\n")
                          + busy});
    EXPECT_FALSE(QFileInfo::exists(QDir(busy).filePath(QStringLiteral("base"))));
    EXPECT_EQ(lastLocation(), QString());

    m_prompter.scriptFolder(hidden + QLatin1Char('/'));
    manager->newCatalog(false);
    ASSERT_EQ(m_prompter.criticals().size(), 1);
    const DbSpec made = manager->spec(manager->mountedDbs().last());
    EXPECT_EQ(made.url().qstring(), hidden);
    EXPECT_EQ(made.name().qstring(), QStringLiteral("Hidden only"));
    EXPECT_EQ(made.localName().qstring(), QStringLiteral("Hidden only"));
    EXPECT_NE(made.databaseId(), quint64(0));
    EXPECT_EQ(lumoratest::cli(QDir(hidden).filePath(QStringLiteral("base")),
                              QStringLiteral("SELECT value FROM Info WHERE key = 'guid';")),
              made.guid().toString());
    EXPECT_EQ(m_messages, QStringList{"Created new catalog: Hidden only (3 s)"});
    EXPECT_EQ(lastLocation(), m_places.path());

    m_prompter.scriptFolder(QString());
    manager->newCatalog(false);
    const QString caption = QStringLiteral("Create and Choose new Catalog Folder: ");
    EXPECT_EQ(m_prompter.folderQuestions(),
              (QStringList{caption + m_home.catalogFolder(), caption + m_home.catalogFolder(),
                           caption + m_home.catalogFolder(), caption + m_places.path()}));
}

// A folder the user typed that is not there yet is made, with its parents, and becomes the new
// catalog; one that cannot be made (under a file) is refused and nothing is made.
TEST_F(CatalogCommandTest, NewCatalogMakesTheTypedFolder)
{
    DbManager *manager = DbManager::instance();
    const QString typed = folder(QStringLiteral("Trips/Iceland 2026"));
    m_prompter.scriptFolder(typed);
    manager->newCatalog(false);
    EXPECT_TRUE(m_prompter.criticals().isEmpty()) << m_prompter.criticals().join(u'\n').toStdString();
    ASSERT_TRUE(QFileInfo(typed).isDir());
    const DbSpec made = manager->spec(manager->mountedDbs().last());
    EXPECT_EQ(made.url().qstring(), typed);
    EXPECT_EQ(made.name().qstring(), QStringLiteral("Iceland 2026"));
    EXPECT_TRUE(QFileInfo::exists(QDir(typed).filePath(QStringLiteral("base"))));

    lumoratest::writeBytes(folder(QStringLiteral("a file")), "x");
    const QString impossible = folder(QStringLiteral("a file/Catalog"));
    m_prompter.scriptFolder(impossible);
    manager->newCatalog(false);
    EXPECT_EQ(m_prompter.criticals(),
              QStringList{QStringLiteral("Cannot create a new catalog.: The folder for the new catalog could not be "
                                         "made.\n New Catalog cancelled.\n\n")
                          + impossible});
    EXPECT_FALSE(QFileInfo::exists(impossible));
}

// A folder without a catalog is refused and the chooser comes back, at the same place, until it is
// cancelled; a catalog folder is opened, mounted and locked, and its parent remembered.
TEST_F(CatalogCommandTest, OpenCatalog)
{
    DbManager *manager = DbManager::instance();
    const QString empty = folder(QStringLiteral("Nothing here"));
    const QString catalog = folder(QStringLiteral("Made elsewhere"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QStringList guids = lumoratest::makeCatalogsElsewhere({catalog});
    ASSERT_EQ(guids.size(), 1);
    const QList<DbIndex> mountedBefore = manager->mountedDbs();

    m_prompter.scriptFolder(empty);
    m_prompter.scriptFolder(QString());
    manager->openCatalog(false);
    EXPECT_EQ(m_prompter.criticals(),
              QStringList{QStringLiteral("Cannot open catalog.: Unable to open a catalog at:\n") + empty});
    const QString asked = QStringLiteral("Open existing Catalog Folder: ") + m_home.catalogFolder();
    EXPECT_EQ(m_prompter.folderQuestions(), (QStringList{asked, asked}));
    EXPECT_EQ(manager->mountedDbs(), mountedBefore);
    EXPECT_EQ(lastLocation(), QString());

    m_prompter.scriptFolder(empty);
    m_prompter.scriptFolder(catalog);
    manager->openCatalog(false);
    ASSERT_EQ(manager->mountedDbs().size(), mountedBefore.size() + 1);
    const DbSpec opened = manager->spec(manager->mountedDbs().last());
    EXPECT_EQ(opened.url().qstring(), catalog);
    EXPECT_EQ(opened.guid().toString(), guids.first());
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Opened Catalog: %1 (3 s)").arg(catalog)});
    EXPECT_EQ(lumoratest::readBytes(lumoratest::lockFileIn(catalog)),
              lumoratest::cli(DbManager::rootDb().path(), QStringLiteral("SELECT value FROM Info WHERE key = 'StationID';"))
                  .toLatin1());
    EXPECT_EQ(lastLocation(), m_places.path());
    EXPECT_EQ(m_prompter.criticals().size(), 2);
}
