// The image item's click tools: the white balance and the curves points taken from the spot as
// one undo step each, the sample square, and new regions per tool and layer with their limits.

#include "ImageItemToolsSupport.h"

#include "BezierRegion.h"
#include "BrushRegion.h"
#include "CGammaLut.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CircularCloneRegion.h"
#include "CircularSettingsRegion.h"
#include "CurveArrays.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "PolygonRegion.h"
#include "VersionAsset.h"

#include <cmath>

namespace {

using namespace imageitemtest;

class ImageItemClickToolsTest : public ImageItemToolsTest
{
protected:
    OptionList *mainOptions() const { return ownLayer(0)->options(); }

    int2Array curve(const char *name) const
    {
        bool found = false;
        return ownLayer(0)->options()->getVariant(QLatin1String(name), 0, found).value<int2Array>();
    }
};

// The sRGB curve of IEC 61966-2-1 on 16 bits.
double iec(double linear16)
{
    const double x = linear16 / 65535.0;
    const double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    return v * 65535.0;
}

} // namespace

// The multipliers of a patch: a grey patch gives the reader's own; others r0 G/R, g0, b0 G/B; a
// dark patch (luminance 383) or a channel at 0 gives none.
TEST(ImageItemWhiteBalance, MultipliersOfAPatch)
{
    struct Case
    {
        float rgb[3];
        float reader[3];
        bool taken;
    };
    const Case cases[] = {
        {{20000, 20000, 20000}, {2.0f, 1.0f, 1.5f}, true}, {{3000, 5000, 2000}, {2.0f, 1.0f, 1.5f}, true},
        {{12000, 9000, 7000}, {2.4f, 1.1f, 1.3f}, true},   {{12000, 9000, 7000}, {1, 1, 1}, true},
        {{383, 383, 383}, {2.0f, 1.0f, 1.5f}, false},      {{384, 384, 384}, {2.0f, 1.0f, 1.5f}, true},
        {{0, 9000, 7000}, {1, 1, 1}, false},               {{12000, 9000, 0}, {2.0f, 1.0f, 1.5f}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 under %4 %5 %6")
                             .arg(c.rgb[0]).arg(c.rgb[1]).arg(c.rgb[2])
                             .arg(c.reader[0]).arg(c.reader[1]).arg(c.reader[2]).toStdString());
        float red = -1, green = -1, blue = -1;
        const bool taken = ImageItem::whiteBalanceMultipliers(c.rgb, c.reader[0], c.reader[1], c.reader[2], red, green, blue);
        ASSERT_EQ(taken, c.taken);
        if (!taken) {
            EXPECT_EQ(red, -1) << "nothing set";
            continue;
        }
        const double R = c.rgb[0], G = c.rgb[1], B = c.rgb[2];
        EXPECT_NEAR(red, c.reader[0] * G / R, 1e-5 * red);
        EXPECT_NEAR(green, c.reader[1], 1e-6);
        EXPECT_NEAR(blue, c.reader[2] * G / B, 1e-5 * blue);
    }
}

// The grey point adds a middle point to curves of two points, moves only the middle one of
// three, and leaves curves of four alone.
TEST(ImageItemCurves, GreyPointAddsOrMovesTheMiddlePoint)
{
    int2Array cx, cy, cn;
    cx.resize(4, 20);
    cy.resize(4, 20);
    cn.resize(4, 1);
    for (int row = 0; row < 4; ++row) {
        cx.set(1, row, 65535);
        cy.set(1, row, 65535);
        cn.set(0, row, 2);
    }
    // The blue curve has four points.
    cn.set(0, 3, 4);
    for (int col = 0; col < 4; ++col) {
        cx.set(col, 3, quint16(col * 20000));
        cy.set(col, 3, quint16(col * 21000));
    }
    const int2Array blueBefore = cx;
    const unsigned short first[3] = {30000, 32000, 34000};
    ImageItem::greyPoint(cx, cy, cn, first);
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cn.get(0, row), 3);
        EXPECT_EQ(cx.get(0, row), 0);
        EXPECT_EQ(cy.get(0, row), 0);
        EXPECT_EQ(cx.get(1, row), first[row - 1]);
        EXPECT_EQ(cy.get(1, row), first[1]);
        EXPECT_EQ(cx.get(2, row), 65535);
        EXPECT_EQ(cy.get(2, row), 65535);
    }
    EXPECT_EQ(cn.get(0, 0), 2) << "the master curve is not touched";
    EXPECT_EQ(cn.get(0, 3), 4);
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(cx.get(col, 3), blueBefore.get(col, 3));

    const unsigned short second[3] = {10000, 12000, 14000};
    ImageItem::greyPoint(cx, cy, cn, second);
    EXPECT_EQ(cn.get(0, 1), 3) << "still three points";
    EXPECT_EQ(cx.get(1, 1), 10000);
    EXPECT_EQ(cy.get(1, 2), 12000);
    EXPECT_EQ(cx.get(2, 1), 65535) << "only the middle moved";
}

// A press of the click white balance on a grey image writes the kelvin and tint of the sampled
// multipliers into the six options, "whitetype" 6, as one undo step; a black image changes
// nothing and adds no step.
TEST_F(ImageItemClickToolsTest, ClickWhiteBalanceWritesOneUndoStep)
{
    makeVersion(0, QColor(150, 150, 150));
    show();
    cursorMode = CursorMode::eClickWhite;
    press(QPointF(200, 150));
    ASSERT_EQ(item->lastPress(), ImageItem::PressOutcome::Changed);
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Set Click White Balance")});
    settle();
    const QVector<float> sampled = item->lastSample();
    ASSERT_EQ(sampled.size(), 3);
    CameraReader *reader = version->imageMaster()->cameraReaderAsset()->cameraReader();
    float r0 = 1, g0 = 1, b0 = 1;
    reader->getWB(r0, g0, b0, CameraReader::eWbAsShot);
    float red, green, blue;
    ASSERT_TRUE(ImageItem::whiteBalanceMultipliers(sampled.data(), r0, g0, b0, red, green, blue));
    int kelvin = 0, tint = 0;
    ASSERT_TRUE(reader->calcTemp(red, green, blue, &kelvin, &tint));
    for (const char *name : {"kelvin", "ckelvin", "lkelvin"})
        EXPECT_EQ(mainOptions()->getInt(QLatin1String(name)), kelvin) << name;
    for (const char *name : {"tint", "ctint", "ltint"})
        EXPECT_EQ(mainOptions()->getInt(QLatin1String(name)), tint) << name;
    EXPECT_EQ(mainOptions()->getInt(QStringLiteral("whitetype")), 6);
    EXPECT_TRUE(mainOptions()->getBool(QStringLiteral("whiteauto")));

    viewertest::deleteItem(item);
    item = nullptr;
    Commander::the()->clear();
    makeVersion(0, Qt::black);
    show();
    press(QPointF(200, 150));
    EXPECT_EQ(item->lastPress(), ImageItem::PressOutcome::Default);
    EXPECT_TRUE(undoTexts().isEmpty());
}

// The sample is a square of 17, 13 or 9 pixels a side for the large, medium and small click
// sizes, clipped at the image's edge.
TEST_F(ImageItemClickToolsTest, TheSampleSquareFollowsTheClickSize)
{
    makeVersion(0, Qt::black);
    show();
    cursorMode = CursorMode::eClickWhite;
    const int saved = globals->preferences().clickSize;
    struct Case
    {
        int clickSize;
        QPointF at;
        int pixels;
    };
    for (const Case &c : {Case{0, {200, 150}, 17 * 17}, Case{1, {200, 150}, 13 * 13}, Case{2, {200, 150}, 9 * 9},
                          Case{0, {0, 0}, 9 * 9}, Case{2, {399, 299}, 5 * 5}}) {
        SCOPED_TRACE(QStringLiteral("size %1 at %2,%3").arg(c.clickSize).arg(c.at.x()).arg(c.at.y()).toStdString());
        globals->preferences().clickSize = c.clickSize;
        press(c.at);
        EXPECT_EQ(item->lastSampleCount(), c.pixels);
    }
    globals->preferences().clickSize = saved;
}

// The grey point on default curves gives each colour curve three points, the middle one at the
// sRGB-encoded sample; the white and black points write rows 1 to 3 of the input levels; each
// curves tool gives the tool bar its previous mode back on the release.
TEST_F(ImageItemClickToolsTest, CurvesPointsAndTheModeComingBack)
{
    makeVersion(0, QColor(120, 140, 160));
    show();
    int restored = 0;
    ImageItem::setCursorModeRestore([&restored] { ++restored; });

    cursorMode = 101;
    press(QPointF(200, 150));
    ASSERT_EQ(item->lastPress(), ImageItem::PressOutcome::Changed);
    release(QPointF(200, 150));
    EXPECT_EQ(restored, 1);
    settle();
    const QVector<float> sampled = item->lastSample();
    const int2Array cx = curve("curves_m_cx"), cy = curve("curves_m_cy"), cn = curve("curves_m_cn");
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cn.get(0, row), 3);
        EXPECT_NEAR(cx.get(1, row), iec(std::trunc(sampled[row - 1])), 1.0);
        EXPECT_NEAR(cy.get(1, row), iec(std::trunc(sampled[1])), 1.0);
        EXPECT_EQ(cx.get(2, row), 65535);
    }
    EXPECT_TRUE(mainOptions()->getBool(QStringLiteral("curveson")));

    for (int mode : {100, 102}) {
        SCOPED_TRACE(mode);
        cursorMode = mode;
        press(QPointF(100, 100));
        release(QPointF(100, 100));
        settle();
        const int2Array levels = curve(mode == 100 ? "curves_m_ihi" : "curves_m_ilo");
        for (int row = 1; row <= 3; ++row)
            EXPECT_NEAR(levels.get(0, row), iec(std::trunc(item->lastSample()[row - 1])), 1.0);
    }
    EXPECT_EQ(restored, 3);
    EXPECT_EQ(undoTexts(), (QStringList{QStringLiteral("Set Curves Gray Point"), QStringLiteral("Set Curves White Point"),
                                        QStringLiteral("Set Curves Black Point")}));
    cursorMode = CursorMode::ePan;
    release(QPointF(100, 100));
    EXPECT_EQ(restored, 3) << "other tools keep their mode";
}

// Each region tool adds its kind to an added layer, named and captioned, and the clone kinds to
// the heal and clone layer; nothing on the base layer or with the brush in the clone layer.
TEST_F(ImageItemClickToolsTest, RegionToolsAddTheirKindsPerLayer)
{
    makeVersion(kFirst);
    show();
    struct Case
    {
        int layer;
        int mode;
        int type; // 0: nothing added
        const char *caption;
    };
    const Case cases[] = {
        {kFirst, 6, SettingsRegion::Circular, "Add Circular Region"},
        {kFirst, 7, SettingsRegion::Polygon, "Add Polygonal Region"},
        {kFirst, 8, SettingsRegion::Bezier, "Add Curved Region"},
        {kFirst, 9, SettingsRegion::Brush, "Add Brush Region"},
        {kClone, 6, SettingsRegion::CircleClone, "Add Circular Region"},
        {kClone, 7, SettingsRegion::PolygonClone, "Add Polygonal Region"},
        {kClone, 8, SettingsRegion::BezierClone, "Add Curved Region"},
        {kClone, 9, 0, nullptr},
        {0, 6, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("layer %1 mode %2").arg(c.layer).arg(c.mode).toStdString());
        setCurrentLayer(c.layer);
        Commander::the()->clear();
        const int before = ownLayer(c.layer)->numRegions();
        cursorMode = c.mode;
        press(QPointF(120, 90));
        settle();
        if (!c.type) {
            EXPECT_NE(item->lastPress(), ImageItem::PressOutcome::Changed);
            EXPECT_TRUE(undoTexts().isEmpty());
            EXPECT_EQ(ownLayer(c.layer)->numRegions(), before);
            continue;
        }
        EXPECT_EQ(undoTexts(), QStringList{QLatin1String(c.caption)});
        ASSERT_EQ(ownLayer(c.layer)->numRegions(), before + 1);
        SettingsRegion *added = ownLayer(c.layer)->regionByPos(before);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(int(added->type()), c.type);
        EXPECT_EQ(QString(added->name()), QStringLiteral("%1 %2").arg(QString(added->genericName())).arg(before + 1));
        EXPECT_EQ(ownLayer(c.layer)->currentRegion(), added->regionID());
        if (auto *circle = dynamic_cast<CircularSettingsRegion *>(added)) {
            EXPECT_EQ(circle->point(), QPoint(120, 90));
            if (c.layer == kFirst) {
                EXPECT_EQ(circle->radius1(), 75);
                EXPECT_EQ(circle->radius2(), 200);
            }
        } else if (auto *brush = dynamic_cast<CBrushRegion *>(added)) {
            EXPECT_EQ(brush->featherRadius(), 40);
        } else if (auto *shape = dynamic_cast<CShapeRegion *>(added)) {
            EXPECT_EQ(shape->getPos(), QPoint(120, 90));
            EXPECT_EQ(shape->featherRadius(), 40);
        }
    }
}

// The 12th region of a layer is refused with "Region Limit", as is the 41st circular clone and a
// polygon clone once the clone layer holds 11 regions.
TEST_F(ImageItemClickToolsTest, RegionLimits)
{
    makeVersion(kFirst);
    QList<SettingsRegion *> eleven;
    for (int i = 0; i < 11; ++i)
        eleven << new CircularSettingsRegion;
    addRegions(kFirst, eleven);
    QList<SettingsRegion *> clones;
    for (int i = 0; i < 11; ++i)
        clones << new CircularCloneRegion;
    addRegions(kClone, clones);
    show();
    lumoratest::ScriptedPrompter prompter;
    const QString refusal = QStringLiteral("Region Limit: You've reached the maximum number of regions allowed.");

    struct Case
    {
        int layer;
        int mode;
        bool refused;
    };
    for (const Case &c : {Case{kFirst, 6, true}, Case{kFirst, 9, true}, Case{kClone, 7, true}, Case{kClone, 6, false}}) {
        SCOPED_TRACE(QStringLiteral("layer %1 mode %2").arg(c.layer).arg(c.mode).toStdString());
        setCurrentLayer(c.layer);
        Commander::the()->clear();
        const int criticals = int(prompter.criticals().size());
        cursorMode = c.mode;
        press(QPointF(60, 60));
        settle();
        EXPECT_EQ(item->lastPress(), c.refused ? ImageItem::PressOutcome::Refused : ImageItem::PressOutcome::Changed);
        EXPECT_EQ(int(prompter.criticals().size()), criticals + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(prompter.criticals().last(), refusal);
            EXPECT_TRUE(undoTexts().isEmpty());
        }
    }
    // Up to 40 circular clones.
    QList<SettingsRegion *> more;
    for (int n = ownLayer(kClone)->numRegions(); n < 40; ++n)
        more << new CircularCloneRegion;
    addRegions(kClone, more);
    ASSERT_EQ(ownLayer(kClone)->numRegions(), 40);
    cursorMode = 6;
    press(QPointF(60, 60));
    EXPECT_EQ(item->lastPress(), ImageItem::PressOutcome::Refused);
    EXPECT_EQ(prompter.criticals().last(), refusal);
}

// Undoing "Add Curved Region" removes the region; each press opens a history record of its own,
// so two presses are two steps.
TEST_F(ImageItemClickToolsTest, AnAddedRegionIsAStepOfItsOwn)
{
    makeVersion(kFirst);
    show();
    cursorMode = 8;
    const int records = settings->numHistory();
    press(QPointF(100, 100));
    press(QPointF(150, 100));
    settle();
    EXPECT_EQ(ownLayer(kFirst)->numRegions(), 2);
    EXPECT_EQ(settings->numHistory(), records + 2) << "not folded into one record";
    EXPECT_EQ(undoTexts(), (QStringList{QStringLiteral("Add Curved Region"), QStringLiteral("Add Curved Region")}));
    Commander::the()->undo();
    settle();
    EXPECT_EQ(ownLayer(kFirst)->numRegions(), 1);
    Commander::the()->undo();
    settle();
    EXPECT_EQ(ownLayer(kFirst)->numRegions(), 0);
}

// A brush press that reaches the image (no brush item took it) paints. On an empty layer the
// scene's hover before the press adds the brush region and its item at once, or, when the pointer
// entered in another tool, the press adds it; on a layer with a brush region the press adds
// nothing. Each time the region's item takes the press, and the stroke's moves and release go on
// to it, at the positions in its own coordinates.
TEST_F(ImageItemClickToolsTest, ABrushPressPaintsIntoTheLayersBrushRegion)
{
    enum class Start { Pressed, EnteredInAnotherTool, HoldsABrush };
    const struct
    {
        const char *name;
        Start start;
        ImageItem::PressOutcome outcome;
    } cases[] = {
        {"pressed on an empty layer", Start::Pressed, ImageItem::PressOutcome::Stroke},
        {"entered in another tool", Start::EnteredInAnotherTool, ImageItem::PressOutcome::Changed},
        {"a layer with a brush region", Start::HoldsABrush, ImageItem::PressOutcome::Stroke},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeVersion(kFirst);
        if (c.start == Start::HoldsABrush)
            addRegions(kFirst, {new CircularSettingsRegion, new CBrushRegion(QSize(400, 300)), new CircularSettingsRegion});
        show();
        settle();
        Commander::the()->clear();
        const int before = ownLayer(kFirst)->numRegions();
        const QList<QPointF> stroke = {{120, 90}, {150, 95}, {180, 100}, {210, 110}};
        if (c.start == Start::EnteredInAnotherTool) {
            // The pointer over the image in the pan tool, then the brush chosen from the keyboard.
            QGraphicsSceneMouseEvent hover(QEvent::GraphicsSceneMouseMove);
            hover.setScenePos(item->mapToScene(QPointF(20, 20)));
            QCoreApplication::sendEvent(scene.get(), &hover);
        }
        // As the cursor tool bar tells the item: the region items show.
        cursorMode = 9;
        item->cursorModeChanged(9);
        press(stroke[0]);
        for (int n = 1; n + 1 < stroke.size(); ++n)
            move(stroke[n]);
        release(stroke.last());
        settle();

        EXPECT_EQ(item->lastPress(), c.outcome);
        const bool added = c.start != Start::HoldsABrush;
        EXPECT_EQ(ownLayer(kFirst)->numRegions(), added ? before + 1 : before);
        EXPECT_EQ(undoTexts(), added ? QStringList{QStringLiteral("Add Brush Region")} : QStringList());
        QList<RecordingRegionItem *> brushItems;
        for (RecordingRegionItem *candidate : regionItems())
            if (candidate->regionType() == SettingsRegion::Brush)
                brushItems << candidate;
        ASSERT_EQ(brushItems.size(), 1);
        const RecordingRegionItem *brushItem = brushItems.first();
        ASSERT_EQ(brushItem->mouseEvents.size(), stroke.size());
        for (int n = 0; n < stroke.size(); ++n) {
            SCOPED_TRACE(n);
            const QEvent::Type expected = n == 0                   ? QEvent::GraphicsSceneMousePress
                                          : n + 1 < stroke.size() ? QEvent::GraphicsSceneMouseMove
                                                                   : QEvent::GraphicsSceneMouseRelease;
            EXPECT_EQ(brushItem->mouseEvents[n].first, expected);
            const QPointF at = brushItem->mapFromScene(item->mapToScene(stroke[n]));
            EXPECT_NEAR(brushItem->mouseEvents[n].second.x(), at.x(), 1e-6);
            EXPECT_NEAR(brushItem->mouseEvents[n].second.y(), at.y(), 1e-6);
        }
        viewertest::deleteItem(item);
        item = nullptr;
        scene.reset();
        Commander::the()->clear();
        cursorMode = CursorMode::ePan;
    }
}
