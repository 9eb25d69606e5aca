// The keyword panel's refresh over a selection of 1,000 and 10,000 versions (each with five of 50
// keywords): the hot version's keyword text and the selection's keyword counts read from the
// catalogue, the coloured list built and set in the editor, beside the same two statements run
// through the sqlite3 C API on the same files, and beside a 60-Hz frame (16.7 ms): the counter
// "frames" is the refresh in frames, over 1 when the refresh misses a frame, and "deferred" is 1
// when the panel left the refresh to the event loop's next pass (above 1,000 versions). And the metadata
// HUD's hover: from the command stack's hover notice to the HUD showing the other of two corpus
// versions with the nine fields of a common set, painted.

#include "BenchCorpusVersion.h"

#include "CExifHud.h"
#include "CExifWidget.h"
#include "CIptcDataManager.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "Globals.h"
#include "KeywordSettingsWidget.h"
#include "SelectionList.h"
#include "VersionAsset.h"
#include "VersionTable.h"

#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

const char *const kJpeg = "jpeg/camera/Canon_EOS_RP__MG_0635.JPG";
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kKeywordsEach = 5;
constexpr int kKeywordPool = 50;
constexpr qint64 kFirstExtraId = 1000000;

benchcatalog::CopiesCatalog &catalog()
{
    static benchcatalog::CopiesCatalog *const s_catalog = new benchcatalog::CopiesCatalog;
    return *s_catalog;
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

// A second connection to the catalogue's files, without foreign keys, through which the extra
// version rows are written and the peer's statements run.
sqlite3 *peerConnection()
{
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        const QString folder = catalog().catalog.dir.path();
        const QByteArray base = QFile::encodeName(CatalogSchema::mainFile(folder));
        if (sqlite3_open_v2(base.constData(), &opened, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open the catalogue");
        exec(opened, benchcatalog::openingStatements(folder).constData());
        exec(opened, "PRAGMA foreign_keys=OFF");
        return opened;
    }();
    return db;
}

// The keyword rows of a settings row: five of the pool, by the number.
void addKeywords(sqlite3 *db, sqlite3_stmt *insert, qint64 settings, qint64 n)
{
    Q_UNUSED(db);
    for (int k = 0; k < kKeywordsEach; ++k) {
        const QByteArray value = "Place;Town " + QByteArray::number((n * 7 + k * 11) % kKeywordPool);
        sqlite3_bind_int64(insert, 1, settings);
        sqlite3_bind_text(insert, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
}

// The ids of the selection: the hot version and extra version rows up to the count, each with its
// keywords; made once and grown as larger counts are asked for.
QList<DbID> selectionIds(const AssetPtr<VersionAsset> &hot, int count)
{
    static QList<DbID> ids;
    sqlite3 *db = peerConnection();
    if (ids.isEmpty()) {
        VersionTableItem row;
        row.setID(hot->getID());
        CatalogTables::instance().versionTable()->getItem(row);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO NewSettingsMulti (settingsID, layer, name, value, remove) "
                               "VALUES (?, 0, 'keywordlist', ?, 0)", -1, &insert, nullptr);
        addKeywords(db, insert, qint64(row.getSettingsID().id()), 0);
        sqlite3_finalize(insert);
        ids << hot->getID();
    }
    if (ids.size() >= count)
        return ids.mid(0, count);
    sqlite3_stmt *version = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, rating, label, "
                           "tag, sortdate, remove, uuid) VALUES (?, 1, 0, ?, ?, 'extra', 0, 0, 0, '2011-03-04 05:06:07', 0, '')",
                       -1, &version, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO NewSettingsMulti (settingsID, layer, name, value, remove) "
                           "VALUES (?, 0, 'keywordlist', ?, 0)", -1, &insert, nullptr);
    exec(db, "BEGIN");
    for (qint64 n = ids.size(); n < count; ++n) {
        const qint64 id = kFirstExtraId + n;
        sqlite3_bind_int64(version, 1, id);
        sqlite3_bind_int64(version, 2, id);
        sqlite3_bind_int64(version, 3, id);
        if (sqlite3_step(version) != SQLITE_DONE)
            qFatal("version row: %s", sqlite3_errmsg(db));
        sqlite3_reset(version);
        addKeywords(db, insert, id, n);
        ids << DbID(hot->getID().database(), quint64(id));
    }
    exec(db, "COMMIT");
    sqlite3_finalize(version);
    sqlite3_finalize(insert);
    return ids;
}

AssetPtr<VersionAsset> corpus(benchmark::State &state, const QString &copy)
{
    return benchcatalog::corpusVersion(state, catalog, kJpeg, copy, "Keyword");
}

// range(0): the number of selected versions.
void BM_KeywordPanelRefresh(benchmark::State &state)
{
    const AssetPtr<VersionAsset> hot = corpus(state, QStringLiteral("keywords"));
    if (hot.isNull())
        return;
    const QList<DbID> ids = selectionIds(hot, int(state.range(0)));
    SelectionList selection;
    QList<SelectionRecord> records;
    for (int i = 0; i < ids.size(); ++i) {
        SelectionRecord record(HID(ids[i].database(), quint64(i + 1)), DbID(ids[i].database(), 1), ids[i]);
        record.setFlag(SelectionRecord::Visible, true);
        records << record;
    }
    selection.beginChange();
    selection.setList(records);
    selection.endChange();
    CommanderNeighbours::installed().thumbnailSelection = [&selection] { return &selection; };
    KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
    panel.resize(280, 140);
    panel.show();
    std::vector<double> times;
    bool deferred = false;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        panel.hotnessChanged(hot);
        // A selection above the panel's limit is refreshed at the event loop's next pass.
        deferred = panel.refreshPending();
        while (panel.refreshPending())
            QCoreApplication::processEvents();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    CommanderNeighbours::installed().thumbnailSelection = nullptr;
    if (panel.counts().size() != kKeywordPool) {
        state.SkipWithError("the panel did not count the pool's keywords");
        return;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["frames"] = median / kFrameMs;
    state.counters["versions"] = double(ids.size());
    state.counters["deferred"] = deferred ? 1 : 0;
}
BENCHMARK(BM_KeywordPanelRefresh)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same two statements through the sqlite3 C API, on the same files.
void BM_KeywordPanelRefreshSqlitePeer(benchmark::State &state)
{
    const AssetPtr<VersionAsset> hot = corpus(state, QStringLiteral("keywords"));
    if (hot.isNull())
        return;
    const QList<DbID> ids = selectionIds(hot, int(state.range(0)));
    sqlite3 *db = peerConnection();
    QStringList rows;
    for (const DbID &id : ids)
        rows << QString::number(id.id());
    const QByteArray counts = "SELECT value, count(*) FROM NewSettingsMulti WHERE settingsID IN (SELECT settingID FROM "
                              "Version WHERE id IN (" + rows.join(u',').toLatin1() + ")) AND name = ? AND value IS "
                              "NOT NULL GROUP BY value ORDER BY value";
    const char *own = "SELECT S.value FROM NewSettingsMulti AS S INNER JOIN Version ON Version.settingID = S.settingsID "
                      "WHERE S.name = ? AND Version.id = ? AND S.value IS NOT NULL";
    std::vector<double> times;
    int keywords = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, own, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, "keywordlist", -1, SQLITE_STATIC);
        sqlite3_bind_int64(statement, 2, qint64(hot->getID().id()));
        while (sqlite3_step(statement) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, counts.constData(), int(counts.size()), &statement, nullptr);
        sqlite3_bind_text(statement, 1, "keywordlist", -1, SQLITE_STATIC);
        keywords = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++keywords;
        sqlite3_finalize(statement);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["keywords"] = keywords;
}
BENCHMARK(BM_KeywordPanelRefreshSqlitePeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each iteration hovers the other of two versions over the shown HUD: the notice, the version's
// wait, the nine cells' values and the paint.
void BM_MetadataHudHover(benchmark::State &state)
{
    const AssetPtr<VersionAsset> first = corpus(state, QStringLiteral("hud"));
    const AssetPtr<VersionAsset> second = first.isNull() ? first : corpus(state, QStringLiteral("hud"));
    if (second.isNull())
        return;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("metaDataSets.xml")));
    const QByteArray sets =
            "<!DOCTYPE PropertyScribe>\n<PropertyScribe xmlns=\"http://ns.lumora-pro.org//PropertyScribe/\" version=\"1\">\n"
            "<CIptcDataSet name=\"Common\" isExpanded=\"false\"><StringList name=\"iptcDataList\">"
            "<li>;title</li><li>;description</li><li>;Date</li><li>;keywordlist</li><li>;rating</li><li>;label</li>"
            "<li>;TIFFTAG_MAKE</li><li>;TIFFTAG_MODEL</li><li>;filename</li></StringList></CIptcDataSet>\n"
            "</PropertyScribe>\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(sets) != sets.size() || !file.flush()) {
        state.SkipWithError("the set file was not written");
        return;
    }
    file.close();
    CIptcDataManager manager(file.fileName());
    globals->setMetadataManager(&manager);
    globals->preferences().exifToolIptcDataSet = MString("Common");
    {
        CExifHud hud(nullptr);
        hud.show();
        QCoreApplication::processEvents();
        std::vector<double> times;
        bool even = false;
        for (auto _ : state) {
            even = !even;
            const AssetPtr<VersionAsset> &target = even ? first : second;
            QElapsedTimer clock;
            clock.start();
            Commander::the()->sendMouseHover(target->getID(), QPointF(10, 10));
            hud.repaint();
            times.push_back(clock.nsecsElapsed() / 1e6);
            if (hud.exifWidget()->currentId() != target->getID()) {
                state.SkipWithError("the HUD did not follow the hover");
                break;
            }
        }
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            state.counters["median_ms"] = times[times.size() / 2];
            state.counters["frames"] = times[times.size() / 2] / kFrameMs;
        }
    }
    globals->setMetadataManager(nullptr);
}
BENCHMARK(BM_MetadataHudHover)->Unit(benchmark::kMillisecond);

} // namespace
