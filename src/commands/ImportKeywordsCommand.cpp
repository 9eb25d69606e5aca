#include "ImportKeywordsCommand.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "CommandProgress.h"
#include "HeldQueries.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MetaDataAsset.h"
#include "MetaDataPathCache.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString trImport(const char *text)
{
    return QCoreApplication::translate("ImportKeywordsCommand", text);
}

// A node the import made, for its parent's asset once the transaction committed.
struct MadeNode
{
    QString parentPath;
    MetaChildItem child;
};

// The caller's node store, noting each node it makes.
class RecordingStore : public MetaNodeStore
{
public:
    explicit RecordingStore(MetaNodeStore &inner) : m_inner(inner) {}

    bool load(const QString &path, DbIndex db, MetaTableItem &node) override { return m_inner.load(path, db, node); }
    bool create(const MetaTableItem &parent, MetaTableItem &node) override
    {
        if (!m_inner.create(parent, node)) {
            failedWrite = true;
            return false;
        }
        MetaChildItem child;
        child.setID(node.getID());
        child.setName(MString(node.getPath().qstring().section(QLatin1Char(';'), -1)));
        child.setType(node.getType());
        made.push_back({parent.getPath().qstring(), child});
        tried << node.getPath().qstring();
        return true;
    }
    bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) override
    {
        return m_inner.addVersions(node, rows);
    }

    std::vector<MadeNode> made;
    // The paths of the nodes made, committed or not.
    QStringList tried;
    // Whether a node could not be stored: its write rolled the transaction back.
    bool failedWrite = false;

private:
    MetaNodeStore &m_inner;
};

// What the worker and the GUI thread share while the lines go in. The counters are read by the
// GUI thread while the worker writes them; the rest is the worker's until finished is set under
// the lock.
struct ImportRun
{
    std::atomic<int> linesDone{0};
    std::atomic<bool> cancel{false};
    std::mutex lock;
    std::condition_variable over;
    bool finished = false;

    bool committed = false;
    bool cancelled = false;
    QString failure;
    QList<DbID> added;
};

// Adds every path in one transaction of the catalogue; on the worker thread.
void importPaths(const QStringList &paths, DbIndex db, RecordingStore &store, ImportRun &run)
{
    MetaDataTable &table = *CatalogTables::instance().metaDataTable();
    try {
        MSqlQuery query(db, true);
        query.transaction(false);
        for (const QString &path : paths) {
            if (run.cancel.load()) {
                run.cancelled = true;
                break;
            }
            MetaTableItem item;
            item.setType(MString(QStringLiteral("STRING")));
            item.setPath(MString(path));
            // A path the tree cannot take is left out; the remaining lines still go in.
            if (!table.addPath(item, db, store, &run.added))
                qDebug().noquote() << "importKeywords() - could not add" << path;
            if (store.failedWrite) {
                run.failure = trImport("the keyword %1 could not be stored in the catalog.").arg(path.section(QLatin1Char(';'), -1));
                break;
            }
            run.linesDone.fetch_add(1);
        }
        if (run.cancelled || store.failedWrite) {
            query.rollback();
        } else if (query.commit()) {
            run.committed = true;
        } else {
            run.failure = trImport("the catalog could not be written.");
        }
    } catch (const MError &error) {
        run.failure = error.message();
    } catch (const std::exception &error) {
        run.failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        // Nothing may leave the worker thread: an exception there would end the program.
        run.failure = trImport("the catalog could not be written.");
    }
    if (!run.committed)
        run.added.clear();
}

// The assets of the parents that are loaded hear of their new children; parents not loaded read
// them from the rows when they load.
void tellParents(const std::vector<MadeNode> &made, DbIndex db)
{
    for (const MadeNode &node : made) {
        if (!AssetManager::instance().namedAt(MString(node.parentPath), DbID(db, 0)))
            continue;
        const AssetPtr<MetaDataAsset> parent(
            AssetManager::instance().getAsset(MString(node.parentPath), "metadata", DbID(db, 0)));
        if (!parent.isNull() && parent->valid())
            parent->addChild(node.child, true);
    }
}

// After the transaction, on the GUI thread: the parents hear of a committed import; a failed one is
// told (a Cancel is not) and the path cache looks its nodes up again. Whether it committed.
bool settleImport(const RecordingStore &store, const ImportRun &run, DbIndex db)
{
    if (run.committed) {
        tellParents(store.made, db);
        return true;
    }
    // The path cache looked the nodes up inside the transaction; they are gone again.
    for (const QString &path : std::as_const(store.tried))
        MetaDataPathCache::metaIdAdded(path, db);
    if (!run.cancelled) {
        qWarning().noquote() << "importKeywords() - nothing imported:" << run.failure;
        Prompter::current()->tellWarning(
            QObject::tr("Import Keywords"),
            trImport("The keywords could not be imported, and none of them was added: %1").arg(run.failure));
    }
    return false;
}

} // namespace

ImportKeywordsCommand::ImportKeywordsCommand(QTextStream &stream, const DbID &parent, MetaNodeStore *nodes)
{
    setText(QObject::tr("Import Keywords"));
    const QString base = startPath(parent);
    // Without a start path every line would land at the top of the tree, outside the keywords.
    if (base.isEmpty())
        return;
    const DbIndex db = parent.database();
    m_record.SetDatabase(db);
    qsizetype tooDeep = 0;
    const QStringList paths = MetaDataTable::keywordImportPaths(stream, base, &tooDeep);
    if (tooDeep > 0) {
        const qsizetype allowed = MetaDataTable::kMaxPathLevels - base.count(QLatin1Char(';')) - 1;
        Prompter::current()->tellWarning(
            QObject::tr("Import Keywords"),
            QObject::tr("The keyword list nests a keyword %1 levels deep; keywords can be nested at most %2 levels "
                        "deep here. Nothing was imported.")
                .arg(QString::number(tooDeep), QString::number(allowed)));
        return;
    }
    if (paths.isEmpty())
        return;

    MetaDataNodes ownNodes;
    RecordingStore store(nodes ? *nodes : static_cast<MetaNodeStore &>(ownNodes));
    ImportRun run;
    if (HeldQueries::count() != 0) {
        // A caller inside a catalogue query would hold the catalogue the worker needs, and wait
        // for the worker: the lines go in here, inside the caller's transaction.
        importPaths(paths, db, store, run);
        if (settleImport(store, run, db)) {
            m_record.m_pathsAdded = run.added;
            m_imported = int(paths.size());
        }
        return;
    }
    const std::unique_ptr<CommandProgress> progress =
        CommandProgress::showSteps(trImport("Importing keywords"), int(paths.size()), true);
    std::thread worker([&] {
        importPaths(paths, db, store, run);
        {
            std::lock_guard<std::mutex> lock(run.lock);
            run.finished = true;
        }
        run.over.notify_all();
    });
    // The progress lets the event loop run, so the window paints and Cancel is heard; the worker
    // asks nothing of this thread, so waiting for it here cannot hold it up.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(run.lock);
            if (run.over.wait_for(lock, std::chrono::milliseconds(50), [&] { return run.finished; }))
                break;
        }
        if (progress) {
            progress->setValue(run.linesDone.load());
            if (progress->cancelled())
                run.cancel = true;
        }
    }
    worker.join();
    if (settleImport(store, run, db)) {
        m_record.m_pathsAdded = run.added;
        m_imported = int(paths.size());
    }
}

QString ImportKeywordsCommand::startPath(const DbID &parent)
{
    MetaDataTable &table = *CatalogTables::instance().metaDataTable();
    MetaTableItem item;
    if (parent.isNull()) {
        if (!table.getMetaRoot(item, parent.database()) || item.getPath().isEmpty()) {
            qDebug().noquote() << "importKeywords() - no metadata root in catalog" << parent.database()
                               << "; nothing imported";
            return QString();
        }
        return item.getPath().qstring() + QStringLiteral(";Keywords");
    }
    item.setID(parent);
    if (!table.getItem(item, parent.database()) || item.getPath().isEmpty()) {
        qDebug().noquote() << QStringLiteral("importKeywords() - couldn't get parent keyword with ID: %1:%2")
                                  .arg(parent.database())
                                  .arg(parent.id());
        return QString();
    }
    return item.getPath().qstring();
}
