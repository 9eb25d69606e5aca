#pragma once

// Helpers of the catalogue tree's tests: catalogues of their own names, mounted while they live,
// with folders made row by row; a recorder in place of the container selection controller; the
// delivery of the asset hub's notices.

#include "MasterTestSupport.h"
#include "UndoDataTestSupport.h"

#include "AssetHub.h"
#include "CatalogTestSupport.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "ContainerSelectionListener.h"
#include "DBItem.h"
#include "DBModel.h"
#include "DBView.h"
#include "DbManager.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>

#include <memory>

namespace cattreetest {

// What the container selection controller is told, as "about" and "changed true/false".
class ControllerRecorder : public ContainerSelectionListener
{
public:
    void containerSelectionAboutToChange(QWidget *) override { calls << QStringLiteral("about"); }
    void containerSelectionChanged(QWidget *, bool addSelection) override
    {
        calls << (addSelection ? QStringLiteral("changed true") : QStringLiteral("changed false"));
    }
    QStringList take() { return std::exchange(calls, QStringList()); }
    QStringList calls;
};

// A new catalogue of the name in a temporary folder, mounted while it lives; its folders' directories
// lie in its "files" folder.
class MountedCatalog
{
public:
    explicit MountedCatalog(const QString &name)
    {
        m_index = DbManagerTestAccess::createCatalog(m_dir.path(), name);
        if (m_index)
            DbManager::instance()->mount(m_index);
    }
    ~MountedCatalog()
    {
        if (m_index)
            DbManager::instance()->unmount(m_index);
    }
    MountedCatalog(const MountedCatalog &) = delete;
    MountedCatalog &operator=(const MountedCatalog &) = delete;

    DbIndex index() const { return m_index; }
    DbID root() const { return DbID(m_index, 1); }
    QString base() const { return QDir(m_dir.path()).filePath(QStringLiteral("base")); }
    QString files() const { return QDir(m_dir.path()).filePath(QStringLiteral("files")); }
    QString sql(const QString &statement) const { return lumoratest::cli(base(), statement).trimmed(); }

    // A folder placed in the parent, its directory "files/<relative>"; a reference folder when
    // asked. Null (with a failure) when a row could not be written.
    DbID folder(const DbID &parent, const QString &relative, bool reference = false, HID *placement = nullptr)
    {
        const QString directory = files() + u'/' + relative;
        // A reference folder refers to a folder node; here its own, so that a folder made in it
        // lands in the one directory.
        DbID referenced;
        if (reference) {
            QDir().mkpath(directory);
            PathTableItem node;
            EXPECT_TRUE(CatalogTables::instance().pathTable()->getItemOrAdd(
                    node, m_index, DbManager::instance()->compressFilesystemPath(m_index, MString(directory))));
            referenced = node.getID();
        }
        const DbID id = undotest::folderWithDirectory(m_index, parent, directory, QString(), referenced, placement);
        EXPECT_TRUE(id.isValid()) << relative.toStdString();
        return id;
    }
    // A stack (a container without a folder) placed in the parent.
    DbID stack(const DbID &parent)
    {
        ContainerItem item;
        item.setParentItemID(parent);
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(item, m_index));
        place(parent, item.getID(), 4, true);
        return item.getID();
    }
    // A placement of the kind (2 a version, 4 a container) of the id in the parent; the id needs
    // no row of its own.
    HID place(const DbID &parent, const DbID &id, int type, bool isStack = false)
    {
        ContainerChildItem child;
        child.setID(id);
        child.setType(type);
        child.setIsStack(isStack);
        ContainerItem parentItem;
        parentItem.setID(parent);
        EXPECT_TRUE(CatalogTables::instance().containerTable()->addChildItem(parentItem, child, false));
        return child.hid();
    }

private:
    QTemporaryDir m_dir;
    DbIndex m_index = 0;
};

// The reference folders F -> A -> B -> {X, Y}, F the catalogue's only entry: F's row passes
// through A and lists B as "...B".
struct Chain
{
    DbID f, a, b, x, y;
};
inline Chain referenceChain(MountedCatalog &catalog)
{
    Chain chain;
    chain.f = catalog.folder(catalog.root(), QStringLiteral("F"), true);
    chain.a = catalog.folder(chain.f, QStringLiteral("F/A"), true);
    chain.b = catalog.folder(chain.a, QStringLiteral("F/A/B"), true);
    chain.x = catalog.folder(chain.b, QStringLiteral("F/A/B/X"), true);
    chain.y = catalog.folder(chain.b, QStringLiteral("F/A/B/Y"), true);
    return chain;
}

// The tree as the catalogues panel makes it: the view over a sort proxy on the display role, with
// the tree's selection model.
struct ViewTree
{
    ViewTree() : view(nullptr, "Catalogs")
    {
        proxy.setSourceModel(&model);
        proxy.setSortRole(Qt::DisplayRole);
        view.setProxyModel(&proxy);
        view.setModel(&proxy);
        selections = new DBSelectionModel(&proxy, &view);
        selections->setParent(&view);
        view.setSelectionModel(selections);
    }
    // The view's top row of the catalogue.
    QModelIndex top(DbIndex db)
    {
        for (int row = 0; row < proxy.rowCount(); ++row) {
            const QModelIndex index = proxy.index(row, 0);
            if (DBModel::itemOf(proxy.mapToSource(index))->getID().database() == db)
                return index;
        }
        return QModelIndex();
    }
    // The view's row of the folder, looked for from the top.
    QModelIndex row(const DbID &id) { return proxy.mapFromSource(model.findID(id)); }

    DBModel model;
    QSortFilterProxyModel proxy;
    DBView view;
    DBSelectionModel *selections = nullptr;
};

class CatalogTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        ASSERT_TRUE(librarytest::startCatalogObjects()) << "the XMP toolkit did not start";
        AssetHub::instance();
        Commander::the()->clear();
        m_main = std::make_unique<MountedCatalog>(QStringLiteral("Main"));
        m_second = std::make_unique<MountedCatalog>(QStringLiteral("Second"));
        ASSERT_NE(m_main->index(), 0u);
        ASSERT_NE(m_second->index(), 0u);
    }
    void TearDown() override
    {
        Commander::the()->clear();
        CommanderNeighbours::installed().catalogueTree = nullptr;
        m_second.reset();
        m_main.reset();
    }

    // Delivers what the asset hub and the workers posted by now.
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Delivers notices until the condition holds, at most ten seconds.
    template <typename Condition>
    static bool settleUntil(Condition condition)
    {
        const QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The row of the catalogue's top row in the model (source or proxy); invalid when it has none.
    static QModelIndex topRow(const QAbstractItemModel &model, DbIndex db)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            if (nodeOf(index) && nodeOf(index)->getID().database() == db)
                return index;
        }
        return QModelIndex();
    }
    // The node of an index of the model or of a proxy over it.
    static DBItem *nodeOf(const QModelIndex &index)
    {
        QModelIndex source = index;
        while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
            source = proxy->mapToSource(source);
        return source.isValid() ? DBModel::itemOf(source) : nullptr;
    }
    // The row under the parent whose node stands for the id.
    static QModelIndex rowOf(const QAbstractItemModel &model, const QModelIndex &parent, const DbID &id)
    {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (nodeOf(index)->getID() == id)
                return index;
        }
        return QModelIndex();
    }
    // The texts of the rows under the parent, in row order, once every row's container has been
    // read (and the row told so).
    static QStringList texts(const QAbstractItemModel &model, const QModelIndex &parent)
    {
        settleUntil([&] {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                if (index.data().toString().isEmpty() || !nodeOf(index)->containerAsset()->valid())
                    return false;
            }
            return true;
        });
        settle();
        QStringList out;
        for (int row = 0; row < model.rowCount(parent); ++row)
            out << model.index(row, 0, parent).data().toString();
        return out;
    }

    std::unique_ptr<MountedCatalog> m_main;
    std::unique_ptr<MountedCatalog> m_second;
};

} // namespace cattreetest
