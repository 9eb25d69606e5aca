#include "ThumbViewTestSupport.h"

#include "AssetManager.h"
#include "ContainerAsset.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "MessageCapture.h"
#include "Screenshot.h"
#include "SvgRenderCache.h"
#include "StackItem.h"
#include "ThumbZoomBar.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QSlider>
#include <QSplitter>

#include <climits>
#include <thread>
#include <set>

using namespace thumbviewtest;

namespace {

// --- The layout pass against the model ---------------------------------------------------------

// A filter output of the test's making.
class ListSource : public ThumbLayoutSource
{
public:
    int visibleCount() const override { return int(entries.size()); }
    const FilterEntry &entry(int index) const override { return entries.at(index); }
    bool isAStack(const DbID &container) const override { return stacks.contains(container); }
    bool stackIsOpen(const DbID &stack) const override { return stacks.value(stack); }

    // n versions in the parent, HIDs from the counter on.
    void add(int n, int parent, int type = FilterEntry::Version)
    {
        for (int i = 0; i < n; ++i, ++next)
            entries.append(FilterEntry(FilterEntry::Type(type), HID(1, quint64(next)), DbID(1, quint64(500 + next)),
                                       DbID(1, quint64(parent))));
    }

    QList<FilterEntry> entries;
    QMap<DbID, bool> stacks;
    int next = 1;
};

constexpr int kFolder = 10;

struct LayoutCase {
    const char *name;
    qint64 columns; // -1 the horizontal strip
    std::function<void(ListSource &)> fill;
};

TEST(ThumbLayoutPass, PositionsCellsAndStacksAsTheModel)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QList<LayoutCase> cases = {
        {"an open stack of 3 arriving at column 2 starts the next row", 4, [](ListSource &s) {
             s.stacks.insert(DbID(1, 20), true);
             s.add(2, kFolder);
             s.add(3, 20);
             s.add(2, kFolder);
         }},
        {"an open stack of 3 arriving at column 1 fits the row", 4, [](ListSource &s) {
             s.stacks.insert(DbID(1, 20), true);
             s.add(1, kFolder);
             s.add(3, 20);
             s.add(2, kFolder);
         }},
        {"an open stack of 6 starts a row and wraps", 4, [](ListSource &s) {
             s.stacks.insert(DbID(1, 20), true);
             s.add(1, kFolder);
             s.add(6, 20);
             s.add(1, kFolder);
         }},
        {"a closed stack shows its first member only", 4, [](ListSource &s) {
             s.stacks.insert(DbID(1, 21), false);
             s.add(2, kFolder);
             s.add(3, 21);
             s.add(1, kFolder);
         }},
        {"children other than versions never get a position", 4, [](ListSource &s) {
             s.add(1, kFolder);
             s.add(2, kFolder, FilterEntry::Other);
             s.add(1, kFolder, FilterEntry::None);
             s.add(2, kFolder);
         }},
        {"versions of a folder below the shown one are shown", 3, [](ListSource &s) {
             s.add(2, kFolder);
             s.add(2, 12);
         }},
        {"the strip puts everything in row 0 without empty cells", -1, [](ListSource &s) {
             s.stacks.insert(DbID(1, 20), true);
             s.stacks.insert(DbID(1, 21), false);
             s.add(3, kFolder);
             s.add(3, 20);
             s.add(2, 21);
             s.add(2, kFolder);
         }},
        {"one column has no empty cells either", 1, [](ListSource &s) {
             s.stacks.insert(DbID(1, 20), true);
             s.add(1, kFolder);
             s.add(4, 20);
         }},
        {"two open stacks in a row, the second at column 3", 5, [](ListSource &s) {
             s.stacks.insert(DbID(1, 20), true);
             s.stacks.insert(DbID(1, 22), true);
             s.add(3, 20);
             s.add(3, 22);
         }},
        {"nothing", 4, [](ListSource &) {}},
    };
    ThumbCells cells;
    cells.width = 101;
    cells.height = 157;
    cells.spacing = 3;
    QJsonArray input;
    QList<ListSource> sources;
    for (const LayoutCase &test : cases) {
        ListSource source;
        test.fill(source);
        sources.append(source);
        input.append(modelCase(source, DbID(1, kFolder), {20, 21, 22}, test.columns, cells));
    }
    const QJsonArray expected = thumbitemtest::runModel("thumb_layout_model.py", input);
    ASSERT_EQ(expected.size(), cases.size());
    for (int c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].name);
        const quint32 columns = cases[c].columns < 0 ? ThumbCells::kStripColumns : quint32(cases[c].columns);
        QMap<DbID, HID> firstHids;
        const ThumbLayout layout = layOutThumbs(sources[c], DbID(1, kFolder), columns, firstHids);
        const QJsonObject want = expected[c].toObject();
        QList<int> positions;
        for (const QJsonValue &value : want["positions"].toArray())
            positions.append(value.toInt());
        EXPECT_EQ(layout.positionList, positions);
        const QJsonArray hids = want["hids"].toArray();
        ASSERT_EQ(layout.hidList.size(), hids.size());
        for (int p = 0; p < hids.size(); ++p) {
            EXPECT_EQ(layout.hidList[p].id(), quint64(hids[p].toInteger()));
            if (layout.hidList[p].isValid()) {
                EXPECT_EQ(layout.positionMap.value(layout.hidList[p], -1), p);
            }
            const QJsonArray point = want["points"].toArray()[p].toArray();
            EXPECT_EQ(cells.pointOf(p, columns), QPointF(point[0].toDouble(), point[1].toDouble())) << "position " << p;
        }
        const QJsonObject stackPositions = want["stackPositions"].toObject();
        EXPECT_EQ(layout.stackPositions.size(), stackPositions.size());
        for (auto it = stackPositions.begin(); it != stackPositions.end(); ++it) {
            const DbID stack(1, it.key().toULongLong());
            EXPECT_EQ(layout.stackPositions.value(stack, -1), it.value().toInt()) << "stack " << it.key().toStdString();
            // The first member in output order, and every member met, shown or not.
            const auto first = std::find_if(sources[c].entries.cbegin(), sources[c].entries.cend(),
                                            [&](const FilterEntry &e) { return e.parentId() == stack; });
            EXPECT_EQ(firstHids.value(stack), first->hid());
            EXPECT_EQ(layout.stackMembers.count(stack),
                      std::count_if(sources[c].entries.cbegin(), sources[c].entries.cend(),
                                    [&](const FilterEntry &e) { return e.parentId() == stack; }));
        }
    }
}

TEST(ThumbLayoutPass, CellArithmeticWrapsAsUnsigned)
{
    ThumbCells cells;
    cells.width = 100;
    cells.height = 150;
    cells.spacing = 3;
    struct Case {
        QPointF point;
        quint32 columns;
        int index;
    };
    for (const Case &c : {Case{{0, 0}, 4, 0}, Case{{105.9, 0}, 4, 0}, Case{{106, 0}, 4, 1}, Case{{106, 156}, 4, 5},
                          Case{{1000, 2000}, 4, 12 * 4 + 9}, Case{{106 * 70.5, 0}, ThumbCells::kStripColumns, 70},
                          // A second row of the strip counts as -1.
                          Case{{106 * 2, 160}, ThumbCells::kStripColumns, 1}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(cells.indexAtPoint(c.point, c.columns), c.index);
    }
    int first = 0;
    int last = 0;
    cells.rangeOf(QRectF(0, 0, 600, 400), ThumbCells::kStripColumns, first, last);
    // The margin taken off the left edge truncates to column 0; the last row, 2, counts as -2.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5 - 2);
}

// --- The zoom bar ------------------------------------------------------------------------------

TEST(ThumbZoomBarTest, OrientationIconsAndRange)
{
    ThumbZoomBar bar;
    QSlider *slider = bar.zoomSlider();
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimumWidth(), 64);
    EXPECT_EQ(slider->maximumWidth(), 64);
    ASSERT_FALSE(bar.firstIcon()->pixmap().isNull()) << "the icons are in the support files' images";
    const QImage small = bar.firstIcon()->pixmap().toImage();
    const QImage large = bar.secondIcon()->pixmap().toImage();
    EXPECT_NE(small, large);

    bar.setOrientation(Qt::Horizontal);
    EXPECT_EQ(slider->width(), slider->minimumWidth());
    EXPECT_EQ(slider->minimumWidth(), 48);
    EXPECT_EQ(slider->maximumHeight(), QWIDGETSIZE_MAX);

    bar.setOrientation(Qt::Vertical);
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    EXPECT_EQ(slider->orientation(), Qt::Vertical);
    EXPECT_EQ(slider->minimumHeight(), 64);
    EXPECT_EQ(slider->maximumHeight(), 64);
    EXPECT_EQ(slider->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(bar.firstIcon()->pixmap().toImage(), large);
    EXPECT_EQ(bar.secondIcon()->pixmap().toImage(), small);

    bar.setOrientation(Qt::Horizontal);
    EXPECT_EQ(bar.firstIcon()->pixmap().toImage(), small);
    EXPECT_EQ(bar.secondIcon()->pixmap().toImage(), large);

    for (int value : {0, 94, 95, 300, 500, 501, 100000}) {
        slider->setValue(value);
        EXPECT_EQ(slider->value(), qBound(95, value, 500));
    }

    const bool wasSmall = globals->preferences().smallUI;
    globals->preferences().smallUI = true;
    ThumbZoomBar smallBar;
    EXPECT_EQ(smallBar.firstIcon()->pixmap().height(), 14);
    EXPECT_EQ(smallBar.secondIcon()->pixmap().height(), 14);
    globals->preferences().smallUI = wasSmall;
}

// --- Construction and modes --------------------------------------------------------------------

TEST_F(ThumbViewTest, ConstructionReadsTheStoredModeAndSize)
{
    {
        ThumbView view(nullptr, nullptr);
        EXPECT_EQ(view.mode(), ThumbView::HorizontalStrip);
        EXPECT_EQ(view.thumbSize(), 95);
        EXPECT_EQ(view.basePriority(), 160000);
        EXPECT_EQ(view.windowTitle(), QStringLiteral("Container View"));
        ASSERT_NE(view.dataAsset(), nullptr);
        ASSERT_NE(view.thumbAsset(), nullptr);
        for (Asset *asset : {static_cast<Asset *>(view.dataAsset()), static_cast<Asset *>(view.thumbAsset()),
                             static_cast<Asset *>(view.pathAsset().asset())}) {
            EXPECT_TRUE(view.holds(asset));
            EXPECT_EQ(view.priority(asset), 160000 + 30000);
        }
    }
    struct Stored {
        QVariant size;
        QVariant mode;
        int thumbSize;
        int viewMode;
    };
    for (const Stored &stored : {Stored{800, 0, 500, 0}, Stored{14, 2, 95, 2}, Stored{200, 7, 200, 1},
                                 Stored{94, -1, 95, 1}}) {
        SCOPED_TRACE(stored.size.toInt());
        store().setValue(QStringLiteral("/Browser/thumbIndex"), stored.size);
        store().setValue(QStringLiteral("/Browser/ThumbViewMode"), stored.mode);
        ThumbView view(nullptr, nullptr);
        EXPECT_EQ(view.thumbSize(), stored.thumbSize);
        EXPECT_EQ(view.mode(), stored.viewMode);
    }
}

TEST_F(ThumbViewTest, ModesSetScrollBarsBarAndSplitterAndStoreOnlyChanges)
{
    ThumbView view(nullptr, nullptr);
    auto *bar = new ThumbZoomBar;
    view.setThumbZoomBar(bar);
    struct Case {
        int mode;
        Qt::ScrollBarPolicy horizontal;
        Qt::ScrollBarPolicy vertical;
        Qt::Orientation bar;
        Qt::Orientation splitter;
    };
    for (const Case &c : {Case{0, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn, Qt::Horizontal, Qt::Vertical},
                          Case{1, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff, Qt::Vertical, Qt::Vertical},
                          Case{2, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn, Qt::Horizontal, Qt::Horizontal}}) {
        SCOPED_TRACE(c.mode);
        view.setMode(c.mode);
        EXPECT_EQ(view.mode(), c.mode);
        EXPECT_EQ(view.horizontalScrollBarPolicy(), c.horizontal);
        EXPECT_EQ(view.verticalScrollBarPolicy(), c.vertical);
        EXPECT_EQ(bar->orientation(), c.bar);
        EXPECT_EQ(view.splitterOrientation(), c.splitter);
        EXPECT_EQ(store().value(QStringLiteral("/Browser/ThumbViewMode")).toInt(), c.mode);
        // The same mode again writes nothing.
        store().remove(QStringLiteral("/Browser/ThumbViewMode"));
        view.setMode(c.mode);
        EXPECT_FALSE(store().contains(QStringLiteral("/Browser/ThumbViewMode")));
    }

    // Hiding the image panel turns a strip into the grid and showing it turns it back; from the
    // grid it changes nothing.
    view.setMode(ThumbView::VerticalStrip);
    view.setModeToggle(0, false);
    EXPECT_EQ(view.mode(), ThumbView::Grid);
    view.setModeToggle(0, true);
    EXPECT_EQ(view.mode(), ThumbView::VerticalStrip);
    view.setModeToggle(0, true);
    EXPECT_EQ(view.mode(), ThumbView::VerticalStrip);
    view.setMode(ThumbView::Grid);
    store().remove(QStringLiteral("/Browser/ThumbViewMode"));
    view.setModeToggle(0, false);
    view.setModeToggle(0, true);
    EXPECT_EQ(view.mode(), ThumbView::Grid);
    EXPECT_FALSE(store().contains(QStringLiteral("/Browser/ThumbViewMode")));

    // The same bar twice is kept; another one replaces and deletes it.
    QPointer<ThumbZoomBar> first(bar);
    view.setThumbZoomBar(bar);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(bar->parentWidget(), &view);
    auto *second = new ThumbZoomBar;
    view.setThumbZoomBar(second);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(view.thumbZoomBar(), second);
    EXPECT_EQ(second->orientation(), Qt::Horizontal); // the grid's, after the vertical start
}

// --- Container switching -----------------------------------------------------------------------

// Stands in for the top tool bar: its sort signal reaches the filters the connector wires.
class ToolBarDouble : public QObject
{
    Q_OBJECT

public:
    int sortListeners() const { return receivers(SIGNAL(setSort1(int))); }

signals:
    void setSort1(int field);
};

TEST_F(ThumbViewTest, SwitchingContainersReplacesTheFilterAndStartsTheWatcher)
{
    ViewCatalog catalog;
    ASSERT_NE(catalog.index(), 0u);
    ToolBarDouble toolBar;
    int pushes = 0;
    ThumbView::setToolBarConnector([&](ThumbView &, ThumbFilter &filter) {
        QObject::connect(&toolBar, &ToolBarDouble::setSort1, &filter, &ThumbFilter::setSort1);
        ++pushes;
    });
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(800, 600));
    QPointer<ThumbFilter> first(view->filter());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(view->watcherTimer().interval(), 1000);
    EXPECT_TRUE(view->watcherTimer().isActive());

    view->setContainer(catalog.container(ViewCatalog::kSubFolder));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(view->filter(), nullptr);
    EXPECT_EQ(pushes, 2);
    EXPECT_EQ(toolBar.sortListeners(), 1);
    emit toolBar.setSort1(3);
    EXPECT_EQ(view->filter()->sort1(), 3);

    // A container of the cache catalog restarts the side-file scanner after 5 s instead.
    const DbIndex cache = DbManager::tmpDb();
    if (cache != 0) {
        MSqlQuery query(cache, false);
        if (query.run(QStringLiteral("SELECT id FROM ContainerInfo ORDER BY id LIMIT 1")) && query.next()) {
            AssetPtr<NContainerAsset> cached(new NContainerAsset);
            cached->initialize(DbID(cache, query.value(0).toULongLong()));
            view->setContainer(cached);
            EXPECT_EQ(view->watcherTimer().interval(), 5000);
        }
    }

    // A null container empties the view.
    view->setContainer(AssetPtr<NContainerAsset>());
    EXPECT_EQ(view->filter(), nullptr);
    EXPECT_TRUE(view->items().isEmpty());
    EXPECT_EQ(view->positionCount(), 0);
    ThumbView::setToolBarConnector(nullptr);
}

// --- Layout over a real filter ------------------------------------------------------------------

TEST_F(ThumbViewTest, GridLayoutOfTheFolderAsTheModel)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    ViewCatalog catalog({12, 3, 2});
    ASSERT_NE(catalog.index(), 0u);
    ThumbView probe(nullptr, nullptr);
    const qreal pitch = probe.rectOfIndex(0).width() + 6;
    // Room for four columns beside the scroll bar.
    std::unique_ptr<ThumbView> view = shownView(
        catalog, ThumbView::Grid, QSize(int(4 * pitch) + probe.verticalScrollBar()->sizeHint().width() + 8, 700));
    ASSERT_EQ(view->columns(), 4u);
    QSignalSpy positions(view.get(), &ThumbView::thumbPositionsChanged);

    ThumbCells cells;
    cells.width = view->rectOfIndex(0).width();
    cells.height = view->rectOfIndex(0).height();
    const ThumbFilterLayoutSource source(*view->filter());
    const QJsonArray expected = thumbitemtest::runModel(
        "thumb_layout_model.py",
        {modelCase(source, catalog.folder(), {ViewCatalog::kOpenStack, ViewCatalog::kClosedStack}, 4, cells)});
    ASSERT_EQ(expected.size(), 1);
    QList<int> want;
    for (const QJsonValue &value : expected[0].toObject()["positions"].toArray())
        want.append(value.toInt());
    EXPECT_EQ(view->positionList(), want);

    // Nine shown: seven in the folder, the open stack's three... less the sub-folder's own entry.
    for (int p = 0; p < view->positionCount(); ++p) {
        const HID hid = view->hidAt(p);
        if (hid.isNull())
            continue;
        EXPECT_EQ(view->entryOf(hid).hid(), hid);
        EXPECT_EQ(view->rectOf(hid), view->rectOfIndex(p));
        EXPECT_EQ(view->positionOf(hid), view->rectOfIndex(p).topLeft());
        EXPECT_EQ(view->indexAtPoint(view->rectOfIndex(p).center()), p);
    }
    // The sub-folder's versions are not children of the folder; the closed stack's second member
    // has no position.
    EXPECT_FALSE(view->positionMap().contains(catalog.hid(5)));
    EXPECT_FALSE(view->positionMap().contains(catalog.hid(4)) && view->positionMap().contains(catalog.hid(3)));
    EXPECT_EQ(view->positionOf(HID(catalog.index(), 9999)), QPointF(0, 0));
    EXPECT_TRUE(view->rectOf(HID(catalog.index(), 9999)).isNull());
    EXPECT_GE(view->indexAtPoint(QPointF(10, 100000)), view->positionCount());

    // Stack counts: the first member of each stack carries the stack's count, the others none.
    const QMap<HID, ThumbItem *> &items = view->items();
    int counted = 0;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const FilterEntry &entry = view->entryOf(it.key());
        const bool open = entry.parentId() == catalog.folder(ViewCatalog::kOpenStack);
        const bool closed = entry.parentId() == catalog.folder(ViewCatalog::kClosedStack);
        if (!open && !closed) {
            EXPECT_EQ(it.value()->stackCount(), 0u);
            continue;
        }
        const HID first = open ? catalog.hid(0) : catalog.hid(3);
        if (view->positionMap().value(it.key()) == view->positionMap().value(first)) {
            EXPECT_EQ(it.value()->stackCount(), open ? 3u : 2u);
            ++counted;
        } else {
            EXPECT_EQ(it.value()->stackCount(), 0u);
        }
        // The stack's frame follows its members.
        ASSERT_NE(it.value()->stackItem(), nullptr);
        EXPECT_EQ(it.value()->stackItem()->stackId(), entry.parentId());
        EXPECT_EQ(it.value()->stackItem()->isExpanded(), open);
    }
    EXPECT_EQ(view->stackItems().size(), 2);

    // screenOrder: laid-out records by position, the others after them in their given order.
    const auto recordOf = [](const HID &hid) { return SelectionRecord(hid, DbID(), DbID()); };
    const HID a = view->hidList().last();
    const HID b = view->hidList().first();
    const QList<SelectionRecord> ordered = view->screenOrder(
        {recordOf(HID(catalog.index(), 9001)), recordOf(a), recordOf(HID(catalog.index(), 9000)), recordOf(b)});
    ASSERT_EQ(ordered.size(), 4);
    EXPECT_EQ(ordered[0].hid(), b);
    EXPECT_EQ(ordered[1].hid(), a);
    EXPECT_EQ(ordered[2].hid(), HID(catalog.index(), 9001));
    EXPECT_EQ(ordered[3].hid(), HID(catalog.index(), 9000));

    view->assignPositions();
    EXPECT_EQ(positions.count(), 1);

    // Narrower than one cell: still one column.
    view->resize(40, 700);
    waitFor([&] { return view->columns() == 1; }, 5000);
    EXPECT_EQ(view->columns(), 1u);
}

TEST_F(ThumbViewTest, AnEmptyContainerGivesTheVisibleAreaAsSceneRect)
{
    ViewCatalog catalog({6, 0, 0});
    ASSERT_NE(catalog.index(), 0u);
    auto view = std::make_unique<ThumbView>(nullptr, nullptr);
    view->setMode(ThumbView::Grid);
    view->resize(500, 400);
    view->show();
    waitFor([&] { return !view->visibleRect().isEmpty(); }, 5000);
    // Folder 5 holds only the shown folder, no versions.
    view->setContainer(catalog.container(5));
    QCoreApplication::processEvents();
    view->updateSceneRect();
    EXPECT_EQ(view->positionCount(), 0);
    EXPECT_EQ(view->sceneRect(), QRectF(QPointF(0, 0), view->visibleRect().size()));
}

// --- Placement ---------------------------------------------------------------------------------

std::set<int> positionsOfItems(const ThumbView &view)
{
    std::set<int> positions;
    for (auto it = view.items().cbegin(); it != view.items().cend(); ++it)
        positions.insert(view.positionMap().value(it.key(), -1));
    return positions;
}

// The shown positions whose cells the rectangle touches.
std::set<int> shownPositionsIn(const ThumbView &view, const QRectF &rect)
{
    ThumbCells cells;
    cells.width = view.rectOfIndex(0).width();
    cells.height = view.rectOfIndex(0).height();
    int first = 0;
    int last = 0;
    cells.rangeOf(rect, view.columns(), first, last);
    std::set<int> positions;
    for (int p = std::max(first, 0); p <= std::min(last, view.positionCount() - 1); ++p) {
        if (view.positionList().at(p) >= 0)
            positions.insert(p);
    }
    return positions;
}

TEST_F(ThumbViewTest, PlacementMakesTheVisibleItemsFirstAndTheMarginLater)
{
    ViewCatalog catalog({160, 0, 0});
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(700, 500));
    ASSERT_GT(view->positionCount(), 100);
    waitFor([&] { return !view->placementTimer().isActive(); }, 5000);

    // Back from another folder, whose layout pruned every item: the first pass makes the visible
    // cells at once, the follow-up the margin.
    view->setContainer(catalog.container(ViewCatalog::kSubFolder));
    waitFor([&] { return view->positionCount() == 3; });
    ASSERT_EQ(view->items().size(), 3);
    const int restarts = view->dataAsset()->restartCount();
    view->setContainer(catalog.container());
    waitFor([&] { return view->positionCount() > 100; });
    EXPECT_EQ(positionsOfItems(*view), shownPositionsIn(*view, view->visibleRect()));
    EXPECT_TRUE(view->placementTimer().isActive());
    EXPECT_GT(view->dataAsset()->restartCount(), restarts);
    EXPECT_GT(view->thumbAsset()->restartCount(), 0);
    waitFor([&] { return !view->placementTimer().isActive(); }, 5000);
    EXPECT_EQ(positionsOfItems(*view), shownPositionsIn(*view, view->nearRect()));
    for (auto it = view->items().cbegin(); it != view->items().cend(); ++it) {
        EXPECT_EQ(it.value()->basePriority(), 160000 - view->positionMap().value(it.key()));
        EXPECT_EQ(it.value()->pos(), view->positionOf(it.key()));
        EXPECT_TRUE(it.value()->isVisible());
        EXPECT_EQ(it.value()->zValue(), 1000000 - view->positionMap().value(it.key()));
    }

    // Scrolling by less than a viewport: only the items that enter the near range are made, the
    // others are the same items; what leaves it goes at the next first pass.
    const QMap<HID, ThumbItem *> before = view->items();
    const QRectF nearBefore = view->nearRect();
    const int passes = view->exposurePlacements();
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->value() + int(view->rectOfIndex(0).height()) * 2);
    waitFor([&] { return view->exposurePlacements() > passes && !view->placementTimer().isActive(); }, 5000);
    const std::set<int> nearNow = shownPositionsIn(*view, view->nearRect());
    EXPECT_EQ(positionsOfItems(*view), nearNow);
    const std::set<int> nearThen = shownPositionsIn(*view, nearBefore);
    for (auto it = view->items().cbegin(); it != view->items().cend(); ++it) {
        const int position = view->positionMap().value(it.key());
        if (nearThen.count(position)) {
            EXPECT_EQ(before.value(it.key()), it.value()) << "position " << position << " was made again";
        } else {
            EXPECT_FALSE(before.contains(it.key()));
        }
    }
}

TEST_F(ThumbViewTest, SizesFollowTheModeAndFreeResizeLiftsTheMaximum)
{
    // Not shown, so that no resize picks another mode meanwhile (the splitter's part is tested
    // with the resize handling).
    auto holder = std::make_unique<ThumbView>(nullptr, nullptr);
    ThumbView *view = holder.get();
    const QSizeF cell = view->rectOfIndex(0).adjusted(-3, -3, 3, 3).size();
    const int scrollWidth = view->verticalScrollBar()->sizeHint().width();
    const int scrollHeight = view->horizontalScrollBar()->sizeHint().height();

    view->setMode(ThumbView::Grid);
    // A grid scrolls, so it needs a row only up to its least height.
    EXPECT_EQ(view->minimumSize(), QSize(cell.toSize().width() + scrollWidth,
                                         std::min(cell.toSize().height(), ThumbView::kLeastGridHeight)));
    EXPECT_EQ(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(view->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(view->sizePolicy().verticalStretch(), 100);

    view->setMode(ThumbView::HorizontalStrip);
    EXPECT_EQ(view->minimumSize(), QSize(cell.toSize().width(), cell.toSize().height() + scrollHeight));
    EXPECT_EQ(view->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(view->sizePolicy().verticalStretch(), 0);
    // The maximum is the minimum height the view had when the call began.
    view->setupSizes();
    EXPECT_EQ(view->maximumHeight(), view->minimumHeight());
    view->enableFreeResize();
    view->setupSizes();
    EXPECT_EQ(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    view->disableFreeResize();
    // The maximum stays lifted until the next set-up.
    EXPECT_EQ(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    view->setupSizes();
    EXPECT_EQ(view->maximumHeight(), view->minimumHeight());

    view->setMode(ThumbView::VerticalStrip);
    EXPECT_EQ(view->minimumSize(), QSize(cell.toSize().width() + scrollWidth, cell.toSize().height()));
    EXPECT_EQ(view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    view->setupSizes();
    EXPECT_EQ(view->maximumWidth(), view->minimumWidth());
}

// A file watcher that knows nothing and takes nothing.
struct NoWatcher : ThumbPathAsset::Watcher {
    QMap<HID, QString> knownHids() override { return {}; }
    void importItems(const QMap<quint64, FileWatcher::FolderFiles> &) override {}
    void addItems(const QMap<QString, FileWatcher::PathData> &) override {}
    void removeItem(const HID &) override {}
};

// The marks as the program ships them, for views drawn from here on.
void useShippedMarks()
{
    SvgRenderCache::forgetFiles();
    SvgRenderCache::setImagesFolder(QStringLiteral(LUMORA_BROWSER_TEST_DIR "/../../../supportfiles/images"));
}

// Gives the shown view its zoom bar, which takes its place along the viewport at the next resize.
void addZoomBar(ThumbView &view)
{
    view.setThumbZoomBar(new ThumbZoomBar);
    view.resize(view.width() + 1, view.height());
}

// The grid of a small browser window (800 x 500 logical pixels, also a 1600 x 1000 screen at
// scale 2) is about 140 pixels high, lower than a cell of the smallest zoom. Keeping whole rows,
// its first row shows whole above the zoom bar: each cell, its name and its picture, landscape
// and portrait, drawn whole (the picture's red keeps the image's aspect in a grab, which a cut
// one would not); the keys move through the rows with the hot cell whole each time, and the
// widest zoom keeps the row whole. Without the rule the pictures sit below the view's foot, and a
// tall grid keeps the cells' own height.
TEST_F(ThumbViewTest, AShortGridKeepingWholeRowsShowsItsFirstRowWhole)
{
    ViewCatalog catalog({16, 0, 0});
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(460, 140));
    addZoomBar(*view);
    waitFor([&] { return !view->placementTimer().isActive(); }, 5000);
    QCoreApplication::processEvents();
    const int natural = view->controller().naturalHeight();
    ASSERT_GT(natural, view->viewport()->height()) << "the cells of the smallest zoom fit: nothing to show";
    // What shows of the viewport: the zoom bar lies over its foot.
    const QRectF seen(0, 0, view->viewport()->width(), view->viewport()->height() - ThumbView::kZoomBarExtent);
    ASSERT_EQ(view->thumbZoomBar()->geometry().top(), int(seen.bottom()));
    const auto inView = [&](const ThumbItem *item, const QRectF &rect) {
        return view->viewportTransform().mapRect(item->mapToScene(rect).boundingRect());
    };
    // The first row's items, landscape and portrait in turn, red all over.
    const auto firstRow = [&] {
        QList<ThumbItem *> row;
        for (int p = 0; p < int(view->columns()) && p < view->positionCount(); ++p)
            if (ThumbItem *item = view->items().value(view->hidAt(p)))
                row << item;
        return row;
    };
    const auto paint = [&](const QList<ThumbItem *> &row) {
        for (int i = 0; i < row.size(); ++i) {
            QImage picture(i % 2 == 0 ? QSize(300, 200) : QSize(200, 300), QImage::Format_RGB32);
            picture.fill(Qt::red);
            {
                // A bulk loader's worker reads an item's settings under the view's lock.
                std::lock_guard<std::mutex> guard(view->lock());
                row[i]->setSettings(QStringLiteral("autorotate"), 0);
            }
            row[i]->setImage(picture);
        }
    };
    QList<ThumbItem *> row = firstRow();
    ASSERT_GE(row.size(), 2);
    paint(row);
    EXPECT_FALSE(seen.contains(inView(row[0], row[0]->pictureRect()))) << "the fault this mends does not show";

    view->setKeepsWholeRows(true);
    waitFor([&] { return !view->placementTimer().isActive(); }, 5000);
    QCoreApplication::processEvents();
    row = firstRow();
    ASSERT_GE(row.size(), 2);
    paint(row);
    QCoreApplication::processEvents();
    const QImage grab = view->viewport()->grab().toImage();
    const qreal ratio = grab.devicePixelRatio();
    for (int i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        const ThumbItem *item = row[i];
        const QRectF cell = inView(item, item->boundingRect());
        const QRectF picture = inView(item, item->pictureRect());
        EXPECT_TRUE(seen.contains(cell)) << "cell " << cell.y() << "+" << cell.height() << " in " << seen.height();
        EXPECT_TRUE(seen.contains(inView(item, view->controller().getRect(ThumbController::Name))));
        ASSERT_FALSE(picture.isEmpty());
        EXPECT_TRUE(seen.contains(picture));
        // The picture keeps a size to be seen: the image area gave way down to its least.
        EXPECT_GE(std::max(picture.width(), picture.height()), ThumbController::kLeastImageHeight - 4);
        // The red as drawn, in device pixels, within the cell's columns.
        QRect red;
        for (int y = 0; y < grab.height(); ++y)
            for (int x = int(cell.left() * ratio); x < int(cell.right() * ratio) && x < grab.width(); ++x) {
                const QColor c = grab.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 40 && c.blue() < 40)
                    red |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(red.isEmpty());
        EXPECT_LT(red.bottom(), int(seen.bottom() * ratio)) << "drawn under the zoom bar";
        const double aspect = double(red.width()) / red.height();
        const double expected = i % 2 == 0 ? 1.5 : 1.0 / 1.5;
        // The outline takes a few device pixels off each side of the drawn picture.
        EXPECT_NEAR(aspect, expected, expected * 8.0 / (std::min(red.width(), red.height())))
                << red.width() << " x " << red.height();
    }
    lumoratest::saveScreenshotAtRatio(view.get(), QStringLiteral("ThumbViewShortGrid"));

    // The keys walk down the rows and back, each hot cell whole above the bar.
    view->setFocus();
    view->activateThumb(view->hidAt(0), Qt::NoModifier);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Up}) {
        QTest::keyClick(view.get(), key);
        QCoreApplication::processEvents();
        const HID hot = view->selected()->hotness().hid();
        const QRectF cell = view->viewportTransform().mapRect(view->rectOf(hot));
        EXPECT_TRUE(seen.contains(cell)) << "after key " << key << ": cell " << cell.y() << "+" << cell.height();
    }
    const int hot = view->positionMap().value(view->selected()->hotness().hid(), -1);
    EXPECT_EQ(hot, 1) << "Down, Down, Up, Right, Up from the first cell ends on the second";

    // The widest zoom widens the cells only until a 3:2 picture fills their image area: the row
    // stays whole, and the grid asks for no more width than such a cell.
    view->zoomChanged(ThumbZoomBar::kMaximumSize - 1);
    QCoreApplication::processEvents();
    const QRectF widest = view->viewportTransform().mapRect(view->rectOfIndex(0));
    EXPECT_TRUE(seen.contains(widest)) << widest.width() << " x " << widest.height();
    EXPECT_LT(widest.width(), 2 * widest.height());
    EXPECT_LE(view->minimumWidth(), widest.width() + 6 + view->verticalScrollBar()->sizeHint().width());
    view->zoomChanged(ThumbZoomBar::kMinimumSize);

    // A grid tall enough for its cells keeps their own height; so does one that no longer keeps
    // whole rows.
    view->resize(460, natural + 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->rectOfIndex(0).height(), natural);
    view->resize(460, 140);
    QCoreApplication::processEvents();
    EXPECT_LT(view->rectOfIndex(0).height(), natural);
    view->setKeepsWholeRows(false);
    EXPECT_EQ(view->rectOfIndex(0).height(), natural);
}

// The side-file scanner and a worker standing in for the bulk loaders walk the items under the
// view's lock while the GUI thread scrolls, lays out again and switches containers.
TEST_F(ThumbViewTest, WorkersWalkTheItemsUnderTheLockWhileTheViewChanges)
{
    ViewCatalog catalog({120, 3, 2});
    ASSERT_NE(catalog.index(), 0u);
    // For the process: a scanner's run may still be handing over or taking back just after the
    // view went and the file watcher was put back.
    static NoWatcher watcher;
    ThumbPathAsset::setWatcherForTesting(&watcher);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(700, 500));
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::thread worker([&] {
        while (!stop.load()) {
            std::lock_guard<std::mutex> guard(view->lock());
            for (ThumbItem *item : view->items()) {
                if (item->hid().isNull())
                    ADD_FAILURE() << "an item without a HID";
                (void)item->version();
            }
            walks.fetch_add(1);
        }
    });
    for (int round = 0; round < 6; ++round) {
        view->updateWatcher();
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(round % 2 ? 0 : bar->maximum() / 2);
        QCoreApplication::processEvents();
        view->assignPositions();
        view->setContainer(catalog.container(round % 2 ? ViewCatalog::kShownFolder : ViewCatalog::kSubFolder));
        waitFor([&] { return view->positionCount() > 0; }, 5000);
        view->resize(round % 2 ? 700 : 450, 500);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    }
    stop.store(true);
    worker.join();
    EXPECT_GT(walks.load(), 0);
    view.reset();
    ThumbPathAsset::setWatcherForTesting(nullptr);
}

// A scroll repaints only the strip that came into the viewport (the rest is moved), while a zoom
// repaints all of it.
TEST_F(ThumbViewTest, AScrollPaintsTheStripThatCameInAndAZoomTheWholeViewport)
{
    ViewCatalog catalog({160, 0, 0});
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(700, 500));
    waitFor([&] { return !view->placementTimer().isActive() && view->dataAsset()->valid(); }, 5000);
    QCoreApplication::processEvents();
    struct PaintedArea : QObject {
        qint64 area = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                    area += qint64(rect.width()) * rect.height();
            return false;
        }
    } painted;
    view->viewport()->installEventFilter(&painted);
    const qint64 whole = qint64(view->viewport()->width()) * view->viewport()->height();
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    // Only scrolls that make no items are weighed: a placement restarts the loaders, whose data
    // repaints the items it reaches whenever it comes. What a scroll paints is added up until
    // nothing more comes, so a whole update it asks for later counts too.
    const auto drain = [&] {
        for (int round = 0; round < 50; ++round) {
            const qint64 before = painted.area;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(30);
            if (painted.area == before)
                return;
        }
    };
    int weighed = 0;
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        waitFor([&] { return !view->placementTimer().isActive() && view->dataAsset()->valid() && view->thumbAsset()->valid(); },
                5000);
        drain();
        const int passes = view->exposurePlacements();
        painted.area = 0;
        bar->setValue(bar->value() + 20);
        drain();
        if (view->exposurePlacements() != passes)
            continue;
        ++weighed;
        EXPECT_GT(painted.area, 0);
        EXPECT_LT(painted.area, whole / 2) << "a scroll of 20 pixels repainted " << painted.area << " of " << whole;
    }
    EXPECT_GT(weighed, 0);
    drain();
    painted.area = 0;
    view->scale(1.5, 1.5);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GE(painted.area, whole);
    view->viewport()->removeEventFilter(&painted);
}

// What the window shows after scrolls that repainted only their strips, the zoom bar lying over
// the viewport, is what it shows after a repaint of everything (read from the window's backing
// store, not painted afresh).
TEST_F(ThumbViewTest, AScrolledViewShowsWhatAFullRepaintShows)
{
    ViewCatalog catalog({160, 3, 2});
    ASSERT_NE(catalog.index(), 0u);
    useShippedMarks();
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(700, 500));
    addZoomBar(*view);
    const auto settled = [&] {
        return !view->placementTimer().isActive() && view->dataAsset()->valid() && view->thumbAsset()->valid()
            && view->thumbAsset()->pendingHids().isEmpty();
    };
    waitFor(settled, 10000);
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 400);
    for (int step = 0; step < 8; ++step) {
        bar->setValue(bar->value() + 37);
        QCoreApplication::processEvents();
    }
    waitFor(settled, 10000);
    QCoreApplication::processEvents();
    QScreen *screen = view->screen();
    ASSERT_NE(screen, nullptr);
    const QImage scrolled = screen->grabWindow(view->winId()).toImage();
    view->viewport()->update();
    QCoreApplication::processEvents();
    const QImage whole = screen->grabWindow(view->winId()).toImage();
    ASSERT_FALSE(scrolled.isNull());
    EXPECT_EQ(scrolled.size(), whole.size());
    EXPECT_TRUE(scrolled == whole) << "the scrolled window differs from its full repaint";
    EXPECT_FALSE(lumoratest::saveScreenshot(view.get(), QStringLiteral("ThumbViewScrolled")).isEmpty());
    SvgRenderCache::forgetFiles();
}

// Items are made without their versions and the data loader brings them. The side-file scanner
// reads only items that have one, so a scan while the loader is still at work reports nothing;
// and a hand-over of versions schedules a scan, so an item whose version came after the last one
// is still watched without any further scroll.
TEST_F(ThumbViewTest, TheSideFileScannerTakesItemsOnceTheLoaderBroughtTheirVersions)
{
    ViewCatalog catalog({120, 0, 0});
    ASSERT_NE(catalog.index(), 0u);
    // For the process: a scanner's run may still be handing over or taking back just after the
    // view went and the file watcher was put back.
    static NoWatcher watcher;
    ThumbPathAsset::setWatcherForTesting(&watcher);
    lumoratest::MessageCapture log;
    {
        std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(700, 500));
        ASSERT_FALSE(view->items().isEmpty());
        // A scan at once, whatever the loader has brought so far, and another once it is done.
        view->updateWatcher();
        const auto withVersions = [&] {
            QSet<HID> hids;
            for (auto it = view->items().cbegin(); it != view->items().cend(); ++it)
                if (!it.value()->version().isNull())
                    hids.insert(it.key());
            return hids;
        };
        const auto shownHids = [&] {
            const QMap<HID, AssetPtr<VersionAsset>> shown = view->shownVersions();
            for (const AssetPtr<VersionAsset> &version : shown)
                EXPECT_FALSE(version.isNull());
            return QSet<HID>(shown.keyBegin(), shown.keyEnd());
        };
        EXPECT_EQ(shownHids(), withVersions());
        waitFor([&] { return view->dataAsset()->valid() && !view->watcherTimer().isActive() && view->pathAsset()->valid(); },
                5000);
        EXPECT_EQ(shownHids(), withVersions());

        // A hand-over of versions when no scan is due schedules one.
        ASSERT_FALSE(view->watcherTimer().isActive());
        ThumbItemData data;
        data.versions.insert(view->items().firstKey(), BaseAssetPtr());
        view->takeData(data);
        waitFor([&] { return view->watcherTimer().isActive(); }, 2000);
        EXPECT_TRUE(view->watcherTimer().isActive());
        waitFor([&] { return !view->watcherTimer().isActive() && view->pathAsset()->valid(); }, 5000);
    }
    ThumbPathAsset::setWatcherForTesting(nullptr);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Version is NULL")).isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST_F(ThumbViewTest, ScreenshotOfAGridWithStacksAndTheZoomBar)
{
    ViewCatalog catalog({14, 3, 2});
    ASSERT_NE(catalog.index(), 0u);
    useShippedMarks();
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(760, 560));
    addZoomBar(*view);
    waitFor([&] { return !view->placementTimer().isActive(); }, 5000);
    QCoreApplication::processEvents();
    const QString file = lumoratest::saveScreenshot(view.get(), QStringLiteral("ThumbViewGrid"));
    EXPECT_FALSE(file.isEmpty());
    SvgRenderCache::forgetFiles();
}

} // namespace

#include "test_ThumbView.moc"

// A stack taken apart the way a new version's undo takes its stack apart (both members leave the
// stack, the stack's own row leaves the folder, the old member comes back to the folder under its
// hid): the view draws no stack outline nor count around the member left.
TEST_F(ThumbViewTest, AStackTakenApartLeavesNoOutlineBehindItsLastMember)
{
    for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "placed at once");
    ViewCatalog catalog({6, 2, 0});
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view =
        shownView(catalog, ThumbView::Grid, QSize(700, 500), ViewCatalog::kShownFolder, animated);
    waitFor([&] { return view->stackItems().size() == 1 && view->items().contains(catalog.hid(1)); }, 5000);
    ASSERT_EQ(view->stackItems().size(), 1);
    const HID kept = catalog.hid(0);
    const HID made = catalog.hid(1);

    // The containers as the commands know them: ids of the catalogue's ID table.
    lumoratest::cli(catalog.file("base"), QStringLiteral("INSERT OR REPLACE INTO ID (id, type, remove, refcount) VALUES (5, 4, 0, 1), "
                                                         "(10, 4, 0, 1), (20, 4, 0, 1), (1, 7, 0, 1), (2, 7, 0, 1);"
                                                         "INSERT OR REPLACE INTO Paths (id, nodeName, parentID, remove) VALUES "
                                                         "(1, '/', 0, 0), (2, 'shown', 1, 0);"));
    AutoUser user;
    AssetPtr<ContainerAsset> stack(AssetManager::instance().getAsset(catalog.folder(ViewCatalog::kOpenStack), ""));
    AssetPtr<ContainerAsset> folder(AssetManager::instance().getAsset(catalog.folder(), ""));
    ASSERT_FALSE(stack.isNull() || folder.isNull());
    ASSERT_EQ(stack->waitBlock(user), 0);
    ASSERT_EQ(folder->waitBlock(user), 0);
    ContainerChildItem member;
    member.setHid(kept);
    ContainerChildItem newer;
    newer.setHid(made);
    ContainerChildItem stackRow;
    stackRow.setHid(HID(catalog.index(), 2));
    ASSERT_TRUE(stack->getChildByHid(member));
    ASSERT_TRUE(stack->getChildByHid(newer));
    ASSERT_TRUE(folder->getChildByHid(stackRow));
    lumoratest::cli(catalog.file("base"), QStringLiteral("UPDATE Container SET remove = 1 WHERE hid IN (%1, 2);"
                                                         "UPDATE Container SET id = 10 WHERE hid = %2;"
                                                         "UPDATE ContainerInfo SET remove = 1 WHERE id = 20;")
                                              .arg(made.id())
                                              .arg(kept.id()));
    QSignalSpy changed(view->scene(), &QGraphicsScene::changed);
    stack->removeChildrenRefs({member, newer}, true, true);
    folder->removeChildrenRefs({stackRow}, true, true);
    member.setParentID(catalog.folder());
    folder->addChildrenRefs({member}, true);

    waitFor([&] { return !view->items().contains(made) && view->items().contains(kept); }, 10000);
    waitFor([&] { return view->stackItems().isEmpty(); }, 10000);
    ASSERT_TRUE(view->items().contains(kept));
    EXPECT_TRUE(view->stackItems().isEmpty());
    EXPECT_EQ(view->items().value(kept)->stackItem(), nullptr);
    EXPECT_EQ(view->items().value(kept)->stackCount(), 0u);
    EXPECT_EQ(view->entryOf(kept).parentId(), catalog.folder());
    // The member left is drawn again whole, so its count and stack mark do not stay on screen.
    // The scene gathers an item's repaint and tells it in queued calls of its own, which a wait
    // above may have returned before (its pass of the loop ran out of time under load); they are
    // handed over here, and nothing else is run that could repaint the member for another reason.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(view->scene(), QEvent::MetaCall);
    const QRectF drawn = view->items().value(kept)->sceneBoundingRect();
    bool repainted = false;
    for (const QList<QVariant> &signal : std::as_const(changed)) {
        for (const QRectF &region : signal.at(0).value<QList<QRectF>>())
            repainted = repainted || region.contains(drawn);
    }
    EXPECT_TRUE(repainted) << "the member's old stack count stays drawn";
    }
}

// A version moved from the shown folder into another one, told in the order a move tells it (its
// arrival there first, then its leaving): the folder's view drops it; its return brings it back.
TEST_F(ThumbViewTest, AVersionMovedToAnotherFolderLeavesTheView)
{
    ViewCatalog catalog({7, 0, 0});
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(700, 500));
    const HID moved = catalog.hid(6);
    ASSERT_TRUE(waitFor([&] { return view->items().contains(moved); }, 5000));
    lumoratest::cli(catalog.file("base"), QStringLiteral("INSERT OR REPLACE INTO ID (id, type, remove, refcount) VALUES "
                                                         "(5, 4, 0, 1), (10, 4, 0, 1), (12, 4, 0, 1), (1, 7, 0, 1), "
                                                         "(2, 7, 0, 1), (3, 7, 0, 1);"
                                                         "INSERT OR REPLACE INTO Paths (id, nodeName, parentID, remove) "
                                                         "VALUES (1, '/', 0, 0), (2, 'shown', 1, 0), (3, 'sub', 2, 0);"));
    AutoUser user;
    AssetPtr<ContainerAsset> folder(AssetManager::instance().getAsset(catalog.folder(), ""));
    AssetPtr<ContainerAsset> other(AssetManager::instance().getAsset(catalog.folder(ViewCatalog::kSubFolder), ""));
    ASSERT_FALSE(folder.isNull() || other.isNull());
    ASSERT_EQ(folder->waitBlock(user), 0);
    ASSERT_EQ(other->waitBlock(user), 0);
    ContainerChildItem row;
    row.setHid(moved);
    ASSERT_TRUE(folder->getChildByHid(row));

    auto move = [&](const AssetPtr<ContainerAsset> &from, const AssetPtr<ContainerAsset> &to) {
        lumoratest::cli(catalog.file("base"),
                        QStringLiteral("UPDATE Container SET id = %1 WHERE hid = %2;").arg(to->ID().id()).arg(moved.id()));
        ContainerChildItem arriving = row;
        arriving.setParentID(to->ID());
        to->addChildrenRefs({arriving}, true);
        from->removeChildrenRefs({row}, false, true);
        row = arriving;
    };
    move(folder, other);
    EXPECT_TRUE(waitFor([&] { return !view->items().contains(moved); }, 10000)) << "the moved version stays shown";
    move(other, folder);
    EXPECT_TRUE(waitFor([&] { return view->items().contains(moved); }, 10000)) << "the returned version is not shown";
}
