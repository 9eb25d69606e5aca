#pragma once

// Real masters for the thumbnail benchmarks' folder: a folder of hard links (symbolic links where
// the file system refuses them) to copies of the corpus camera JPEGs, one per version, with the
// rows a first browse leaves after an in-place import: a MasterFile, Master, Settings, Version and
// Container row per file and each master's embedded thumbnail cached in the Thumb table. The
// program itself opens each corpus camera once (its master, reader and metadata read, its
// embedded thumbnail extracted and stored); those rows are then repeated in SQL, so that the
// folder of thousands is made in seconds.

#include "BenchCatalogAssets.h"
#include "BenchSupport.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "IDTable.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "PathAllocator.h"
#include "SelectionList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace benchcatalog {

struct ThumbFolderMasters {
    QTemporaryDir files;
    QString folder;  // the masters, "IMG_00000.JPG" on
    QString sources; // one copy of each corpus camera JPEG
    int cameras = 0;
    QList<QByteArray> thumbnails; // each camera's stored thumbnail, as the Thumb table holds it
    QMap<QString, int> turns;     // each camera's quarter turns, from its file's orientation

    // The files and the program's own rows for the corpus cameras in the catalog; an error text
    // on failure. The folder's Paths id is `folderID`.
    QString makeFiles(DbIndex catalog, int versions, DbID &folderID)
    {
        const std::string any = lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG");
        if (any.empty())
            return QStringLiteral("the corpus camera JPEGs are missing");
        const QDir corpus(QFileInfo(QString::fromStdString(any)).absolutePath());
        const QStringList names = corpus.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
        const QDir top(QDir(files.path()).canonicalPath());
        if (names.isEmpty() || !top.mkdir(QStringLiteral("masters")) || !top.mkdir(QStringLiteral("cameras")))
            return QStringLiteral("cannot make the folders in %1").arg(top.path());
        folder = top.filePath(QStringLiteral("masters"));
        sources = top.filePath(QStringLiteral("cameras"));
        cameras = int(names.size());
        for (const QString &name : names)
            if (!QFile::copy(corpus.filePath(name), sources + QLatin1Char('/') + name))
                return QStringLiteral("cannot copy %1").arg(name);
        for (int i = 0; i < versions; ++i) {
            const QByteArray from = QFile::encodeName(sources + QLatin1Char('/') + names.at(i % cameras));
            const QByteArray to = QFile::encodeName(folder + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
            if (::link(from.constData(), to.constData()) != 0 && ::symlink(from.constData(), to.constData()) != 0)
                return QStringLiteral("cannot link %1").arg(QString::fromUtf8(to));
        }

        // Each camera through the program: master, reader, metadata, embedded thumbnail stored.
        const BaseAssetPtr cameraFolder = PathAllocator::instance()->findAsset(MString(sources), catalog);
        if (cameraFolder.isNull() || waitOnThread(cameraFolder) != 0)
            return QStringLiteral("cannot add %1 to the catalog").arg(sources);
        for (const QString &name : names) {
            const AssetPtr<ImageMasterAsset> master =
                ImageMasterAllocator::instance()->findAsset(MString(name), cameraFolder->id());
            if (master.isNull() || waitOnThread(BaseAssetPtr(master.get())) != 0)
                return QStringLiteral("cannot open %1").arg(name);
            if (waitOnThread(BaseAssetPtr(master->cameraReaderAsset().get())) != 0)
                return QStringLiteral("no reader for %1").arg(name);
            waitOnThread(BaseAssetPtr(master->exifAsset().get()));
            master->updateProperties();
            {
                const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
                std::lock_guard<TMMutex> lock(reader->readerLock());
                if (!reader->cameraReader())
                    return QStringLiteral("no reader for %1").arg(name);
                turns.insert(name, MModulator::TIFFOrientationToAutoRotate(reader->cameraReader()->orientation()));
            }
            if (waitOnThread(master->originalThumbAsset()) != 0)
                return QStringLiteral("no embedded thumbnail from %1").arg(name);
        }
        const BaseAssetPtr masterFolder = PathAllocator::instance()->findAsset(MString(folder), catalog);
        if (masterFolder.isNull() || waitOnThread(masterFolder) != 0)
            return QStringLiteral("cannot add %1 to the catalog").arg(folder);
        folderID = masterFolder->id();
        m_cameraFolder = cameraFolder->id();
        return QString();
    }

    // The files, a container of the catalog's own and the rows of `versions` versions placed in
    // it: the folder the version command benchmarks start from, its Paths id `path`. An error text
    // on failure.
    QString makeFolder(const BenchCatalog &catalog, int versions, DbID &path, DbID &container)
    {
        QString error = makeFiles(catalog.index, versions, path);
        container = CatalogTables::instance().idTable()->addID(IDTable::ContainerType, catalog.index);
        if (error.isEmpty())
            error = makeRows(catalog.dir.path(), path, container.id(), versions);
        return error;
    }

    // The rows of `versions` versions in container `container`, their masters the folder's
    // files, repeated from the cameras' rows; an error text on failure.
    QString makeRows(const QString &catalogFolder, const DbID &folderID, quint64 container, int versions)
    {
        sqlite3 *db = nullptr;
        const QByteArray base = QFile::encodeName(CatalogSchema::mainFile(catalogFolder));
        if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return QStringLiteral("cannot open the catalog");
        QString error;
        auto exec = [&](const QByteArray &sql) {
            char *message = nullptr;
            if (!error.isEmpty() || sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
                return;
            error = QStringLiteral("%1: %2").arg(QString::fromUtf8(sql.left(120)), QString::fromUtf8(message));
            sqlite3_free(message);
        };
        sqlite3_busy_timeout(db, 10000);
        exec(openingStatements(catalogFolder));
        const QByteArray n = QByteArray::number(versions);
        const QByteArray id = QByteArray::number(container);
        // The cameras' rows, numbered from 0; every id of the new rows lies above the catalog's.
        exec("CREATE TEMP TABLE Camera AS SELECT row_number() OVER (ORDER BY F.filename) - 1 AS k, F.filename, 0 AS turns, "
             "M.fileWidth, "
             "M.fileHeight, M.camera, M.date, F.fileDate, F.xmpDate, T.thumb FROM Master M JOIN MasterFile F ON F.id = M.id "
             "JOIN thumbDb.Thumb T ON T.id = M.thumbID WHERE F.pathId = " + QByteArray::number(m_cameraFolder.id()) + ";"
             "CREATE TEMP TABLE Start AS SELECT (SELECT max(id) FROM ID) + 1 AS id, "
             "(SELECT ifnull(max(id), 0) FROM thumbDb.Thumb) + 1 AS thumb, "
             "(SELECT ifnull(max(hid), 0) FROM Container) + 1 AS hid;"
             "CREATE TEMP TABLE Row AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + n
             + ") SELECT i, i % (SELECT count(*) FROM Camera) AS k, S.id + 3 * i AS master, S.id + 3 * i + 1 AS version, "
               "S.id + 3 * i + 2 AS settings, S.thumb + i AS thumb, S.hid + i AS hid, printf('IMG_%05d', i) AS name "
               "FROM n, Start S;");
        for (auto it = turns.cbegin(); it != turns.cend(); ++it)
            exec("UPDATE Camera SET turns = " + QByteArray::number(it.value()) + " WHERE filename = '"
                 + it.key().toUtf8().replace('\'', "''") + "';");
        sqlite3_stmt *stored = nullptr;
        if (error.isEmpty() && sqlite3_prepare_v2(db, "SELECT thumb FROM Camera ORDER BY k", -1, &stored, nullptr) == SQLITE_OK)
            while (sqlite3_step(stored) == SQLITE_ROW)
                thumbnails.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(stored, 0)),
                                             sqlite3_column_bytes(stored, 0)));
        sqlite3_finalize(stored);
        if (error.isEmpty() && thumbnails.size() != cameras)
            error = QStringLiteral("%1 of %2 cameras have a stored thumbnail").arg(thumbnails.size()).arg(cameras);
        exec("BEGIN;"
             "INSERT INTO ID (id, type, remove, refcount) SELECT master, " + QByteArray::number(IDTable::MasterType)
             + ", 0, 1 FROM Row UNION ALL SELECT version, " + QByteArray::number(IDTable::VersionType)
             + ", 0, 1 FROM Row UNION ALL SELECT settings, " + QByteArray::number(IDTable::SettingsType) + ", 0, 1 FROM Row;"
             "INSERT INTO thumbDb.Thumb (id, remove, thumb) SELECT R.thumb, 0, C.thumb FROM Row R JOIN Camera C USING (k);"
             "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) SELECT R.master, "
             "R.name || '.JPG', " + QByteArray::number(folderID.id()) + ", C.fileDate, C.xmpDate, 0, "
             "printf('{00000000-0000-4000-8000-%012d}', R.i) FROM Row R JOIN Camera C USING (k);"
             "INSERT INTO Master (id, exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, masterVersionHID, "
             "reference, dirty, date, remove) SELECT R.master, 0, R.thumb, 0, 0, C.fileWidth, C.fileHeight, C.camera, R.hid, "
             "1, 0, C.date, 0 FROM Row R JOIN Camera C USING (k);"
             "INSERT INTO settingsDb.Settings (id, currentHistory, modifiedDate, remove) SELECT settings, 0, "
             "'2024-05-01 10:00:00.000', 0 FROM Row;"
             "INSERT INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) SELECT settings, 0, 'rating', "
             "i % 6, 0 FROM Row UNION ALL SELECT settings, 0, 'label', i % 6, 0 FROM Row UNION ALL "
             "SELECT R.settings, 0, 'autorotate', C.turns, 0 FROM Row R JOIN Camera C USING (k);"
             "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, previewID, name, rating, label, tag, "
             "sortdate, remove, uuid) SELECT version, master, 0, settings, 0, 0, name, i % 6, i % 6, 0, "
             "'2024-05-01 10:00:00.000', 0, printf('{00000000-0000-4000-9000-%012d}', i) FROM Row;"
             "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) SELECT hid, " + id
             + ", version, 2 * i, '', 2, master, 0, 0 FROM Row;"
               "COMMIT;");
        if (sqlite3_close(db) != SQLITE_OK && error.isEmpty())
            error = QStringLiteral("the catalog did not close");
        return error;
    }

private:
    DbID m_cameraFolder;
};


// The folder containers a benchmark's command works on: a top container and folders under it,
// the given folder ids each for its Paths id, and the selection of the first folder's live rows
// (each record visible). An error text on failure.
inline QString folderContainers(DbIndex catalog, const DbID &top, const QList<QPair<DbID, DbID>> &folders,
                                int expected, SelectionList &selection)
{
    QList<SelectionRecord> records;
    {
        MSqlQuery query(catalog, true);
        const QString row = QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, "
                                           "remove, description, reference, viewed) VALUES (?, ?, 0, 0, ?, 0, '', 0, 0)");
        bool made = query.run(row, {qint64(top.id()), 0, 0});
        for (const auto &[container, path] : folders)
            made = made && query.run(row, {qint64(container.id()), qint64(path.id()), qint64(top.id())});
        made = made && query.run(QStringLiteral("SELECT hid, childID FROM Container WHERE id = ? AND remove = 0"),
                                 {qint64(folders.first().first.id())});
        if (!made)
            return QStringLiteral("no folder containers");
        while (query.next()) {
            SelectionRecord record(HID(catalog, query.value(0).toULongLong()), folders.first().first,
                                   DbID(catalog, query.value(1).toULongLong()));
            record.setFlag(SelectionRecord::Visible, true);
            records << record;
        }
    }
    if (records.size() != expected)
        return QStringLiteral("%1 of %2 placements").arg(records.size()).arg(expected);
    selection.beginChange();
    selection.setList(records);
    selection.endChange();
    return QString();
}

// The one folder's container of the masters' principal versions under a new top container, and
// the selection of its placements. `container` must be the id makeRows placed the versions in.
inline QString selectFolderPlacements(DbIndex catalog, const DbID &path, const DbID &container, int versions,
                                      SelectionList &selection)
{
    const DbID top = CatalogTables::instance().idTable()->addID(IDTable::ContainerType, catalog);
    return folderContainers(catalog, top, {{container, path}}, versions, selection);
}

// Times a selection command's construction over the benchmark's rounds: each round makes it
// (a thrown code skips the benchmark), then, untimed, finalizes it, redoes it when asked and
// undoes it, so the next round starts from the same rows. A round that recorded other than the
// expected count, or whose undo failed, stops the benchmark with what it did ("what" names it).
template <typename Command, typename Make>
void timeCommandRounds(benchmark::State &state, Make make, int expected, bool redo, const char *what)
{
    for (auto _ : state) {
        Command *command = nullptr;
        try {
            command = make();
        } catch (int code) {
            state.SkipWithError(("the command failed with " + std::to_string(code)).c_str());
            return;
        }
        state.PauseTiming();
        const int recorded = int(command->records().size());
        command->finalize();
        if (redo)
            command->redo();
        const bool undone = command->undo();
        delete command;
        if (recorded != expected || !undone) {
            state.SkipWithError(QStringLiteral("%1 of %2 %3, undo %4")
                                    .arg(recorded)
                                    .arg(expected)
                                    .arg(QLatin1String(what))
                                    .arg(undone ? "done" : "failed")
                                    .toStdString()
                                    .c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * expected);
}

} // namespace benchcatalog
