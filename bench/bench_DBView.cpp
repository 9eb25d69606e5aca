// The catalogue tree on a catalogue whose folder "wide" holds 1,000 or 10,000 sub-folders:
//   - BM_CatalogTreeExpandWide/N: the first expansion of "wide" in a shown tree, from the click to
//     every row laid out with its name and painted (the sort proxy sorted); the rows' containers
//     are read in the background afterwards;
//   - BM_Sqlite3ReadsTheSameRows/N: one batched sqlite3 query of the same rows (placement, container
//     row, folder name), on a connection of its own, the floor;
//   - BM_CatalogTreeDragEnter1000Versions: a drag of 1,000 selected versions entering the tree,
//     which looks up every version's folder, against the 100-ms limit of a drag that should not lag.
// Each expansion is a first one: a new catalogue for every run, so nothing is read yet.
// Run on its own, since the window benchmarks need a widget application:
//   lumora_bench --benchmark_filter='BM_CatalogTree|BM_Sqlite3ReadsTheSameRows'

#include "BenchApplication.h"
#include "BenchCatalogAssets.h"

#include "AssetHub.h"
#include "CatalogTables.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DBItem.h"
#include "DBModel.h"
#include "DBView.h"
#include "MSqlQuery.h"
#include "MemoryManager.h"
#include "PathTable.h"
#include "SelectionList.h"
#include "SelectionMime.h"

#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <memory>

namespace {

constexpr quint64 kFirstId = 5000000;

// The folder "wide" under the catalogue's root, its Paths node and container made as the tables
// make them; then its sub-folders (or version placements) written in one statement each.
struct WideCatalog
{
    std::unique_ptr<benchcatalog::BenchCatalog> catalog;
    DbID wide;
    DbID wideNode;

    explicit WideCatalog(int subfolders, int versions = 0)
    {
        catalog = std::make_unique<benchcatalog::BenchCatalog>();
        const DbIndex db = catalog->index;
        PathTableItem node;
        const QString directory = catalog->dir.filePath(QStringLiteral("wide"));
        if (!CatalogTables::instance().pathTable()->getItemOrAdd(
                    node, db, DbManager::instance()->compressFilesystemPath(db, MString(directory))))
            qFatal("no folder node");
        ContainerItem item;
        item.setParentItemID(DbID(db, 1));
        item.setPathID(node.getID());
        if (!CatalogTables::instance().containerInfoTable()->addItem(item, db))
            qFatal("no folder row");
        ContainerChildItem child;
        child.setID(item.getID());
        child.setType(4);
        ContainerItem root;
        root.setID(DbID(db, 1));
        if (!CatalogTables::instance().containerTable()->addChildItem(root, child, false))
            qFatal("no placement");
        wide = item.getID();
        wideNode = node.getID();
        MSqlQuery writer(db, true);
        const QString numbers = QStringLiteral("WITH RECURSIVE n(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM n WHERE v < %1) ");
        const bool filled =
                writer.exec(numbers.arg(subfolders - 1) +
                            QStringLiteral("INSERT INTO ID (id, type, remove, refcount) SELECT %1 + 2 * v, 4, 0, 0 FROM n "
                                           "UNION ALL SELECT %1 + 2 * v + 1, 7, 0, 0 FROM n")
                                    .arg(kFirstId)) &&
                writer.exec(numbers.arg(subfolders - 1) +
                            QStringLiteral("INSERT INTO Paths (id, nodeName, remove, parentID) "
                                           "SELECT %1 + 2 * v + 1, printf('folder%05d', v), 0, %2 FROM n")
                                    .arg(kFirstId)
                                    .arg(wideNode.id())) &&
                writer.exec(numbers.arg(subfolders - 1) +
                            QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, "
                                           "description, reference, viewed) SELECT %1 + 2 * v, %1 + 2 * v + 1, 0, 0, "
                                           "%2, 0, '', 0, 0 FROM n")
                                    .arg(kFirstId)
                                    .arg(wide.id())) &&
                writer.exec(numbers.arg(subfolders - 1) +
                            QStringLiteral("INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, "
                                           "remove) SELECT %1, %2 + 2 * v, 0, '', 4, 0, 0, 0 FROM n")
                                    .arg(wide.id())
                                    .arg(kFirstId)) &&
                (versions == 0 ||
                 writer.exec(numbers.arg(versions - 1) +
                             QStringLiteral("INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, "
                                            "remove) SELECT %1, %2 + v, v, '', 2, 0, 0, 0 FROM n")
                                     .arg(wide.id())
                                     .arg(kFirstId + 2 * subfolders)));
        if (!filled)
            qFatal("the bench catalogue could not be filled");
        DbManagerTestAccess::mount(db);
    }
    ~WideCatalog() { DbManager::instance()->unmount(catalog->index); }
};

bool startUp(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "BM_CatalogTree"))
        return false;
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return false;
    }
    MemoryManager::instance();
    AssetHub::instance();
    return true;
}

// The tree as the catalogues panel shows it.
struct ShownTree
{
    DBModel model;
    QSortFilterProxyModel proxy;
    DBView view{nullptr, "Catalogs"};

    ShownTree()
    {
        proxy.setSourceModel(&model);
        proxy.setSortRole(Qt::DisplayRole);
        view.setProxyModel(&proxy);
        view.setModel(&proxy);
        view.resize(300, 800);
        view.show();
    }
    QModelIndex rowOf(const DbID &id) { return proxy.mapFromSource(model.findID(id)); }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_CatalogTreeExpandWide(benchmark::State &state)
{
    if (!startUp(state))
        return;
    const int subfolders = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        WideCatalog catalog(subfolders);
        ShownTree tree;
        tree.view.openToID(DbID(catalog.catalog->index, 1), DBView::OpenOnly);
        // Persistent: the proxy sorts the rows again as their names come.
        const QPersistentModelIndex wide = tree.rowOf(catalog.wide);
        QDeadlineTimer deadline(60000);
        while (wide.data().toString().isEmpty() && !deadline.hasExpired())
            settle();
        state.ResumeTiming();
        tree.view.expand(wide);
        // Shown: every row has its name and the view has laid them out. The rows' containers go
        // on being read in the background; their notices are the event loop's later work.
        tree.view.doItemsLayout();
        for (bool named = false; !named && !deadline.hasExpired();) {
            named = tree.proxy.rowCount(wide) == subfolders;
            for (int row = 0; named && row < subfolders; ++row)
                named = !tree.proxy.index(row, 0, wide).data().toString().isEmpty();
            if (!named)
                settle();
        }
        tree.view.viewport()->repaint();
        state.PauseTiming();
        if (deadline.hasExpired()) {
            state.SkipWithError("the rows were not shown within a minute");
            break;
        }
        if (tree.proxy.index(0, 0, wide).data().toString() != QStringLiteral("folder00000"))
            state.SkipWithError("the rows are not in order");
        // The background reads of the rows' containers end before their catalogue goes (and
        // before the process ends, which would pull the database driver from under them).
        DBItem *folder = tree.model.loadedItem(catalog.wide);
        for (bool read = false; folder && !read && !deadline.hasExpired();) {
            read = true;
            for (DBItem *row : folder->loadedChildren())
                read = read && row->containerAsset()->valid();
            if (!read)
                settle();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * subfolders);
}
BENCHMARK(BM_CatalogTreeExpandWide)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sqlite3ReadsTheSameRows(benchmark::State &state)
{
    if (!startUp(state))
        return;
    const int subfolders = int(state.range(0));
    WideCatalog catalog(subfolders);
    const QByteArray file = catalog.catalog->dir.filePath(QStringLiteral("base")).toUtf8();
    const QByteArray sql = QStringLiteral("SELECT c.hid, i.id, i.reference, p.nodeName FROM Container c "
                                          "JOIN ContainerInfo i ON i.id = c.childID AND i.remove = 0 "
                                          "JOIN Paths p ON p.id = i.pathID "
                                          "WHERE c.id = %1 AND c.remove = 0 AND c.type = 4 ORDER BY c.hid")
                                   .arg(catalog.wide.id())
                                   .toUtf8();
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 3));
            ++rows;
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (rows != subfolders) {
            state.SkipWithError("the query did not read every row");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * subfolders);
}
BENCHMARK(BM_Sqlite3ReadsTheSameRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CatalogTreeDragEnter1000Versions(benchmark::State &state)
{
    if (!startUp(state))
        return;
    constexpr int kVersions = 1000;
    WideCatalog catalog(1, kVersions);
    const DbIndex db = catalog.catalog->index;
    QList<SelectionRecord> records;
    {
        // Let go before the drag waits for assets: a thread holding a query must not.
        MSqlQuery reader(db, false);
        if (!reader.exec(QStringLiteral("SELECT hid, childID FROM Container WHERE id = %1 AND type = 2 ORDER BY hid")
                                 .arg(catalog.wide.id())))
            qFatal("no placements");
        while (reader.next()) {
            SelectionRecord record(HID(db, reader.value(0).toULongLong()), catalog.wide,
                                   DbID(db, reader.value(1).toULongLong()));
            record.setFlag(SelectionRecord::Visible, true);
            records << record;
        }
    }
    if (records.size() != kVersions)
        qFatal("not every placement was read");
    SelectionList list;
    list.beginChange();
    list.setList(records);
    list.endChange();
    const SelectionMime payload(list);
    ShownTree tree;
    const QPoint at(10, 10);
    for (auto _ : state) {
        QDragEnterEvent event(at, Qt::CopyAction | Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.view.viewport(), &event);
        if (!event.isAccepted()) {
            state.SkipWithError("the drag was refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_CatalogTreeDragEnter1000Versions)->Unit(benchmark::kMillisecond);

} // namespace
