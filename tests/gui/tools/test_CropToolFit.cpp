// Fitting the crop: the posted fit for the crops of a 6000 x 4000 frame worked out by hand, and
// for turned images the factor against a NumPy brute-force search of the widest centred upright
// crop inside the turned image.

#include "CropPanelTestSupport.h"

#include "MessageCapture.h"
#include "SpawnedTool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

using namespace croppaneltest;

namespace cropfittest {

// An empty subclass that only names the suite; the versions, the panel and the record of changes
// come from the shared support.
class CropFit : public CropPanelTest
{
};

// Lays the keys common to every fit over the given ones, replacing any of the same name. Top and
// left are posted as -1 and the crop is switched on, whatever it was before.
Options fitted(Options options)
{
    options[QStringLiteral("optionchanged")] = 1;
    options[QStringLiteral("hasSettings")] = 1;
    options[QStringLiteral("croptop")] = -1;
    options[QStringLiteral("cropleft")] = -1;
    options[QStringLiteral("cropstickydpi")] = -1;
    options[QStringLiteral("cropstickyx")] = -1;
    options[QStringLiteral("cropstickyy")] = -1;
    options[QStringLiteral("cropon")] = 1;
    return options;
}

// The menu text is passed in rather than built from the numbers because it holds the dpi rounded
// to two decimals: 1333.33 in the text beside 4000 / 3 in cropdpi.
Options fit(int style, QSizeF size, double dpi, double percent, const char *menuItem)
{
    return fitted({{QStringLiteral("cropstyle"), style},
                   {QStringLiteral("cropwidth"), size.width()},
                   {QStringLiteral("cropheight"), size.height()},
                   {QStringLiteral("cropdpi"), dpi},
                   {QStringLiteral("croppercent"), percent},
                   {QStringLiteral("cropmenuitem"), QString::fromUtf8(menuItem)}});
}

// Gives an edit that sets the angle in degrees. The angle is captured by value, so the function
// stays valid after this call returns.
std::function<void(OptionList &)> turned(double degrees)
{
    return [degrees](OptionList &o) { o.setDouble(QStringLiteral("rotateangle"), 0, degrees); };
}

// Asks the interpreter itself to import the module. A probe that does not finish counts as a no,
// just like one that exits with an error.
bool numpyAvailable()
{
    const lumoratest::ToolResult probe = lumoratest::spawnTool(QStringLiteral("/usr/bin/python3"),
                                                               {QStringLiteral("-c"), QStringLiteral("import numpy")}, {}, 60000);
    return probe.finished && probe.exitCode == 0;
}

} // namespace cropfittest

using namespace cropfittest;

TEST_F(CropFit, TheFitOfAnUnturnedFrame)
{
    // The factor is the smaller of width / w and height / h. For 2:3 on 6000 x 4000 these are 3000
    // and 1333.33, so the height binds. For 1000 x 500 they are 6 and 8, so the crop becomes 6000
    // x 3000. The dpi of 100 that the aspect crops start with has no part in the result.
    const struct Case
    {
        const char *what;
        QSize image;
        std::function<void(OptionList &)> crop;
        Options posted;
    } cases[] = {
            {"unlocked: the whole image in pixels", kLandscape, pixelCrop({300, 200}, false),
             fit(1, {6000, 4000}, 1, 1, "Fitted Crop;6000;4000;1;Size")},
            {"locked 2:3: the top and bottom edges bind", kLandscape, aspectCrop({2, 3}, 100),
             fit(0, {2, 3}, 4000.0 / 3, 1, "Fitted Crop;2;3;1333.33;Aspect")},
            {"locked 3:2 on a portrait frame: the left and right edges bind, 4000 x 2666.67", QSize(4000, 6000),
             aspectCrop({3, 2}, 100), fit(0, {3, 2}, 4000.0 / 3, 1, "Fitted Crop;3;2;1333.33;Aspect")},
            {"a locked 1000 x 500 pixel crop grows by 6", kLandscape, pixelCrop({1000, 500}, true),
             fit(1, {6000, 3000}, 1, 1, "Fitted Crop;6000;3000;1;Size")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Commander::the()->clear();
        CropToolWidget &panel = panelOn(image(c.image, c.crop));
        // Clicked rather than called, so the button's connection is tested together with the fit.
        QTest::mouseClick(panel.fitButton(), Qt::LeftButton);
        settleAll();
        EXPECT_EQ(captions(), QStringList{QStringLiteral("Fit Crop")});
        ASSERT_EQ(changes().size(), 1);
        expectOptions(changes()[0], c.posted);
    }
}

// A ratio with a zero term has no largest size, so the fit must leave the version alone and report
// it. The posting path and the calculation are checked separately.
TEST_F(CropFit, AZeroTermPostsNothingAndSaysSo)
{
    CropToolWidget &panel = panelOn(image(QSize(600, 400), pixelCrop({0, 300}, true)));
    // The capture has to exist before fitCrop() runs, since that call writes the message.
    lumoratest::MessageCapture log;
    panel.fitCrop();
    settleAll();
    EXPECT_TRUE(captions().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Fit crop couldn't calculate the size.")));
    CropSettings flat;
    flat.size = QSizeF(2, 0);
    // A negative result is how the calculation says that there is no fit; callers have to test for
    // it before multiplying by it.
    EXPECT_LT(panel.calcMaxCropDPI(flat), 0);
}

TEST_F(CropFit, ASquareTurnedByAQuarterRightAngle)
{
    const AssetPtr<VersionAsset> version = image(QSize(1000, 1000), turned(45));
    CropToolWidget &panel = panelOn(version);
    CropSettings square;
    square.size = QSizeF(1, 1);
    // At 45 degrees a corner of a square of side s lies s x sqrt(2) / 2 from the centre along an
    // axis of the image. That may be 500 at most, so s = 1000 / sqrt(2), about 707.1. With the
    // terms 1 x 1 the factor is the side itself.
    EXPECT_NEAR(panel.calcMaxCropDPI(square), 1000 / std::sqrt(2.0), 1e-2);
}

// For turned images and any ratio the fit agrees with the brute force within half a pixel and
// its corners stay inside the turned image.
TEST_F(CropFit, TurnedImagesAgreeWithABruteForceSearch)
{
    if (!numpyAvailable())
        GTEST_SKIP() << "python3 with NumPy is needed for the fit model";
    constexpr QSize kImage(600, 400);
    const AssetPtr<VersionAsset> version = image(kImage);
    CropToolWidget &panel = panelOn(version);
    // The fixed seed repeats the same trials on each run, so a failure can be reproduced.
    std::mt19937 random(167);
    // The angles take both signs, and the ratios run from 0.3 / 4 = 0.075 to 4 / 0.3 = 13.3, so
    // very flat and very tall crops are covered.
    std::uniform_real_distribution<double> angles(-44, 44), terms(0.3, 4);
    // The factor is in pixels for one unit of w or h, so w x factor is the width of the fitted
    // crop in pixels.
    struct Trial
    {
        double angle, w, h, factor;
    };
    QList<Trial> trials;
    QJsonArray cases;
    for (int i = 0; i < 12; ++i) {
        // The first trial stays at 0 degrees to keep the unturned case in the comparison. Its
        // factor is a placeholder until the panel has the angle.
        const Trial trial{i == 0 ? 0.0 : angles(random), terms(random), terms(random), 0};
        setMain(version, turned(trial.angle));
        settleAll();
        CropSettings ratio;
        ratio.size = QSizeF(trial.w, trial.h);
        // Asked while this trial's angle is still the one set on the version. The trial and its
        // JSON case are appended in the same pass, so both lists share their indexes.
        trials << Trial{trial.angle, trial.w, trial.h, panel.calcMaxCropDPI(ratio)};
        cases.append(QJsonObject{{"W", kImage.width()}, {"H", kImage.height()}, {"angle", trial.angle}, {"w", trial.w},
                                 {"h", trial.h}});
    }
    // All twelve cases go to the model in one run, so the interpreter starts only once.
    const lumoratest::ToolResult model = lumoratest::spawnTool(
            QStringLiteral("/usr/bin/python3"), {QStringLiteral(LUMORA_TOOLS_TEST_DIR "/crop_fit_model.py")},
            QJsonDocument(QJsonObject{{"cases", cases}}).toJson(QJsonDocument::Compact), 300000);
    ASSERT_TRUE(model.finished);
    ASSERT_EQ(model.exitCode, 0) << model.err.toStdString();
    const QJsonArray widths = QJsonDocument::fromJson(model.out).object().value(QStringLiteral("widths")).toArray();
    // Output that is no valid JSON parses to an empty array, so this check also stops the test
    // before widths is indexed.
    ASSERT_EQ(widths.size(), trials.size());
    for (int i = 0; i < trials.size(); ++i) {
        const Trial &t = trials[i];
        SCOPED_TRACE(QStringLiteral("%1 degrees, %2 : %3").arg(t.angle).arg(t.w).arg(t.h).toStdString());
        const double width = t.w * t.factor, height = t.h * t.factor;
        // Only the width is compared, because the height follows from it by the ratio.
        EXPECT_NEAR(width, widths[i].toDouble(), 0.5);
        const double theta = t.angle * M_PI / 180;
        for (const auto &[sx, sy] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
            const double x = sx * width / 2, y = sy * height / 2;
            // Turns the corner into the image's own axes, where the bounds are simply half the
            // width, 300, and half the height, 200. The 1e-3 allows for rounding at a corner that
            // lies on the edge.
            EXPECT_LE(std::fabs(x * std::cos(theta) + y * std::sin(theta)), kImage.width() / 2.0 + 1e-3);
            EXPECT_LE(std::fabs(-x * std::sin(theta) + y * std::cos(theta)), kImage.height() / 2.0 + 1e-3);
        }
    }
}
