#include "ThumbViewTestSupport.h"

#include "Commander.h"
#include "FilterEntry.h"
#include "FilterSpec.h"
#include "InsertionItem.h"
#include "MCommand.h"
#include "MSqlQuery.h"
#include "MessageCapture.h"
#include "RefinementStrings.h"
#include "SelectionMime.h"
#include "ThumbViewReach.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>

using namespace thumbviewtest;

namespace {

// One order command a drop asked for.
struct OrderCall {
    DbID target;
    QList<HID> order;
    int index = 0;
    int sortField = 0;
    QList<HID> dragged;
    bool switchSort = false;
};

// Records the order commands of drops (or throws the code) and puts the hook back afterwards.
class OrderRecorder
{
public:
    OrderRecorder() : m_saved(ThumbViewReach::installed())
    {
        ThumbViewReach::installed().thumbOrder = [this](const DbID &target, const QList<HID> &order, int index,
                                                        int sortField, const SelectionList &dragged, bool switchSort) {
            OrderCall call{target, order, index, sortField, {}, switchSort};
            for (const SelectionRecord &record : dragged.selected())
                call.dragged.append(record.hid());
            calls.append(call);
            if (throwCode)
                throw throwCode;
            return new MCommand;
        };
    }
    ~OrderRecorder() { ThumbViewReach::installed() = m_saved; }
    OrderRecorder(const OrderRecorder &) = delete;
    OrderRecorder &operator=(const OrderRecorder &) = delete;

    QList<OrderCall> calls;
    int throwCode = 0;

private:
    ThumbViewReach m_saved;
};

class ThumbViewDragDropTest : public ThumbViewTest
{
protected:
    void SetUp() override
    {
        ThumbViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::the()->clear();
    }
    void TearDown() override
    {
        m_view.reset();
        m_catalog.reset();
        Commander::the()->clear();
        ThumbViewTest::TearDown();
    }

    void showCatalog(const ViewCatalogRows &rows, int mode, QSize size)
    {
        m_view.reset();
        m_catalog = std::make_unique<ViewCatalog>(rows);
        ASSERT_NE(m_catalog->index(), 0u);
        m_view = shownView(*m_catalog, mode, size);
        ASSERT_GT(m_view->positionCount(), 10);
    }

    // A drag of the versions' thumbnails, as the thumbnail items start one.
    std::unique_ptr<SelectionMime> dragOf(const QList<int> &versions) const
    {
        SelectionList list;
        list.beginChange();
        for (int version : versions) {
            SelectionRecord record(m_catalog->hid(version), DbID(), DbID(m_catalog->index(), quint64(100 + version)));
            record.setFlag(SelectionRecord::Visible, true);
            list.addItem(record);
        }
        list.endChange();
        return std::make_unique<SelectionMime>(list);
    }
    bool enter(const QMimeData *data)
    {
        QDragEnterEvent event(QPoint(10, 10), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &event);
        return event.isAccepted();
    }
    void move(const QPoint &at, const QMimeData *data)
    {
        QDragMoveEvent event(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &event);
    }
    bool drop(const QPoint &at, const QMimeData *data)
    {
        QDropEvent event(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &event);
        return event.isAccepted();
    }
    // The viewport point over the scene point.
    QPoint over(const QPointF &scene) const { return m_view->mapFromScene(scene); }

    // The layout as the model reads it, with the scene points of the viewport points.
    QJsonObject modelInput(const QList<QPoint> &points, const QList<QPair<int, int>> &drops = {}) const
    {
        const QRectF cell = m_view->rectOfIndex(0);
        QJsonArray cells, hids, jsonPoints, jsonDrops;
        for (int i = 0; i < m_view->positionCount(); ++i) {
            const int entry = m_view->positionList().at(i);
            if (entry < 0) {
                cells.append(-1);
            } else {
                const DbID parent = (*m_view->filter())[entry].parentId();
                cells.append(m_view->filter()->isAStack(parent) ? qint64(parent.id()) : 0);
            }
            hids.append(qint64(m_view->hidList().at(i).id()));
        }
        for (const QPoint &point : points) {
            const QPointF scene = m_view->mapToScene(point);
            jsonPoints.append(QJsonArray{scene.x(), scene.y()});
        }
        for (const auto &[shift, position] : drops)
            jsonDrops.append(QJsonArray{shift, position});
        QJsonObject stackOf, first, rows;
        for (const auto &[hid, stack] : m_view->stackOfHid().asKeyValueRange())
            stackOf.insert(QString::number(hid.id()), qint64(stack.id()));
        for (const auto &[stack, hid] : m_view->stackFirstHid().asKeyValueRange()) {
            first.insert(QString::number(stack.id()), qint64(hid.id()));
            MSqlQuery query(stack.database(), false);
            if (query.exec(QStringLiteral("SELECT hid FROM Container WHERE childID = %1").arg(stack.id())) && query.next())
                rows.insert(QString::number(stack.id()), query.value(0).toLongLong());
        }
        const quint32 columns = m_view->columns();
        return QJsonObject{{"w", cell.width()},
                           {"h", cell.height()},
                           {"s", 3.0},
                           {"columns", columns == ThumbCells::kStripColumns ? -1 : qint64(columns)},
                           {"cells", cells},
                           {"points", jsonPoints},
                           {"hids", hids},
                           {"stackOf", stackOf},
                           {"first", first},
                           {"stackRows", rows},
                           {"container", qint64(m_catalog->folder().id())},
                           {"drops", jsonDrops}};
    }

    // Viewport points over the first rows: a sweep, and each cell boundary's neighbourhood at
    // the height of the cells' centres (grid) or at their left quarter (list), past the end too.
    QList<QPoint> probePoints(int rows) const
    {
        const QRectF cell = m_view->rectOfIndex(0);
        const double pitchX = cell.width() + 6, pitchY = cell.height() + 6;
        const bool list = m_view->columns() == 1;
        const int columns = list ? 1 : int(std::min<quint32>(m_view->columns(), 12));
        QList<QPointF> scene;
        for (double y = 0; y < rows * pitchY; y += 23)
            for (double x = 0; x < (columns + 1) * pitchX; x += 13)
                scene.append(QPointF(x, y));
        for (int r = 0; r <= rows; ++r) {
            for (int c = 0; c <= columns; ++c) {
                for (int d : {-12, -4, -3, -2, -1, 0, 1, 2, 3, 4, 12}) {
                    if (list)
                        scene.append(QPointF(cell.width() / 4, r * pitchY + d));
                    else
                        scene.append(QPointF(c * pitchX + d, r * pitchY + pitchY / 2));
                }
            }
        }
        QList<QPoint> points;
        for (const QPointF &p : scene) {
            if (p.x() >= 0 && p.y() >= 0)
                points.append(over(p));
        }
        return points;
    }

    std::unique_ptr<ViewCatalog> m_catalog;
    std::unique_ptr<ThumbView> m_view;
};

// The marker follows the model of its steps in a grid of 4, a vertical list and the strip, over a
// stack long enough for rows of its own and over a short stack followed by empty cells.
TEST_F(ThumbViewDragDropTest, TheMarkerFollowsTheModel)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    struct Layout {
        const char *name;
        ViewCatalogRows rows;
        int mode;
        QSize size;
        int probedRows;
    };
    const Layout layouts[] = {
        {"grid of 4, a long open stack", {40, 6, 2}, ThumbView::Grid, QSize(4 * 110 + 30, 700), 6},
        {"grid of 4, a short open stack", {40, 3, 2}, ThumbView::Grid, QSize(4 * 110 + 30, 700), 5},
        {"vertical list", {40, 6, 2}, ThumbView::VerticalStrip, QSize(140, 700), 48},
        {"horizontal strip", {20, 4, 2}, ThumbView::HorizontalStrip, QSize(900, 260), 1},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        showCatalog(layout.rows, layout.mode, layout.size);
        if (layout.mode == ThumbView::Grid) {
            ASSERT_EQ(m_view->columns(), 4u);
        }
        const auto mime = dragOf({12});
        ASSERT_TRUE(enter(mime.get()));
        const QList<QPoint> points = probePoints(layout.probedRows);
        const QJsonArray expected = thumbitemtest::runModel("thumb_drop_model.py", QJsonArray{modelInput(points)});
        ASSERT_EQ(expected.size(), 1);
        const QJsonArray markers = expected[0].toObject()["markers"].toArray();
        ASSERT_EQ(markers.size(), points.size());
        int leaning = 0;
        for (int i = 0; i < points.size(); ++i) {
            move(points[i], mime.get());
            const InsertionItem *marker = m_view->insertionItem();
            ASSERT_NE(marker, nullptr);
            const QJsonArray want = markers[i].toArray();
            const QPointF scene = m_view->mapToScene(points[i]);
            SCOPED_TRACE(QStringLiteral("at %1, %2").arg(scene.x()).arg(scene.y()).toStdString());
            EXPECT_EQ(marker->pos(), QPointF(want[0].toDouble(), want[1].toDouble()));
            EXPECT_EQ(marker->horizontal(), want[2].toBool());
            EXPECT_EQ(int(marker->shift()), want[3].toInt());
            EXPECT_EQ(m_view->insertionIndex(), want[4].toInt());
            EXPECT_EQ(marker->zValue(), 1000000);
            leaning += marker->shift() != InsertionItem::NoShift;
            if (HasFailure())
                return;
        }
        // Not a model that always says "centred".
        EXPECT_GT(leaning, 0);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(m_view->viewport(), &leave);
        EXPECT_EQ(m_view->insertionItem(), nullptr);
    }
}

// Named cases of the grid, beside the model: the two halves of a boundary give one line; between
// folder children it is centred; it leans into an open stack, but not within s of the boundary;
// past the end it lands behind the last thumbnail.
TEST_F(ThumbViewDragDropTest, TheMarkerAtTheEdgesOfAStack)
{
    showCatalog({40, 3, 2}, ThumbView::Grid, QSize(4 * 110 + 30, 700));
    const auto mime = dragOf({12});
    ASSERT_TRUE(enter(mime.get()));
    const QRectF cell = m_view->rectOfIndex(0);
    const double pitchX = cell.width() + 6;
    const DbID open = m_catalog->folder(ViewCatalog::kOpenStack);
    // The last member of the open stack and the position after it.
    int last = -1;
    for (int i = 0; i < m_view->positionCount(); ++i) {
        const int entry = m_view->positionList().at(i);
        if (entry >= 0 && (*m_view->filter())[entry].parentId() == open)
            last = i;
    }
    ASSERT_GE(last, 0);
    ASSERT_LT(last + 1, m_view->positionCount());
    ASSERT_NE(m_view->positionList().at(last + 1), -1) << "the stack should be followed by a thumbnail";
    const QRectF lastRect = m_view->rectOfIndex(last);
    const double boundary = lastRect.right() + 3;
    const double midY = lastRect.center().y();

    const auto markerAt = [&](double x) {
        move(over(QPointF(x, midY)), mime.get());
        return std::pair{m_view->insertionItem()->pos(), m_view->insertionItem()->shift()};
    };
    const auto rightHalf = markerAt(boundary - cell.width() / 4);
    const auto leftHalf = markerAt(boundary + cell.width() / 4);
    const auto inGap = markerAt(boundary - 1);
    ASSERT_NE(last % 4, 3) << "the fixture's stack should end inside a row";
    {
        EXPECT_EQ(rightHalf.first, leftHalf.first);
        EXPECT_EQ(rightHalf.second, InsertionItem::ShiftBefore);
        EXPECT_EQ(leftHalf.second, InsertionItem::NoShift);
        EXPECT_EQ(inGap.second, InsertionItem::NoShift);
        EXPECT_EQ(m_view->insertionIndex(), last + 1);
    }
    // Two folder children side by side: centred on either half.
    const int folderChild = m_view->positionCount() - 3;
    const QRectF child = m_view->rectOfIndex(folderChild);
    ASSERT_NE(folderChild % 4, 3);
    {
        move(over(QPointF(child.right() + 3 - cell.width() / 4, child.center().y())), mime.get());
        EXPECT_EQ(m_view->insertionItem()->shift(), InsertionItem::NoShift);
        move(over(QPointF(child.right() + 3 + cell.width() / 4, child.center().y())), mime.get());
        EXPECT_EQ(m_view->insertionItem()->shift(), InsertionItem::NoShift);
    }
    // Far past the end: behind the last thumbnail.
    const int n = m_view->positionCount();
    move(over(QPointF(3.5 * pitchX, m_view->rectOfIndex(n - 1).bottom() + 3 * cell.height())), mime.get());
    EXPECT_EQ(m_view->insertionIndex(), n);
    EXPECT_EQ(m_view->insertionItem()->pos().x(), std::trunc((n % 4) * pitchX));
}

// A stack that runs over rows: at the first boundary of a row that continues it the marker leans
// right, at the last boundary of a row it continues on the next one it leans left, and between
// two members it is centred.
TEST_F(ThumbViewDragDropTest, TheMarkerLeansIntoTheRowsOfAStack)
{
    showCatalog({40, 9, 2}, ThumbView::Grid, QSize(4 * 110 + 30, 700));
    const auto mime = dragOf({12});
    ASSERT_TRUE(enter(mime.get()));
    const DbID open = m_catalog->folder(ViewCatalog::kOpenStack);
    const auto inStack = [&](int position) {
        const int entry = m_view->positionList().value(position, -1);
        return entry >= 0 && (*m_view->filter())[entry].parentId() == open;
    };
    // A row start whose cell and the cell before it are both members.
    int rowStart = -1;
    for (int p = 4; p < m_view->positionCount() && rowStart < 0; p += 4) {
        if (inStack(p) && inStack(p - 1) && inStack(p + 1))
            rowStart = p;
    }
    ASSERT_GE(rowStart, 0) << "the stack should run over a row's end";
    const QRectF first = m_view->rectOfIndex(rowStart);
    const QRectF before = m_view->rectOfIndex(rowStart - 1);
    // The left edge of the row, and the right edge of the row before.
    move(over(QPointF(first.left() + first.width() / 4, first.center().y())), mime.get());
    EXPECT_EQ(m_view->insertionItem()->shift(), InsertionItem::ShiftAfter);
    EXPECT_EQ(m_view->insertionIndex(), rowStart);
    move(over(QPointF(before.right() + 3 - before.width() / 4, before.center().y())), mime.get());
    EXPECT_EQ(m_view->insertionItem()->shift(), InsertionItem::ShiftBefore);
    EXPECT_EQ(m_view->insertionIndex(), rowStart);
    // Between the first two members of the row, on either half.
    move(over(QPointF(first.right() + 3 - first.width() / 4, first.center().y())), mime.get());
    EXPECT_EQ(m_view->insertionItem()->shift(), InsertionItem::NoShift);
    move(over(QPointF(first.right() + 3 + first.width() / 4, first.center().y())), mime.get());
    EXPECT_EQ(m_view->insertionItem()->shift(), InsertionItem::NoShift);
    EXPECT_EQ(m_view->dropPlan(InsertionItem::NoShift, rowStart + 1).target, open);
}

// Only a drag of the views' selection is taken, and only over one source seen unfiltered.
TEST_F(ThumbViewDragDropTest, OnlyASelectionOverOneUnfilteredSourceIsTaken)
{
    showCatalog({40, 3, 2}, ThumbView::Grid, QSize(4 * 110 + 30, 700));
    const auto mime = dragOf({12});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    QMimeData empty;
    EXPECT_TRUE(m_view->viewport()->acceptDrops());
    EXPECT_TRUE(enter(mime.get()));
    EXPECT_FALSE(enter(&files));
    EXPECT_FALSE(enter(&empty));

    FilterSpec picked;
    picked.set(FilterSpec::FlagPick);
    m_view->filter()->setFilterSpec(picked);
    EXPECT_FALSE(enter(mime.get()));
    m_view->filter()->setFilterSpec(FilterSpec());
    EXPECT_TRUE(enter(mime.get()));

    // A filter set while the drag is over the view: the drop is dropped, and the marker with it.
    {
        OrderRecorder recorder;
        move(QPoint(30, 30), mime.get());
        m_view->filter()->setFilterSpec(picked);
        EXPECT_FALSE(drop(QPoint(30, 30), mime.get()));
        EXPECT_EQ(m_view->insertionItem(), nullptr);
        EXPECT_TRUE(recorder.calls.isEmpty());
        m_view->filter()->setFilterSpec(FilterSpec());
    }

    // Two folders at once.
    AssetPtr<NContainerAsset> both(new NContainerAsset);
    both->initialize(RefinementStrings(), QList<DbID>{m_catalog->folder(), m_catalog->folder(ViewCatalog::kSubFolder)},
                     false);
    m_view->setContainer(both);
    ASSERT_TRUE(waitFor([&] { return m_view->filter() && m_view->filter()->totalCount() > 0; }));
    ASSERT_FALSE(m_view->filter()->isSingleSource());
    EXPECT_FALSE(enter(mime.get()));

    // A drop without a marker does nothing.
    OrderRecorder recorder;
    EXPECT_FALSE(drop(QPoint(20, 20), mime.get()));
    EXPECT_TRUE(recorder.calls.isEmpty());
}

// Where drops land, beside the model: into the shown container between folder children, into a
// stack, at the end and on an empty cell; then what the command gets.
TEST_F(ThumbViewDragDropTest, DropsLandWhereTheModelSays)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    for (const ViewCatalogRows &rows : {ViewCatalogRows{40, 3, 2}, ViewCatalogRows{40, 6, 2}}) {
        SCOPED_TRACE(rows.open);
        showCatalog(rows, ThumbView::Grid, QSize(4 * 110 + 30, 700));
        const int n = m_view->positionCount();
        QList<QPair<int, int>> drops;
        for (int position = 0; position <= n; ++position)
            for (int shift : {0, 1, 2})
                drops.append({shift, position});
        const QJsonArray expected = thumbitemtest::runModel("thumb_drop_model.py", QJsonArray{modelInput({}, drops)});
        ASSERT_EQ(expected.size(), 1);
        const QJsonArray plans = expected[0].toObject()["plans"].toArray();
        ASSERT_EQ(plans.size(), drops.size());
        bool intoStack = false, emptyCell = false;
        for (int i = 0; i < drops.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("shift %1 at %2").arg(drops[i].first).arg(drops[i].second).toStdString());
            const ThumbDropPlan plan = m_view->dropPlan(InsertionItem::Shift(drops[i].first), drops[i].second);
            const QJsonArray want = plans[i].toArray();
            QList<qint64> order, wantOrder;
            for (const HID &hid : plan.order)
                order.append(qint64(hid.id()));
            for (const QJsonValue &value : want[1].toArray())
                wantOrder.append(value.toInteger());
            EXPECT_EQ(qint64(plan.target.id()), want[0].toInteger());
            EXPECT_EQ(order, wantOrder);
            EXPECT_EQ(plan.insertionIndex, want[2].toInt());
            intoStack = intoStack || plan.target != m_catalog->folder();
            emptyCell = emptyCell || (drops[i].second < n && m_view->positionList().at(drops[i].second) < 0);
        }
        EXPECT_TRUE(intoStack);
        EXPECT_TRUE(emptyCell);
    }
}

// A drop pushes one "Thumbnail Order" step with the last move's place; the sort switches to the
// user order unless a version comes out of an open stack other than the target (or the sort is
// the user order already). A failing command is told for 2 s and leaves the undo stack as it was.
TEST_F(ThumbViewDragDropTest, ADropPushesTheOrderCommandOrTellsItFailed)
{
    showCatalog({40, 3, 2}, ThumbView::Grid, QSize(4 * 110 + 30, 700));
    OrderRecorder recorder;
    const QPoint firstBoundary = over(QPointF(m_view->rectOfIndex(0).right() + 3, m_view->rectOfIndex(0).center().y()));
    const DbID open = m_catalog->folder(ViewCatalog::kOpenStack);
    struct Case {
        const char *name;
        QList<int> versions;
        int sortField;
        bool switchSort;
    };
    // Versions 0 to 2 are members of the open stack, 3 and 4 of the closed one, 8 on lie in the
    // shown folder.
    const Case cases[] = {
        {"folder children, by name", {12, 14}, 0, true},
        {"out of the open stack, by name", {12, 1}, 0, false},
        {"out of the closed stack, by name", {3}, 0, true},
        {"out of the open stack, user order", {1}, 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_view->filter()->setSort1(c.sortField);
        ASSERT_TRUE(waitFor([&] { return m_view->filter()->sort1() == c.sortField && m_view->positionCount() > 10; }));
        const auto mime = dragOf(c.versions);
        ASSERT_TRUE(enter(mime.get()));
        move(firstBoundary, mime.get());
        const int index = m_view->insertionIndex();
        const InsertionItem::Shift shift = m_view->insertionItem()->shift();
        const ThumbDropPlan plan = m_view->dropPlan(shift, index);
        const int steps = Commander::the()->count();
        EXPECT_TRUE(drop(firstBoundary, mime.get()));
        EXPECT_EQ(m_view->insertionItem(), nullptr);
        ASSERT_FALSE(recorder.calls.isEmpty());
        const OrderCall &call = recorder.calls.last();
        EXPECT_EQ(call.target, plan.target);
        EXPECT_EQ(call.order, plan.order);
        EXPECT_EQ(call.index, plan.insertionIndex);
        EXPECT_EQ(call.sortField, c.sortField);
        EXPECT_EQ(call.dragged.size(), c.versions.size());
        EXPECT_EQ(call.switchSort, c.switchSort);
        EXPECT_EQ(Commander::the()->count(), steps + 1);
        EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Thumbnail Order"));
    }
    // Into the open stack itself: the flag stays, the stack being the target.
    {
        m_view->filter()->setSort1(0);
        ASSERT_TRUE(waitFor([&] { return m_view->filter()->sort1() == 0 && m_view->positionCount() > 10; }));
        const int member = m_view->positionMap().value(m_view->stackFirstHid().value(open), -1);
        ASSERT_GE(member, 0);
        const QRectF rect = m_view->rectOfIndex(member);
        const QPoint inside = over(QPointF(rect.right() + 3, rect.center().y()));
        const auto mime = dragOf({1});
        ASSERT_TRUE(enter(mime.get()));
        move(inside, mime.get());
        EXPECT_TRUE(drop(inside, mime.get()));
        ASSERT_FALSE(recorder.calls.isEmpty());
        EXPECT_EQ(recorder.calls.last().target, open);
        EXPECT_TRUE(recorder.calls.last().switchSort);
    }

    const int steps = Commander::the()->count();
    const auto fail = [&](const QList<int> &versions, const char *line) {
        const auto mime = dragOf(versions);
        ASSERT_TRUE(enter(mime.get()));
        move(firstBoundary, mime.get());
        lumoratest::MessageCapture log;
        EXPECT_FALSE(drop(firstBoundary, mime.get()));
        EXPECT_TRUE(log.contains(QStringLiteral("Unable to drag and drop thumbnails.")));
        if (line) {
            EXPECT_TRUE(log.contains(QLatin1String(line)));
        }
        EXPECT_EQ(m_view->insertionItem(), nullptr);
        EXPECT_EQ(Commander::the()->count(), steps);
    };
    recorder.throwCode = 7;
    fail({12}, "Thumbnail order command failed 7");
    recorder.throwCode = 0;
    // A dragged thumbnail whose row is gone.
    {
        SelectionList list;
        list.beginChange();
        SelectionRecord record(HID(m_catalog->index(), 99999), DbID(), DbID(m_catalog->index(), 99999));
        record.setFlag(SelectionRecord::Visible, true);
        list.addItem(record);
        list.endChange();
        SelectionMime gone(list);
        ASSERT_TRUE(enter(&gone));
        move(firstBoundary, &gone);
        lumoratest::MessageCapture log;
        const qsizetype calls = recorder.calls.size();
        EXPECT_FALSE(drop(firstBoundary, &gone));
        EXPECT_TRUE(log.contains(QStringLiteral("Couldn't get item for ThumbOrderCommand")));
        EXPECT_TRUE(log.contains(QStringLiteral("Unable to drag and drop thumbnails.")));
        EXPECT_EQ(recorder.calls.size(), calls);
        EXPECT_EQ(Commander::the()->count(), steps);
    }
}

// A stack whose own placement row is missing is left out of the container's order, with a line.
TEST_F(ThumbViewDragDropTest, AStackWithoutItsOwnRowIsLeftOut)
{
    showCatalog({40, 3, 2}, ThumbView::Grid, QSize(4 * 110 + 30, 700));
    const ThumbDropPlan before = m_view->dropPlan(InsertionItem::NoShift, m_view->positionCount());
    {
        MSqlQuery query(m_catalog->index(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("DELETE FROM Container WHERE childID = %1").arg(ViewCatalog::kOpenStack)));
    }
    lumoratest::MessageCapture log;
    const ThumbDropPlan after = m_view->dropPlan(InsertionItem::NoShift, m_view->positionCount());
    EXPECT_TRUE(log.contains(QStringLiteral("Bad query")));
    EXPECT_EQ(after.order.size(), before.order.size() - 1);
    EXPECT_FALSE(after.order.contains(HID(m_catalog->index(), 2)));
    EXPECT_TRUE(before.order.contains(HID(m_catalog->index(), 2)));
    EXPECT_EQ(after.insertionIndex, after.order.size());
}

} // namespace
