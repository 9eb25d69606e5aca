// The multi-image view over versions of a test catalog: which versions it shows, the grid, the
// layout animation, the remembered positions, the click that makes a version hot, the zoom
// controls, the cursors, the stored mode, the resize and the one tool bar it takes; with a
// screenshot of four viewports, the caption and the hot frame.

#include "ShownVersionSupport.h"

#include "BrowserWindow.h"
#include "CatalogTables.h"
#include "CEHandler.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "FileUtils.h"
#include "ImageItem.h"
#include "ImageViewportItem.h"
#include "ImageZoomToolBar.h"
#include "MarletMainWindow.h"
#include "MultiImageView.h"
#include "Screenshot.h"
#include "SelectionList.h"
#include "SettingsTable.h"
#include "SpawnedTool.h"
#include "ThumbView.h"
#include "TileStack.h"
#include "VersionAllocator.h"
#include "ViewFrame.h"
#include "ViewImage.h"
#include "ViewTileList.h"

#include <QAction>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

namespace {

using namespace viewertest;

// The cursor tool bar as the view sees it: a slider, the tools' actions and the mode the test sets.
class ToolBarDouble : public ImageZoomToolBar
{
public:
    ToolBarDouble()
    {
        m_slider.setRange(-10, 6);
        for (int mode : {1, 2, 3, 5}) {
            auto *action = new QAction(this);
            action->setCheckable(true);
            m_actions.insert(mode, action);
        }
    }
    QAbstractSlider *slider() const override { return const_cast<QSlider *>(&m_slider); }
    int cursorMode() const override { return mode; }
    QAction *cursorAction(int m) const override { return m_actions.value(m); }
    void zoomChanged(int index) override { zooms << index; }
    void zoomRangeChanged(int min, int max) override { ranges << QStringLiteral("%1..%2").arg(min).arg(max); }

    int mode = 1;
    QList<int> zooms;
    QStringList ranges;

private:
    QSlider m_slider;
    QMap<int, QAction *> m_actions;
};

class BrowserDouble : public BrowserWindow
{
public:
    void togglePanel(int, bool) override {}
    int viewMode() const override { return 0; }
    void setView(int, bool) override {}
    QToolBar *thumbZoomBar() const override { return nullptr; }
    QToolBar *cursorModeBar() const override { return bar; }
    QWidget *panel(int number) const override { return number == 1 ? thumbs : nullptr; }
    SelectionList *thumbSelection() const override { return nullptr; }
    void showSlideshow() override {}

    ToolBarDouble *bar = nullptr;
    QWidget *thumbs = nullptr;
};

class MultiViewTest : public ShownVersionTest
{
protected:
    void SetUp() override
    {
        ShownVersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::installHooks();
        m_window = new MarletMainWindow();
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        globals->preferences().lockZoom = false;
        globals->preferences().maxMultiviewImages = 6;
        globals->preferences().maintainZoomWhenSwitchingImages = false;
        globals->preferences().doImageViewZoomAnimation = false;
        m_browser.bar = &m_bar;
        m_view = new MultiImageView(nullptr, &m_browser);
        m_view->setZoomToolbar(&m_bar);
        m_view->setSelectionList(&m_list);
    }
    void TearDown() override
    {
        delete m_view;
        m_view = nullptr;
        // The view images go on the event loop.
        QTest::qWait(50);
        if (m_window) {
            Commander::the()->setHotness(AssetPtr<VersionAsset>());
            Commander::the()->clear();
            delete m_window;
            delete globals->getCEHandler();
            globals->setCEHandler(nullptr);
        }
        CommanderNeighbours::installed() = CommanderNeighbours();
        ShownVersionTest::TearDown();
    }

    // Versions of plain JPEGs of the size, one per name.
    void makeVersions(int count, QSize size = QSize(48, 32))
    {
        for (int i = 0; i < count; ++i) {
            const AssetPtr<VersionAsset> version =
                    madeVersion(QStringLiteral("v%1.jpg").arg(m_versions.size()), size, QColor::fromHsv(i * 67 % 360, 170, 210));
            ASSERT_FALSE(version.isNull());
            m_versions << version;
        }
    }

    // Selects the versions of the indexes, all visible, the one of hot (or none, -1) hot.
    void select(const QList<int> &indexes, int hot, bool hotVisible = true)
    {
        QList<SelectionRecord> records;
        for (int i : indexes) {
            SelectionRecord record(HID(db(), quint64(i + 1)), DbID(db(), 1), m_versions[i]->getID());
            record.setFlag(SelectionRecord::Visible, i != hot || hotVisible);
            record.setFlag(SelectionRecord::Hot, i == hot);
            records << record;
        }
        m_list.beginChange();
        m_list.setList(records);
        m_list.endChange();
        // The items set themselves up as their versions' assets come, and the view lays out again.
        EXPECT_TRUE(QTest::qWaitFor(
                [this] {
                    for (ImageViewportItem *viewport : m_view->viewports())
                        if (!MultiImageView::imageItemOf(viewport)->isSetUp())
                            return false;
                    return true;
                },
                30000));
    }

    // The indexes of the versions the viewports show, in display order.
    QList<int> shown() const
    {
        QList<int> indexes;
        for (ImageViewportItem *viewport : m_view->viewports())
            for (int i = 0; i < m_versions.size(); ++i)
                if (viewport->imageItem()->version() == m_versions[i])
                    indexes << i;
        return indexes;
    }

    ImageViewportItem *viewportOf(int index) const
    {
        for (ImageViewportItem *viewport : m_view->viewports())
            if (viewport->imageItem()->version() == m_versions[index])
                return viewport;
        return nullptr;
    }

    // Shows the view at the size and lets the layout animation end.
    void showAt(QSize size)
    {
        m_view->resize(size);
        m_view->show();
        QTest::qWait(10);
        settle();
    }
    void settle()
    {
        if (m_view->timeLine()->state() == QTimeLine::Running) {
            QSignalSpy finished(m_view->timeLine(), &QTimeLine::finished);
            EXPECT_TRUE(finished.wait(5000)) << "the layout animation ends";
        }
    }

    static QString place(const ImageViewportItem *viewport)
    {
        return QStringLiteral("%1,%2 %3x%4")
                .arg(viewport->pos().x())
                .arg(viewport->pos().y())
                .arg(viewport->size().width())
                .arg(viewport->size().height());
    }

    MarletMainWindow *m_window = nullptr;
    ToolBarDouble m_bar;
    BrowserDouble m_browser;
    SelectionList m_list;
    MultiImageView *m_view = nullptr;
    QList<AssetPtr<VersionAsset>> m_versions;
};

} // namespace

TEST_F(MultiViewTest, ShowsTheHotVersionOrTheLastOnesInScreenOrder)
{
    makeVersions(10);
    struct Case
    {
        const char *name;
        bool multi;
        QList<int> selected;
        int hot;
        bool hotVisible;
        QList<int> shown;
        QString caption; // empty: hidden
    };
    const Case cases[] = {
            {"single mode, a visible hot version", false, {0, 1, 2}, 1, true, {1}, {}},
            {"single mode without a hot version", false, {0, 1, 2}, -1, true, {}, {}},
            {"single mode, the hot version not visible", false, {0, 1, 2}, 1, false, {}, {}},
            {"ten visible, six allowed: the last six", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 8, true, {4, 5, 6, 7, 8, 9},
             QStringLiteral("and 4 others...")},
            {"a hot one among the first four replaces the last, shown first", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1,
             true, {1, 4, 5, 6, 7, 8}, QStringLiteral("and 4 others...")},
            {"as many as allowed: all, no caption", true, {3, 4, 5, 6, 7, 8}, 3, true, {3, 4, 5, 6, 7, 8}, {}},
    };
    showAt(QSize(1000, 600));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_view->doMulti(c.multi);
        select(c.selected, c.hot, c.hotVisible);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(m_view->caption()->isVisible(), !c.caption.isEmpty());
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(m_view->caption()->text(), c.caption);
        }
        settle();
    }
}

// Four viewports of ratio 1.5 in 1000 x 600 make two rows of two cells of 499 x 299, each viewport
// a pixel inside its cell; three put the third alone in the second row, shifted half a cell.
TEST_F(MultiViewTest, LaysTheViewportsOutInTheGridThatMakesThemLargest)
{
    makeVersions(4);
    m_view->doMulti(true);
    showAt(QSize(1000, 600));
    select({0, 1, 2, 3}, 0);
    settle();
    QStringList places;
    for (ImageViewportItem *viewport : m_view->viewports())
        places << place(viewport);
    EXPECT_EQ(places, (QStringList{"2,2 497x297", "501,2 497x297", "2,301 497x297", "501,301 497x297"}));

    select({0, 1, 2}, 0);
    settle();
    places.clear();
    for (ImageViewportItem *viewport : m_view->viewports())
        places << place(viewport);
    EXPECT_EQ(places, (QStringList{"2,2 497x297", "501,2 497x297", "251,301 497x297"}));
}

// Random sets of aspect ratios and view sizes, laid out as a short Python model of the score says.
TEST_F(MultiViewTest, TheGridFollowsTheScoreOfAModel)
{
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 not found";
    const QSize shapes[] = {{48, 32}, {32, 48}, {64, 16}, {40, 40}, {30, 60}};
    makeVersions(0);
    for (int i = 0; i < 8; ++i) {
        const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("shape%1.jpg").arg(i), shapes[i % 5]);
        ASSERT_FALSE(version.isNull());
        m_versions << version;
    }
    m_view->doMulti(true);
    globals->preferences().maxMultiviewImages = 8;
    showAt(QSize(900, 500));
    QRandomGenerator random(94);
    QStringList input;
    QStringList ours;
    for (int round = 0; round < 12; ++round) {
        const int count = 1 + random.bounded(8);
        const QSize size(300 + random.bounded(900), 200 + random.bounded(700));
        m_view->resize(size);
        QCoreApplication::processEvents();
        QList<int> indexes;
        for (int i = 0; i < count; ++i)
            indexes << i;
        select(indexes, 0);
        settle();
        QStringList ratios;
        for (ImageViewportItem *viewport : m_view->viewports())
            ratios << QString::number(viewport->imageAspectRatio(), 'g', 17);
        const QRectF scene = m_view->scene()->sceneRect();
        input << QStringLiteral("%1 %2 %3").arg(scene.width()).arg(scene.height()).arg(ratios.join(u' '));
        QStringList places;
        for (ImageViewportItem *viewport : m_view->viewports())
            places << place(viewport);
        ours << places.join(u';');
    }
    const QString model = QStringLiteral(R"(
import sys, math
for line in sys.stdin.read().split('\n'):
    if not line.strip():
        continue
    f = line.split()
    w, h, ratios = float(f[0]), float(f[1]), [float(x) for x in f[2:]]
    n = len(ratios)
    g = math.prod(ratios) ** (1.0 / n)
    best, rows, cols = -1, 1, n
    for r in range(1, n + 1):
        c = -(-n // r)
        m = min(w / g / c, h / r)
        if m * m / g > best:
            best, rows, cols = m * m / g, r, c
    cw, ch = int(math.floor((w - 2) / cols)), int(math.floor((h - 2) / rows))
    ox, oy = int((w - cw * cols) / 2), int((h - ch * rows) / 2)
    shift = cw * ((cols - n % cols) % cols) // 2
    out = []
    for i in range(n):
        j, k = divmod(i, cols)
        s = shift if j == rows - 1 else 0
        out.append('%d,%d %dx%d' % (cw * k + ox + 1 + s, ch * j + oy + 1, cw - 2, ch - 2))
    print(';'.join(out))
)");
    const lumoratest::ToolResult result =
            lumoratest::spawnTool(QStringLiteral("python3"), {QStringLiteral("-c"), model}, input.join(u'\n').toUtf8());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList expected = QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), ours.size());
    for (int i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(input[i].toStdString());
        EXPECT_EQ(ours[i], expected[i]);
    }
}

// A new viewport waits, hidden at its place, until the others have slid to theirs.
TEST_F(MultiViewTest, ANewViewportShowsAfterTheOthersAnimation)
{
    makeVersions(2);
    m_view->doMulti(true);
    showAt(QSize(1000, 600));
    select({0}, 0);
    settle();
    ASSERT_EQ(shown(), QList<int>{0});
    EXPECT_TRUE(viewportOf(0)->isVisible());
    select({0, 1}, 0);
    EXPECT_EQ(m_view->timeLine()->state(), QTimeLine::Running) << "the first viewport moves";
    EXPECT_EQ(m_view->timeLine()->duration(), 333);
    EXPECT_FALSE(viewportOf(1)->isVisible());
    settle();
    EXPECT_TRUE(viewportOf(1)->isVisible());
}

// A version set up in a laid-out viewport starts its frame at once, not at the paint that its
// update brings: with the view's paints held back its fit frame completes, and the first paint
// draws that very frame at full quality. The same holds in each of two viewports.
TEST_F(MultiViewTest, ASetUpVersionStartsItsFrameBeforeAnyPaint)
{
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        m_versions.clear();
        makeVersions(count, QSize(1200, 800));
        m_view->doMulti(count > 1);
        showAt(QSize(600, 400));
        m_view->viewport()->setUpdatesEnabled(false);
        QList<int> all;
        for (int i = 0; i < count; ++i)
            all << i;
        select(all, count - 1);
        ASSERT_EQ(m_view->viewports().size(), count);
        QList<AssetPtr<ViewFrame>> started;
        for (ImageViewportItem *viewport : m_view->viewports()) {
            ImageItem *item = MultiImageView::imageItemOf(viewport);
            ASSERT_TRUE(item);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !item->viewImage()->readyFrame().isNull(); }, 20000))
                    << "the frame completes with no paint";
            EXPECT_TRUE(item->paintedFrame().isNull()) << "nothing was painted";
            started << item->viewImage()->readyFrame();
        }
        m_view->viewport()->setUpdatesEnabled(true);
        m_view->viewport()->repaint();
        for (int i = 0; i < m_view->viewports().size(); ++i) {
            ImageViewportItem *viewport = m_view->viewports()[i];
            const AssetPtr<ViewFrame> painted = MultiImageView::imageItemOf(viewport)->paintedFrame();
            ASSERT_FALSE(painted.isNull());
            EXPECT_EQ(painted.get(), started[i].get()) << "the paint draws the frame started at set-up";
            const double zoom = ViewportItem::zoomOf(viewport->viewportTransform());
            ASSERT_LT(zoom, 1.0) << "the image is fitted, not shown at 1:1";
            EXPECT_EQ(painted->tileList()->spec().m_mip, ViewImage::bestMipFor(zoom));
            EXPECT_EQ(painted->tileList()->spec().m_quality, 0);
        }
    }
}

// Six versions of one master with the same settings in six viewports: every viewport reaches full
// quality at fit from one stack of one of them, so the file is decoded once; a version whose
// settings then change draws from its own stack, the others keep the shared one; when the version
// that lends it changes, the others gather on one stack again.
TEST_F(MultiViewTest, SixVersionsOfOneMasterDrawFromOneStack)
{
    const AssetPtr<VersionAsset> first = madeVersion(QStringLiteral("one.jpg"), QSize(1200, 800), QColor(90, 90, 90));
    ASSERT_FALSE(first.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(first.get())), 0);
    m_versions << first;
    const AssetPtr<ImageMasterAsset> master = first->imageMaster();
    for (int i = 1; i < 6; ++i) {
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = master->createVersion(settings, DbID());
        master->appendVersion(id);
        const AssetPtr<VersionAsset> sibling(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
        ASSERT_FALSE(sibling.isNull());
        ASSERT_EQ(waitFor(BaseAssetPtr(sibling.get())), 0);
        m_versions << sibling;
    }
    m_view->doMulti(true);
    showAt(QSize(900, 600));
    select({0, 1, 2, 3, 4, 5}, 5);
    ASSERT_EQ(m_view->viewports().size(), 6);
    // The source stacks of the viewports' complete full-quality frames, once every one has one.
    auto sources = [this] {
        QList<const TileStack *> found;
        for (ImageViewportItem *viewport : m_view->viewports()) {
            const AssetPtr<ViewFrame> frame = MultiImageView::imageItemOf(viewport)->viewImage()->readyFrame();
            if (frame.isNull() || frame->tileList()->spec().m_quality != 0)
                return QList<const TileStack *>();
            found << frame->tileList()->info().m_source.get();
        }
        return found;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sources().isEmpty(); }, 30000)) << "full quality at fit in every viewport";
    const QList<const TileStack *> shared = sources();
    for (const TileStack *stack : shared)
        EXPECT_EQ(stack, shared.first());

    ImageItem *changed = MultiImageView::imageItemOf(viewportOf(2));
    librarytest::changeMainOptions(m_versions[2], [](OptionList &options) { options.setDouble(QStringLiteral("exposureval"), 0, 1.0); });
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const AssetPtr<ViewFrame> frame = changed->viewImage()->readyFrame();
                return !frame.isNull() && frame->tileList()->spec().m_quality == 0 &&
                       frame->tileList()->info().m_source->version().asset() == m_versions[2].get();
            },
            30000))
            << "the changed version draws from its own stack";
    int lender = -1;
    for (int i : {0, 1, 3, 4, 5}) {
        SCOPED_TRACE(i);
        const AssetPtr<ViewFrame> frame = MultiImageView::imageItemOf(viewportOf(i))->viewImage()->readyFrame();
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame->tileList()->info().m_source.get(), shared.first());
        if (frame->tileList()->info().m_source->version().asset() == m_versions[i].get())
            lender = i;
    }
    ASSERT_GE(lender, 0) << "the shared stack is none of the unchanged versions'";

    // A change of the lender: the four others that still render alike draw from one stack again,
    // which is none of the lender's.
    librarytest::changeMainOptions(m_versions[lender], [](OptionList &options) { options.setDouble(QStringLiteral("exposureval"), 0, -1.0); });
    QList<int> others;
    for (int i : {0, 1, 3, 4, 5})
        if (i != lender)
            others << i;
    auto sourceOf = [this](int i) -> const TileStack * {
        const AssetPtr<ViewFrame> frame = MultiImageView::imageItemOf(viewportOf(i))->viewImage()->readyFrame();
        return frame.isNull() || frame->tileList()->spec().m_quality != 0 ? nullptr : frame->tileList()->info().m_source.get();
    };
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int i : others)
                    if (!sourceOf(i) || sourceOf(i)->version().asset() == m_versions[lender].get())
                        return false;
                return true;
            },
            30000))
            << "the borrowers left the lender's stack";
    for (int i : others) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sourceOf(i), sourceOf(others.first()));
    }
}

// A zoomed version comes back where it was left; a fitted one has no entry; under lock zoom a
// new one starts at the shared position; with maintain-zoom at the last; one new version that
// replaces all forgets them.
TEST_F(MultiViewTest, RemembersWhereEachVersionWasLeft)
{
    makeVersions(3, QSize(1200, 800));
    m_view->doMulti(true);
    showAt(QSize(1000, 600));
    select({0, 1}, 0);
    settle();
    ImageViewportItem *first = viewportOf(0);
    ASSERT_NE(first, nullptr);
    first->setZoomIndex(0, false);
    first->centerOn(QPointF(100, 80));
    m_view->viewportMoved(first);
    const QPointF centre = first->center();
    {
        SCOPED_TRACE("left zoomed, back at the same zoom and centre");
        select({1}, 1);
        EXPECT_TRUE(m_view->savedPositions().contains(m_versions[0]->getID()));
        select({0, 1}, 1);
        settle();
        EXPECT_EQ(viewportOf(0)->zoomValue(), 0);
        EXPECT_NEAR(viewportOf(0)->center().x(), centre.x(), 1e-6);
        EXPECT_NEAR(viewportOf(0)->center().y(), centre.y(), 1e-6);
    }
    {
        SCOPED_TRACE("left fitted: no entry");
        select({0}, 0);
        EXPECT_FALSE(m_view->savedPositions().contains(m_versions[1]->getID()));
    }
    {
        SCOPED_TRACE("under lock zoom a new version starts at the shared position");
        globals->preferences().lockZoom = true;
        select({0, 2}, 0);
        EXPECT_EQ(viewportOf(2)->zoomValue(), 0);
        EXPECT_FALSE(viewportOf(2)->fitToScreen());
        globals->preferences().lockZoom = false;
    }
    {
        SCOPED_TRACE("one new version in place of all forgets the positions, the shared one too");
        select({1}, 1);
        // Only the two viewports just removed leave theirs.
        EXPECT_EQ(m_view->savedPositions().keys(), (QList<DbID>{m_versions[0]->getID(), m_versions[2]->getID()}));
    }
    {
        SCOPED_TRACE("with maintain-zoom a new version takes the last position");
        globals->preferences().maintainZoomWhenSwitchingImages = true;
        m_view->viewportMoved(viewportOf(1));
        viewportOf(1)->setZoomIndex(0, false);
        m_view->viewportMoved(viewportOf(1));
        select({1, 2}, 1);
        EXPECT_EQ(viewportOf(2)->zoomValue(), 0);
        globals->preferences().maintainZoomWhenSwitchingImages = false;
    }
}

// A press on a viewport of another version makes it hot in one "Selection" step; undo makes the
// previous one hot again.
TEST_F(MultiViewTest, AClickMakesItsVersionHotUndoably)
{
    makeVersions(2);
    m_view->doMulti(true);
    showAt(QSize(1000, 600));
    select({0, 1}, 0);
    settle();
    const int steps = Commander::the()->count();
    ImageViewportItem *other = viewportOf(1);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(other->mapToScene(other->boundingRect().center()));
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    QCoreApplication::sendEvent(m_view->scene(), &press);
    EXPECT_EQ(m_list.hotness().versionId(), m_versions[1]->getID());
    ASSERT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Selection"));
    QCoreApplication::sendEvent(m_view->scene(), &press);
    EXPECT_EQ(Commander::the()->count(), steps + 1) << "a press on the hot one pushes nothing";
    Commander::the()->undo();
    EXPECT_EQ(m_list.hotness().versionId(), m_versions[0]->getID());
}

// The slider and actions 58 to 63 act on the hot viewport; under lock zoom the slider reaches all.
TEST_F(MultiViewTest, TheZoomControlsDriveTheHotViewport)
{
    makeVersions(2, QSize(1200, 800));
    m_view->doMulti(true);
    showAt(QSize(1000, 600));
    select({0, 1}, 1);
    settle();
    ImageViewportItem *hot = viewportOf(1);
    ImageViewportItem *other = viewportOf(0);
    ASSERT_EQ(m_view->zoomViewport(), hot);
    EXPECT_FALSE(m_bar.ranges.isEmpty()) << "the range is announced";
    m_bar.slider()->setValue(2);
    EXPECT_EQ(hot->zoomValue(), 2);
    EXPECT_TRUE(other->fitToScreen());

    struct Step
    {
        MarletMainWindow::Actions action;
        int index;
    };
    for (const Step &step : {Step{MarletMainWindow::eZoom100, 0}, Step{MarletMainWindow::eZoomIn, 1},
                             Step{MarletMainWindow::eZoomOut, 0}, Step{MarletMainWindow::eToggle100, 2}}) {
        SCOPED_TRACE(step.action);
        m_window->getAction(step.action)->trigger();
        EXPECT_EQ(hot->zoomValue(), step.index);
    }
    m_window->getAction(MarletMainWindow::eZoomFit)->trigger();
    EXPECT_TRUE(hot->fitToScreen());
    m_window->getAction(MarletMainWindow::eToggleFit)->trigger();
    EXPECT_FALSE(hot->fitToScreen());
    EXPECT_TRUE(other->fitToScreen()) << "the actions change the hot viewport alone";

    globals->preferences().lockZoom = true;
    m_bar.slider()->setValue(3);
    EXPECT_EQ(hot->zoomValue(), 3);
    EXPECT_EQ(other->zoomValue(), 3) << "under lock zoom the slider reaches every viewport";
    globals->preferences().lockZoom = false;
}

TEST_F(MultiViewTest, CursorsFollowTheTool)
{
    // The pictures of the click tools are in the build tree's system home.
    const MString home = globals->getSystemHome();
    globals->setFolders(globals->getUserHome(), MString(bundleResourcesPath().qstring() + QStringLiteral("/supportfiles")));
    delete m_view;
    m_view = new MultiImageView(nullptr, &m_browser);
    m_view->setZoomToolbar(&m_bar);
    globals->setFolders(globals->getUserHome(), home);
    struct Case
    {
        int mode;
        Qt::CursorShape shape;
    };
    for (const Case &c : {Case{1, Qt::OpenHandCursor}, Case{2, Qt::BitmapCursor}, Case{3, Qt::ArrowCursor},
                          Case{5, Qt::UpArrowCursor}, Case{6, Qt::CrossCursor}, Case{9, Qt::CrossCursor},
                          Case{100, Qt::BitmapCursor}, Case{101, Qt::BitmapCursor}, Case{102, Qt::BitmapCursor}}) {
        SCOPED_TRACE(c.mode);
        m_view->cursorChange(c.mode);
        EXPECT_EQ(m_view->cursor().shape(), c.shape);
        if (c.shape == Qt::BitmapCursor) {
            EXPECT_EQ(m_view->cursor().hotSpot(), QPoint(2, 22));
        }
    }
    m_bar.mode = 5;
    m_view->cursorChange(-1);
    EXPECT_EQ(m_view->cursor().shape(), Qt::UpArrowCursor) << "-1 is the bar's mode";
    m_bar.mode = -1;
    m_view->cursorChange(-1);
    EXPECT_EQ(m_view->cursor().shape(), Qt::UpArrowCursor) << "no mode: the cursor stays";
    emit m_bar.cursorModeChanged(1);
    EXPECT_EQ(m_view->cursor().shape(), Qt::OpenHandCursor) << "the bar's signal reaches the view";
}

TEST_F(MultiViewTest, TheModeIsStoredAtEachToggleAndResizesRelayOut)
{
    for (bool on : {true, false, true}) {
        m_window->getAction(MarletMainWindow::eMultiView)->setCheckable(true);
        m_window->getAction(MarletMainWindow::eMultiView)->setChecked(on);
        EXPECT_EQ(m_view->isMulti(), on);
        EXPECT_EQ(globals->appSettings()->value(QStringLiteral("/Preferences/Display/multiView")).toBool(), on);
    }
    makeVersions(2);
    showAt(QSize(1000, 600));
    select({0, 1}, 0);
    settle();
    m_view->resize(600, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->timeLine()->state(), QTimeLine::Running) << "the viewports slide to their new places";
    settle();
    EXPECT_EQ(m_view->scene()->sceneRect(), QRectF(0, 0, 600, 800));
    EXPECT_EQ(place(viewportOf(0)), QStringLiteral("2,2 596x397"));
}

TEST_F(MultiViewTest, TakesOneToolBarOnly)
{
    ToolBarDouble second;
    EXPECT_DEATH(m_view->setZoomToolbar(&second), "Can't really swap ImageZoomToolBars right now, sorry");
}

// Four viewports of four colours, the caption of two more, the hot frame on the first.
TEST_F(MultiViewTest, Screenshot)
{
    makeVersions(6, QSize(480, 320));
    m_view->doMulti(true);
    globals->preferences().maxMultiviewImages = 4;
    showAt(QSize(1000, 640));
    select({0, 1, 2, 3, 4, 5}, 2);
    Commander::the()->setHotness(m_versions[2]);
    settle();
    ASSERT_EQ(m_view->viewports().size(), 4);
    // Every frame painted once at full quality before the picture is taken.
    QTest::qWait(200);
    m_view->viewport()->repaint();
    QTest::qWait(200);
    EXPECT_FALSE(lumoratest::saveScreenshot(m_view, QStringLiteral("multi_image_view")).isEmpty());
}

// Hidden, the view's items no longer hold their versions; shown again they do. The tool actions
// are enabled together and the current one checked; display changes refresh every view image.
TEST_F(MultiViewTest, ItemsFollowTheViewAndTheToolActionsFollowTheTool)
{
    makeVersions(2);
    m_view->doMulti(true);
    showAt(QSize(800, 400));
    select({0, 1}, 0);
    settle();
    ASSERT_EQ(m_view->viewports().size(), 2);
    for (ImageViewportItem *viewport : m_view->viewports())
        EXPECT_TRUE(MultiImageView::imageItemOf(viewport)->isActive());
    m_view->hide();
    for (ImageViewportItem *viewport : m_view->viewports())
        EXPECT_FALSE(MultiImageView::imageItemOf(viewport)->isActive());
    m_view->show();
    for (ImageViewportItem *viewport : m_view->viewports())
        EXPECT_TRUE(MultiImageView::imageItemOf(viewport)->isActive());

    m_bar.mode = 5;
    m_view->setupActions(false);
    for (int mode : {1, 2, 3, 5})
        EXPECT_FALSE(m_bar.cursorAction(mode)->isEnabled()) << mode;
    m_view->setupActions(true);
    for (int mode : {1, 2, 3, 5})
        EXPECT_TRUE(m_bar.cursorAction(mode)->isEnabled()) << mode;
    EXPECT_TRUE(m_bar.cursorAction(5)->isChecked());

    QList<unsigned int> revisions;
    for (ImageViewportItem *viewport : m_view->viewports())
        revisions << MultiImageView::imageItemOf(viewport)->viewImage()->revision();
    m_view->guiSettingsChanged();
    for (int i = 0; i < revisions.size(); ++i)
        EXPECT_GT(MultiImageView::imageItemOf(m_view->viewports()[i])->viewImage()->revision(), revisions[i]);
}

// With a thumbnail view as the window's first panel, the view follows its screen order (here the
// list's, as nothing is laid out) and lays out again when the thumbnails move.
TEST_F(MultiViewTest, TheThumbnailViewsMovesLayTheViewOutAgain)
{
    makeVersions(2);
    ThumbView thumbs(nullptr, nullptr);
    m_browser.thumbs = &thumbs;
    delete m_view;
    m_view = new MultiImageView(nullptr, &m_browser);
    m_view->setZoomToolbar(&m_bar);
    m_view->doMulti(true);
    m_view->setSelectionList(&m_list);
    showAt(QSize(800, 400));
    m_list.blockSignals(true);
    select({0, 1}, 1);
    m_list.blockSignals(false);
    EXPECT_TRUE(shown().isEmpty()) << "the view has not heard of the selection";
    emit thumbs.thumbPositionsChanged();
    EXPECT_EQ(shown(), (QList<int>{0, 1})) << "in the screen order";
    delete m_view;
    m_view = nullptr;
    m_browser.thumbs = nullptr;
}

// A new background from the display preferences shows in the open view at once.
TEST_F(MultiViewTest, TheOpenViewTakesANewBackground)
{
    m_view->resize(200, 150);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view));
    const quint32 before = globals->imageBackground();
    EXPECT_EQ(m_view->grab().toImage().pixel(5, 5) & 0xffffffu, before & 0xffffffu);
    globals->setImageBackground(0xff4080c0u);
    m_view->guiSettingsChanged();
    const QImage shown = m_view->grab().toImage();
    EXPECT_FALSE(lumoratest::saveScreenshot(m_view, QStringLiteral("MultiImageViewNewBackground")).isEmpty());
    EXPECT_EQ(shown.pixel(5, 5) & 0xffffffu, 0x4080c0u);
    globals->setImageBackground(before);
}
