#pragma once

// A catalog whose folder 10 holds a number of versions, and a thumbnail view showing it as a
// 1920 x 1080 grid of 160-pixel thumbnails, its layout arrived and its first animation over. The
// versions are rows only (one master row that they all share, so the data loader finds their
// marks), or have real masters with cached thumbnails (BenchThumbMasters.h).

#include "AssetHub.h"
#include "BenchApplication.h"
#include "BenchCatalogAssets.h"
#include "BenchThumbMasters.h"
#include "BenchVersion.h"
#include "MemoryManager.h"

#include "Globals.h"
#include "NContainerAsset.h"
#include "SvgRenderCache.h"
#include "ThumbView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>

#include <sqlite3.h>

#include <map>
#include <utility>
#include <memory>

namespace benchcatalog {

struct ThumbFolderBench {
    BenchCatalog catalog;
    std::unique_ptr<ThumbView> view;
    std::unique_ptr<ThumbFolderMasters> masters;
    QString error;

    ThumbFolderBench(int versions, bool withMasters)
    {
        if (withMasters) {
            // Real thumbnails are turned into the monitor's colours and drawn with their marks:
            // the build tree's profiles and overlay images, as the program ships them.
            if (!useBuildTreeSupportFiles()) {
                error = QStringLiteral("the support files are missing beside the benchmark");
                return;
            }
            SvgRenderCache::forgetFiles();
            SvgRenderCache::setImagesFolder(globals->getSystemHome().qstring() + QStringLiteral("/images"));
            masters = std::make_unique<ThumbFolderMasters>();
            DbID folder;
            error = masters->makeFiles(catalog.index, versions, folder);
            if (error.isEmpty())
                error = masters->makeRows(catalog.dir.path(), folder, 10, versions);
            if (error.isEmpty())
                insertFolder(folder.id());
            if (error.isEmpty())
                showView(versions);
            return;
        }
        sqlite3 *db = nullptr;
        const QByteArray base = QFile::encodeName(QDir(catalog.dir.path()).filePath(QStringLiteral("base")));
        if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open the bench catalog");
        run(db, "INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, reference, "
                "viewed) VALUES (10, 2, 0, 0, 0, 0, '', 0, 0);"
                "INSERT INTO Master (id, masterVersionHID, reference, dirty, remove) VALUES (1, 10, 0, 0, 0);");
        const QByteArray last = QByteArray::number(versions - 1);
        const QByteArray rows =
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + last
            + ") INSERT INTO Version (id, masterID, name, rating, label, tag, sortdate, remove) "
              "SELECT 100 + i, 1, printf('IMG_%06d', (i * 7919) % 100000), i % 6, i % 6, i % 3, "
              "'2024-01-01 10:00:00', 0 FROM n;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + last
            + ") INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
              "SELECT 10 + i, 10, 100 + i, 2 * i, '', 2, 1, 0, 0 FROM n;";
        run(db, rows.constData());
        sqlite3_close(db);
        showView(versions);
    }

    // The folder's container row, over the Paths row of its files.
    void insertFolder(quint64 path)
    {
        sqlite3 *db = nullptr;
        const QByteArray base = QFile::encodeName(QDir(catalog.dir.path()).filePath(QStringLiteral("base")));
        if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open the bench catalog");
        sqlite3_busy_timeout(db, 10000);
        const QByteArray row = "INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, "
                               "reference, viewed) VALUES (10, " + QByteArray::number(path) + ", 0, 0, 0, 0, '', 0, 0);";
        run(db, row.constData());
        sqlite3_close(db);
    }

    void showView(int versions)
    {
        globals->appSettings()->setValue(QStringLiteral("/Browser/thumbIndex"), 160);
        globals->appSettings()->setValue(QStringLiteral("/Browser/ThumbViewMode"), 0);
        view = std::make_unique<ThumbView>(nullptr, nullptr);
        view->resize(1920, 1080);
        view->show();
        QCoreApplication::processEvents();
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(DbID(catalog.index, 10));
        view->setContainer(container);
        const QDeadlineTimer deadline(600000);
        while ((view->positionCount() < versions || view->timeLine().state() == QTimeLine::Running)
               && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

// The folder of that many versions for the benchmark filter's program run, made at its first use
// and kept for the process (its view is shown and laid out once); null, with the state skipped,
// when the application, the catalog or the layout is not there.
inline ThumbFolderBench *sharedThumbFolder(benchmark::State &state, const char *filter, int versions,
                                           bool withMasters = false)
{
    if (!lumorabench::makeWidgetApplication(state, filter) || !catalogAssetsStartUp())
        return nullptr;
    MemoryManager::instance();
    AssetHub::instance();
    static std::map<std::pair<int, bool>, ThumbFolderBench *> s_folders;
    ThumbFolderBench *&folder = s_folders[{versions, withMasters}];
    if (!folder)
        folder = new ThumbFolderBench(versions, withMasters);
    if (!folder->error.isEmpty()) {
        state.SkipWithError(folder->error.toStdString().c_str());
        return nullptr;
    }
    if (folder->view->positionCount() != versions) {
        state.SkipWithError("the folder's layout did not arrive");
        return nullptr;
    }
    return folder;
}

} // namespace benchcatalog
