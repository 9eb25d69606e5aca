// The start-up's wake of the own sidecar writer for the writes a catalog's open queued.
#include "SidecarWake.h"

#include "SidecarTestSupport.h"

#include "CatalogHooks.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "XmpExportTable.h"
#include "XmpManager.h"

#include <QFileInfo>
#include <QTest>

namespace {

class SidecarWake : public librarytest::SidecarTest
{
protected:
    void SetUp() override
    {
        librarytest::SidecarTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MSqlQuery query(DbManager::rootDb(), true);
        ASSERT_TRUE(query.run(QStringLiteral("DELETE FROM MXmpExport")));
        // The writers start before the hook goes in, as at the start of the program: the queue is
        // empty now, so nothing but the wake reaches the rows queued below.
        XmpManager::instanceMarlet()->init();
        installSidecarWake();
    }
    void TearDown() override
    {
        CatalogHooks::setSidecarsQueued({});
        librarytest::SidecarTest::TearDown();
    }
    static QString ratingOf(const QString &sidecar)
    {
        if (!QFileInfo::exists(sidecar))
            return QString();
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"),
                                                     {QStringLiteral("-s3"),
                                                      QStringLiteral("-XMP-dmf:VersionsSettingsLayersOptionsRating"), sidecar}))
                .trimmed();
    }
};

// A catalog opened during the run holds a master marked out of date whose sidecar lacks its
// rating: its open queues the write and calls the hook, and the own writer writes the sidecar with
// no further change (exiftool reads the rating back); the mark comes off and the queue empties.
TEST_F(SidecarWake, TheWritesAnOpenQueuedAreWrittenWithoutAFurtherChange)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 1);
    ASSERT_FALSE(master.isNull());
    const QString sidecar = pathOf(QStringLiteral("IMG.CR2.xmp"));
    ASSERT_FALSE(QFileInfo::exists(sidecar));
    {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.run(QStringLiteral("UPDATE Master SET dirty = 1 WHERE id = ?"), {qint64(master->getID().id())}));
    }
    // What the open does once the catalog is in the manager's table.
    ASSERT_EQ(CatalogTables::instance().mxmpExportTable()->queueMarkedMasters(db(), false), 1);
    CatalogHooks::sidecarsQueued(db());

    EXPECT_TRUE(QTest::qWaitFor([&] { return ratingOf(sidecar) == QLatin1String("1"); }, 60000))
            << "the sidecar: " << ratingOf(sidecar).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return XmpManager::instanceMarlet()->isFinished(); }, 60000));
    MSqlQuery query(db(), false);
    ASSERT_TRUE(query.run(QStringLiteral("SELECT dirty FROM Master WHERE id = ?"), {qint64(master->getID().id())}));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 0);
    EXPECT_EQ(CatalogTables::instance().mxmpExportTable()->countWaiting(), 0);
}

} // namespace
