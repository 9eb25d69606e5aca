#pragma once

// Helpers of the thumbnail view's tests: a catalog whose folder holds versions, an open and a
// closed stack and a sub-folder; the view over it, shown offscreen and waited for; and the layout
// model beside the tests.

#include "CatalogTestSupport.h"
#include "ThumbItemTestSupport.h"

#include "AssetHub.h"
#include "Globals.h"
#include "MemoryManager.h"
#include "NContainerAsset.h"
#include "ResourceManager.h"
#include "TestSupport.h"
#include "ThumbFilter.h"
#include "ThumbLayoutPass.h"
#include "ThumbView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace thumbviewtest {

// The rows: folder 5 holds folder 10, the folder shown; 10 holds sub-folder 12, stack 20 (open)
// and stack 21 (closed). Versions 100 and up: the first `open` are members of 20, the next
// `closed` of 21, three more sit in sub-folder 12 (not children of 10), the rest in 10. The names
// are shuffled, so the stacks sort between other versions.
struct ViewCatalogRows {
    int versions = 40;
    int open = 3;
    int closed = 2;
};

class ViewCatalog
{
public:
    static constexpr int kShownFolder = 10;
    static constexpr int kSubFolder = 12;
    static constexpr int kOpenStack = 20;
    static constexpr int kClosedStack = 21;

    explicit ViewCatalog(const ViewCatalogRows &rows = ViewCatalogRows()) : m_rows(rows)
    {
        m_index = DbManagerTestAccess::createCatalog(m_dir.path());
        if (m_index == 0)
            return;
        QString base = QStringLiteral(
            "INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, reference, viewed) "
            "VALUES (5, 1, 0, 0, 0, 0, '', 0, 0), (10, 2, 0, 0, 5, 0, '', 0, 0), (12, 3, 0, 0, 10, 0, '', 0, 0), "
            "(20, 0, 1, 0, 10, 0, NULL, 0, 0), (21, 0, 0, 0, 10, 0, NULL, 0, 0);\n"
            "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) VALUES "
            "(1, 5, 10, 0, 'f', 4, 0, 0, 0), (2, 10, 20, 7, 's', 4, 0, 1, 0), (3, 10, 21, 3, 't', 4, 0, 1, 0), "
            "(4, 10, 12, 1, 'sub', 4, 0, 0, 0);\n");
        for (int i = 0; i < rows.versions; ++i) {
            base += QStringLiteral("INSERT INTO Version (id, masterID, name, rating, label, tag, sortdate, remove) "
                                   "VALUES (%1, 1, 'IMG_%2', 0, 0, 0, '2024-01-01 10:00:00', 0);\n")
                        .arg(100 + i)
                        .arg(1000 + (i * 7 + 11) % 101);
            base += QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, "
                                   "remove) VALUES (%1, %2, %3, %4, '', 2, 0, 0, 0);\n")
                        .arg(10 + i)
                        .arg(parentOf(i))
                        .arg(100 + i)
                        .arg(2 * i + 2);
        }
        lumoratest::cli(QDir(m_dir.path()).filePath(QStringLiteral("base")), base);
    }

    int parentOf(int i) const
    {
        if (i < m_rows.open)
            return kOpenStack;
        if (i < m_rows.open + m_rows.closed)
            return kClosedStack;
        if (i < m_rows.open + m_rows.closed + 3)
            return kSubFolder;
        return kShownFolder;
    }
    DbIndex index() const { return m_index; }
    // The catalog's file of the name ("base", "meta", "settings").
    QString file(const char *name) const { return QDir(m_dir.path()).filePath(QLatin1String(name)); }
    HID hid(int i) const { return HID(m_index, quint64(10 + i)); }
    DbID folder(int id = kShownFolder) const { return DbID(m_index, quint64(id)); }

    // The folder's container, set up as the browser sets one up.
    AssetPtr<NContainerAsset> container(int id = kShownFolder) const
    {
        AssetPtr<NContainerAsset> made(new NContainerAsset);
        made->initialize(folder(id));
        return made;
    }

private:
    QTemporaryDir m_dir;
    ViewCatalogRows m_rows;
    DbIndex m_index = 0;
};

// Processes events until the condition holds or the time is up; answers the condition.
inline bool waitFor(const std::function<bool()> &condition, int milliseconds = 30000)
{
    // The condition is asked once a turn and its answer kept: asked again after it held, a state
    // the workers may leave a moment later (a loader idle, then woken by a thumbnail's commit)
    // read as a wait that failed at once.
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

inline QSettings &store()
{
    return *globals->appSettings();
}

// A test of a view over the catalog: the browser keys cleared, the scheduler and hubs running.
class ThumbViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        if (!ResourceManager::io())
            lumoratest::keepForProcess(new ResourceManager(4, 2));
        MemoryManager::instance();
        AssetHub::instance();
        for (const char *key : {"/Browser/ThumbViewMode", "/Browser/thumbIndex"})
            store().remove(QLatin1String(key));
    }
    void TearDown() override
    {
        for (const char *key : {"/Browser/ThumbViewMode", "/Browser/thumbIndex"})
            store().remove(QLatin1String(key));
    }

    // A shown view over the folder in the mode, its viewport of the size, the filter's output
    // there; its layout passes are placed at once unless animated is asked.
    std::unique_ptr<ThumbView> shownView(const ViewCatalog &catalog, int mode, QSize size, int folder = 10,
                                         bool animated = false)
    {
        auto view = std::make_unique<ThumbView>(nullptr, nullptr);
        view->setAnimate(animated);
        view->setMode(mode);
        view->resize(size);
        view->show();
        waitFor([&] { return view->isVisible(); }, 2000);
        QCoreApplication::processEvents();
        view->setContainer(catalog.container(folder));
        waitFor([&] { return view->filter() && view->filter()->totalCount() > 0 && view->positionCount() > 0; });
        QCoreApplication::processEvents();
        return view;
    }
};

// The filter's output and the catalog's stacks as a case of the layout model.
inline QJsonObject modelCase(const ThumbLayoutSource &source, const DbID &container, const QList<int> &stacks,
                             qint64 columns, const ThumbCells &cells)
{
    QJsonArray entries;
    for (int i = 0; i < source.visibleCount(); ++i) {
        const FilterEntry &entry = source.entry(i);
        entries.append(QJsonArray{int(entry.type()), qint64(entry.hid().id()), qint64(entry.parentId().id())});
    }
    QJsonObject stackFlags;
    for (int stack : stacks)
        stackFlags.insert(QString::number(stack), source.stackIsOpen(DbID(container.database(), quint64(stack))));
    return QJsonObject{{"entries", entries}, {"container", qint64(container.id())}, {"stacks", stackFlags},
                       {"columns", columns}, {"w", cells.width}, {"h", cells.height}, {"s", cells.spacing}};
}

} // namespace thumbviewtest
