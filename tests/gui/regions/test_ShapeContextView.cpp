// The shape panel: the feather slider's maximum against NumPy's roots of the same quadratic, on
// the hot version's image and alone; the feather stored on release and from the field; and no
// blending for clone shapes.

#include "ContextViewTestSupport.h"

#include "ShapeContextView.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLabel>

namespace {

using namespace contextviewtest;

// An edited polygon with the rectangle's corners.
SettingsRegion *polygonIn(int id, int position, QRect corners, int feather = 20)
{
    auto *region = placed(new CPolygonRegion(QList<QPoint>{corners.topLeft(), corners.topRight(), corners.bottomRight(),
                                                           corners.bottomLeft()}),
                          id, position);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setFeatherRadius(feather);
    return region;
}

struct MaximumCase
{
    int feather;
    double w, h;
    int W, H;
};

// NumPy's answer for each case: the maximum, or -1 for none; empty without NumPy.
QList<int> modelMaxima(const QList<MaximumCase> &cases)
{
    QByteArray input;
    for (const MaximumCase &row : cases)
        input += QStringLiteral("%1 %2 %3 %4 %5\n").arg(row.feather).arg(row.w).arg(row.h).arg(row.W).arg(row.H).toLatin1();
    QList<int> maxima;
    for (const QString &line : lumoratest::numpyScriptLines(QStringLiteral("feather_maximum_model.py"), input))
        maxima << (line == QLatin1String("none") ? -1 : line.toInt());
    return maxima;
}

TEST(ShapeFeatherMaximum, TheLargerRootOfTheBoxQuadratic)
{
    const QList<MaximumCase> cases{
            {20, 100, 100, 1000, 1000},    // B = 3,000,000
            {20, 100, 100, 4000, 4000},    // B lowered to 40,000,000
            {7, 300, 40, 640, 480},        // a long box
            {400, 1, 1, 100, 100},         // a point of a shape
            {20, 2000, 2000, 1000, 1000},  // the box already covers B
            {20, 100, 100, 0, 0},          // no image size known
    };
    const QList<int> expected = modelMaxima(cases);
    if (expected.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy is needed for the reference roots";
    ASSERT_EQ(expected.size(), cases.size());
    EXPECT_EQ(expected[0], 564);
    for (int i = 0; i < cases.size(); ++i) {
        const MaximumCase &row = cases[i];
        SCOPED_TRACE(i);
        const std::optional<int> maximum =
                ShapeContextView::featherMaximum(row.feather, QSizeF(row.w, row.h), QSize(row.W, row.H));
        EXPECT_EQ(maximum.value_or(-1), expected[i]);
    }
}

class ShapeContextViewTest : public ContextViewTest
{
protected:
    // The hot version of a 1000 x 1000 image with the regions in layer 1.
    void hotOnLargeImage(const QList<SettingsRegion *> &regions)
    {
        version = madeVersion(QStringLiteral("large.jpg"), QSize(1000, 1000));
        ASSERT_FALSE(version.isNull());
        settings = version->settingsAsset();
        Commander::the()->setHotness(version);
        settle();
        SettingsLayer *layer = layerRecord(1, 1);
        for (SettingsRegion *region : regions)
            layer->addRegion(region);
        apply(changeOf({layer}, 1));
    }
    CShapeRegion *liveShape(int position = 0) const { return live<CShapeRegion>(position); }

    ShapeContextView panel;
};

TEST_F(ShapeContextViewTest, TheFeatherSliderEndsWhereTheBoxWouldCoverTheImageThrice)
{
    hotOnLargeImage({polygonIn(0, 0, QRect(100, 100, 100, 100)), polygonIn(1, 1, QRect(0, 0, 1900, 1900))});
    // The box of an edited shape takes in its feather, so NumPy is asked about the box it has.
    const QSize box = liveShape()->boundingRect().size();
    const QList<int> expected = modelMaxima({{20, double(box.width()), double(box.height()), 1000, 1000}});
    if (expected.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy is needed for the reference roots";
    auto *slider = control<QSlider>(&panel, "sldrSize");
    panel.update(liveRegion(0));
    EXPECT_EQ(slider->maximum(), expected.value(0));
    EXPECT_EQ(slider->value(), 20);
    EXPECT_EQ(control<QLineEdit>(&panel, "txtSize")->text(), QStringLiteral("20"));
    // A box that reaches three times the image keeps the maximum it had.
    panel.update(liveRegion(1));
    EXPECT_EQ(slider->maximum(), expected.value(0));
    EXPECT_EQ(commands(), 0);
}

TEST_F(ShapeContextViewTest, TheFeatherIsStoredOnReleaseAndFromTheField)
{
    hotOnLargeImage({polygonIn(0, 0, QRect(100, 100, 100, 100))});
    panel.update(liveRegion());
    auto *slider = control<QSlider>(&panel, "sldrSize");
    dragTo(slider, 90, false);
    EXPECT_EQ(control<QLineEdit>(&panel, "txtSize")->text(), QStringLiteral("90"));
    EXPECT_EQ(commands(), 0);
    slider->setSliderDown(false);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Resize Feather"));
    EXPECT_EQ(liveShape()->getFeatherRadius(), 90);

    // The field is held to the slider's range (2 to its end, -1 below); text that is no number
    // changes nothing.
    const struct {
        const char *typed;
        int stored;
    } cases[] = {{"700", -1}, {"1", 2}, {"35", 35}, {"2000000000", -1}, {"-9", 2}, {"abc", 2}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.typed);
        panel.update(liveRegion());
        const int end = slider->maximum();
        ASSERT_LT(end, 2000);
        typeInto(control<QLineEdit>(&panel, "txtSize"), QString::fromLatin1(row.typed));
        EXPECT_EQ(liveShape()->getFeatherRadius(), row.stored < 0 ? end : row.stored);
    }
}

TEST_F(ShapeContextViewTest, CloneShapesShowNoBlendingAndBrushesAreNoShapes)
{
    hotOnLargeImage({polygonClone(0, 0), polygon(1, 1), brush(2, 2)});
    panel.show();
    auto *combo = control<QComboBox>(&panel, "comboBlend");
    panel.update(liveRegion(0));
    EXPECT_FALSE(combo->isVisible());
    EXPECT_FALSE(control<QLabel>(&panel, "lblBlend")->isVisible());
    panel.update(liveRegion(1));
    EXPECT_TRUE(combo->isVisible());
    combo->setCurrentIndex(1);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Change Blending Mode"));
    EXPECT_EQ(liveShape(1)->blendMode(), SettingsRegion::Subtractive);
    EXPECT_EQ(commands(), 1);

    panel.update(liveRegion(2));
    EXPECT_EQ(panel.regionPosition(), -1);
    combo->setCurrentIndex(0);
    typeInto(control<QLineEdit>(&panel, "txtSize"), QStringLiteral("44"));
    EXPECT_EQ(commands(), 1);
}

} // namespace
