// The pixel read-out: its arithmetic against independent models, its stored choices and menus,
// and the read-out of a real version's tiles, which it never waits for.

#include "BindingTestSupport.h"
#include "AssetHub.h"
#include "CColorWell.h"
#include "CRGBStatusWidget.h"
#include "ColourToolsModel.h"
#include "Commander.h"
#include "ICCManager.h"
#include "MImage.h"
#include "Screenshot.h"
#include "SpawnedTool.h"
#include "TestSupport.h"
#include "StackTile.h"
#include "TileStack.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The makers the program's layers installed as they loaded, before any fixture replaced them.
const VersionChildMakers kReadoutMakers = VersionChildMakers::installed();


// A label that cannot be found gives a text of its own, so a comparison fails with a readable word
// instead of following a null pointer.
QString text(const CRGBStatusWidget &readout, const char *name)
{
    const auto *label = readout.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// The order is R, G, B, L. The tests compare all four as one list and take the first three by
// index as the colour channels.
QStringList values(const CRGBStatusWidget &readout)
{
    return {text(readout, "label_RVal"), text(readout, "label_GVal"), text(readout, "label_BVal"),
            text(readout, "label_LVal")};
}

// --- The arithmetic ---------------------------------------------------------------------------

TEST(RGBReadoutText, CoordinatesAndTheFormats)
{
    // Zeros fill the number up to four digits, and a longer one is kept whole rather than cut: 7
    // gives 0007, 12345 stays 12345.
    EXPECT_EQ(rgbreadout::coordinates(7, 123), QStringLiteral("X 0007  Y 0123"));
    EXPECT_EQ(rgbreadout::coordinates(12345, 0), QStringLiteral("X 12345  Y 0000"));
    struct Case
    {
        int format;
        int r, g, b, l;
        std::array<const char *, 4> expected;
    };
    // The 8-bit texts are the high byte of the 16-bit value, not a rounded quotient: 255 gives 0
    // and 256 gives 1, though 255 / 257 would round to 1. Both plain formats pad with spaces to
    // three places, and a longer number such as 65535 simply takes more. Percent is taken of the
    // full range with one decimal and no padding, so 6554 reads 10.0%.
    const Case cases[] = {
            {0, 65535, 0, 255, 256, {"255", "  0", "  0", "  1"}},
            {9, 65535, 0, 255, 256, {"255", "  0", "  0", "  1"}}, // an unknown format reads 8-bit
            {1, 65535, 0, 1234, 7, {"65535", "  0", "1234", "  7"}},
            {2, 65535, 0, 32768, 6554, {"100.0%", "0.0%", "50.0%", "10.0%"}},
    };
    for (const Case &c : cases) {
        const std::array<QString, 4> texts = rgbreadout::rgbTexts(c.format, c.r, c.g, c.b, c.l);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(texts[i], QString::fromLatin1(c.expected[i])) << "format " << c.format << " value " << i;
    }
    // 16-bit Lab: L is v x 100 / 65280, a and b are v / 256 - 128.
    const std::array<QString, 3> lab = rgbreadout::labTexts(65280, 32768, 0);
    // 65280 is 255 x 256, so L comes to exactly 100. For a and b, 32768 / 256 - 128 is the neutral
    // 0, and a stored 0 is the lowest value, -128.
    EXPECT_EQ(lab[0], QStringLiteral("100.00"));
    EXPECT_EQ(lab[1], QStringLiteral("0.00"));
    EXPECT_EQ(lab[2], QStringLiteral("-128.00"));
}

TEST(RGBReadoutText, CameraSamplesAreScaledAndLimited)
{
    if (!colourtoolstest::modelAvailable())
        GTEST_SKIP() << "python3 with NumPy is needed for the model";
    // The list takes in both ends of the 16-bit range and the neighbours 16383 and 16384, on
    // either side of 2 to the power 14, so that an error of one step there would show.
    const QList<int> samples{0, 1, 8192, 16383, 16384, 20000, 65535};
    QJsonArray request;
    for (int v : samples)
        request << v;
    const QJsonArray expected = colourtoolstest::askModel({{QStringLiteral("camera"), request}}).value(QStringLiteral("camera")).toArray();
    // A missing JSON element reads as 0 through toInt and could pass for a real answer, so the
    // counts have to agree before the values are compared.
    ASSERT_EQ(expected.size(), samples.size());
    for (int i = 0; i < samples.size(); ++i)
        EXPECT_EQ(rgbreadout::scaleCameraSample(samples[i]), expected[i].toInt()) << samples[i];
}

// Means of 1, 3 and 5 pixels a side on random tiles, at the corners (reaching into the pad),
// the edges and inside, against NumPy's.
TEST(RGBReadoutText, BlockMeansOfSyntheticTiles)
{
    if (!colourtoolstest::modelAvailable())
        GTEST_SKIP() << "python3 with NumPy is needed for the model";
    // A block of side 5 reaches two pixels past its centre: at (0, 0) it covers -2 to 2 both ways.
    // The pad has to be at least that wide for the corner cases to read pixels the test has
    // filled.
    constexpr int kWidth = 9, kHeight = 7, kPad = 4;
    MImage image(1, kWidth, kHeight, 3, 2, true, kPad);
    ASSERT_FALSE(image.isNull());
    // The fixed seed gives the same tile on every run, so a failing index can be reproduced.
    QRandomGenerator random(164);
    QJsonArray planes;
    for (int k = 0; k < 3; ++k) {
        QJsonArray rows;
        // Pad rows and columns go into the JSON too, which makes each plane 15 rows of 17 values.
        // Pixel (x, y) therefore sits at row y + 4, column x + 4, and each request carries the pad
        // so that the model can find it.
        for (int y = -kPad; y < kHeight + kPad; ++y) {
            QJsonArray row;
            // The pointer stands at column 0 of row y in plane k. Since y starts at -4, the row
            // offset must be signed, and line[x] with a negative x then reaches the pad on the
            // left.
            uint16_t *line = image.scanLine16(0) + std::ptrdiff_t(y) * image.rowWords() + k * image.planeWords();
            for (int x = -kPad; x < kWidth + kPad; ++x) {
                // The upper bound of bounded() is excluded, so 65536 yields the whole 16-bit
                // range, 65535 included.
                const uint16_t value = uint16_t(random.bounded(65536));
                line[x] = value;
                row << int(value);
            }
            rows << row;
        }
        planes << rows;
    }
    // Three corners, the left edge and the middle. Only (4, 3) keeps its 5 x 5 block, columns 2 to
    // 6 and rows 1 to 5, wholly inside the image. At (0, 5) the block runs over the left edge and,
    // with row 7, over the bottom one.
    const QList<QPoint> places{{0, 0}, {kWidth - 1, kHeight - 1}, {4, 3}, {0, 5}, {8, 0}};
    QJsonArray cases;
    QList<QPair<QPoint, int>> asked;
    for (const QPoint &at : places)
        for (int side : {1, 3, 5}) {
            cases << QJsonObject{{QStringLiteral("planes"), planes}, {QStringLiteral("pad"), kPad},
                                 {QStringLiteral("x"), at.x()}, {QStringLiteral("y"), at.y()}, {QStringLiteral("side"), side}};
            // Filled in step with the requests, so that answer i belongs to place and side i. Five
            // places with three sides make 15 of them.
            asked << qMakePair(at, side);
        }
    const QJsonArray expected = colourtoolstest::askModel({{QStringLiteral("means"), cases}}).value(QStringLiteral("means")).toArray();
    ASSERT_EQ(expected.size(), asked.size());
    for (int i = 0; i < asked.size(); ++i) {
        const rgbreadout::Sample mean = rgbreadout::blockMean(image, asked[i].first.x(), asked[i].first.y(), asked[i].second);
        const QJsonArray want = expected[i].toArray();
        EXPECT_EQ(mean.r, want[0].toInt()) << i;
        EXPECT_EQ(mean.g, want[1].toInt()) << i;
        EXPECT_EQ(mean.b, want[2].toInt()) << i;
    }
}

// --- Stored choices and the menus ---------------------------------------------------------------

class RGBReadoutChoices : public colourtoolstest::ColourToolsTest
{
protected:
    // The texts come in menu order: format, sample size, gamma, source. The expected lists depend
    // on that order, so moving a group within the menu changes them.
    static QStringList checked(const CRGBStatusWidget &readout)
    {
        QStringList on;
        for (QAction *action : readout.menu()->actions())
            if (action->isCheckable() && action->isChecked())
                on << action->text();
        return on;
    }
    static QStringList visibleSource(const CRGBStatusWidget &readout)
    {
        QStringList shown;
        // Once the heading is met this stays true to the end of the menu. A visible action added
        // after the source items would be listed too and make the comparisons fail.
        bool inSource = false;
        for (QAction *action : readout.menu()->actions()) {
            if (action->text() == QLatin1String("Source"))
                inSource = true;
            if (inSource && action->isVisible())
                shown << action->text();
        }
        return shown;
    }
};

TEST_F(RGBReadoutChoices, DefaultsOddStoredValuesAndWhatTheMenuWrites)
{
    {
        // This read-out lives in a block of its own, so it is gone before the stored values are
        // overwritten below. The choices are read when a read-out is built, which is why every
        // case further down makes a new one.
        CRGBStatusWidget readout;
        EXPECT_EQ(readout.sampleSize(), CRGBStatusWidget::eSample5x5);
        EXPECT_EQ(readout.displayFormat(), CRGBStatusWidget::eFormat8Bit);
        EXPECT_EQ(readout.sourceStep(), CRGBStatusWidget::eWorkingSpace);
        EXPECT_EQ(readout.gamma(), CRGBStatusWidget::eGammaSRGB);
        EXPECT_EQ(checked(readout), (QStringList{"8-bit", "5 x 5", "sRGB (~2.2)", "Working Space"}));
        EXPECT_EQ(text(readout, "imageStatus"), QStringLiteral("X ----  Y ----"));
        EXPECT_EQ(values(readout), (QStringList{"---", "---", "---", "---"}));
        EXPECT_EQ(readout.swatch()->color(), QColor(Qt::black));
        EXPECT_TRUE(readout.swatch()->isDisplayOnly());
        // Picking an item stores it as the plain number.
        for (QAction *action : readout.menu()->actions())
            if (action->text() == QLatin1String("Percent") || action->text() == QLatin1String("1 x 1"))
                action->trigger();
        EXPECT_EQ(readout.displayFormat(), CRGBStatusWidget::eFormatPercent);
        EXPECT_EQ(readout.sampleSize(), CRGBStatusWidget::eSample1x1);
        QSettings *settings = (*m_globals)->appSettings();
        // The stored numbers are the choices' enumerator values: 2 for percent, 0 for 1 x 1.
        // Renumbering the enumerators would change the meaning of settings already saved.
        EXPECT_EQ(settings->value(QStringLiteral("rgbStatus/displayFormat")).toInt(), 2);
        EXPECT_EQ(settings->value(QStringLiteral("rgbStatus/sampleSize")).toInt(), 0);
    }
    // What an edited or older file may hold. A number no choice carries reads as the choice the
    // read-out starts with, and its item shows the check; 1 is the Lab read-out, a source the
    // menu offers no item for, so the source group shows none.
    struct Case
    {
        // The first four are what the settings hold, as QVariant so that a row can store text as
        // well as numbers. The next four are the numbers the getters must then answer, in the same
        // order.
        QVariant sampleSize, displayFormat, sourceStep, gamma;
        int wantSample, wantFormat, wantSource, wantGamma;
        QStringList wantChecked;
    };
    // The third row stores the number just above each last choice, the second negative ones. The
    // row of texts shows that a failed conversion must not count as a stored 0: that would select
    // 1 x 1 and linear gamma, while 2 and 1, the starting choices, are wanted. The first row mixes
    // both kinds: 7 and 9 fall back, while source 1 and gamma 0 are valid and kept.
    const Case cases[] = {
            {7, 9, 1, 0, 2, 0, 1, 0, {"8-bit", "5 x 5", "Linear (1.0)"}},
            {-1, -3, -1, -2, 2, 0, 2, 1, {"8-bit", "5 x 5", "sRGB (~2.2)", "Working Space"}},
            {3, 3, 3, 2, 2, 0, 2, 1, {"8-bit", "5 x 5", "sRGB (~2.2)", "Working Space"}},
            {"big", "", "x", "1e9", 2, 0, 2, 1, {"8-bit", "5 x 5", "sRGB (~2.2)", "Working Space"}},
            {1, 1, 0, 0, 1, 1, 0, 0, {"16-bit", "3 x 3", "Linear (1.0)", "Camera Space"}},
            {0, 2, 2, 1, 0, 2, 2, 1, {"Percent", "1 x 1", "sRGB (~2.2)", "Working Space"}},
    };
    QSettings *settings = (*m_globals)->appSettings();
    for (const Case &c : cases) {
        // The group has to be closed again before the read-out is built, because an open group is
        // put in front of every key used through the same QSettings object.
        settings->beginGroup(QStringLiteral("rgbStatus"));
        settings->setValue(QStringLiteral("sampleSize"), c.sampleSize);
        settings->setValue(QStringLiteral("displayFormat"), c.displayFormat);
        settings->setValue(QStringLiteral("sourceStep"), c.sourceStep);
        settings->setValue(QStringLiteral("gamma"), c.gamma);
        settings->endGroup();
        CRGBStatusWidget readout;
        const QString at = c.sampleSize.toString() + " " + c.displayFormat.toString();
        EXPECT_EQ(int(readout.sampleSize()), c.wantSample) << at.toStdString();
        EXPECT_EQ(int(readout.displayFormat()), c.wantFormat) << at.toStdString();
        EXPECT_EQ(int(readout.sourceStep()), c.wantSource) << at.toStdString();
        EXPECT_EQ(int(readout.gamma()), c.wantGamma) << at.toStdString();
        EXPECT_EQ(checked(readout), c.wantChecked) << at.toStdString();
    }
}

TEST_F(RGBReadoutChoices, TheLeftMenuShowsTheSourceOnlyAwayFromTheWorkingSpace)
{
    CRGBStatusWidget readout;
    readout.show();
    const QStringList section{"Source", "Camera Space", "Working Space"};
    struct Case
    {
        CRGBStatusWidget::eSourceStep step;
        bool advanced;
        bool shown;
    };
    // The plain menu leaves the source section out just when the step is the working space; the
    // advanced one shows it regardless. Lab counts as being away from the working space although
    // it has no item of its own.
    const Case cases[] = {
            {CRGBStatusWidget::eWorkingSpace, false, false},
            {CRGBStatusWidget::eWorkingSpace, true, true},
            {CRGBStatusWidget::eCameraSpace, false, true},
            {CRGBStatusWidget::eLab, false, true},
    };
    for (const Case &c : cases) {
        readout.setSourceStep(c.step);
        if (c.advanced)
            readout.showAdvancedPopup();
        else
            readout.showPopup();
        // The popup calls must return while the menu is still open. A call that ran the menu to
        // its end would leave nothing visible to check here and would hold up the test.
        EXPECT_TRUE(readout.menu()->isVisible());
        EXPECT_EQ(visibleSource(readout), c.shown ? section : QStringList()) << c.step << " " << c.advanced;
        // Hidden after each case, so that the next one has to open it afresh with its own
        // visibility of the source section.
        readout.menu()->hide();
    }
    // The swatch's own gestures reach the menus.
    readout.setSourceStep(CRGBStatusWidget::eWorkingSpace);
    // The step had to go back to the working space first: the last case left it at Lab, where the
    // plain menu shows the source section as well and could not be told from the advanced one.
    QTest::mouseClick(readout.swatch(), Qt::LeftButton);
    EXPECT_TRUE(readout.menu()->isVisible());
    EXPECT_TRUE(visibleSource(readout).isEmpty());
    lumoratest::saveScreenshot(readout.menu(), readout.devicePixelRatio() > 1 ? QStringLiteral("RGBReadoutMenu@2x")
                                                                               : QStringLiteral("RGBReadoutMenu"));
    readout.menu()->hide();
    // The signal is emitted by hand in place of a right click. The step is still the working
    // space, so the source section can only appear if the advanced menu was opened.
    emit readout.swatch()->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(visibleSource(readout), section);
    readout.menu()->hide();
}

// --- A real version's tiles ---------------------------------------------------------------------

class RGBReadoutTiles : public bindingtest::BindingTest
{
protected:
    // A version of a picture whose left half is one colour and right half another.
    AssetPtr<VersionAsset> halves(const QString &name, QColor left, QColor right)
    {
        // The colours meet at x = 32, a multiple of JPEG's 8 and 16 pixel blocks, so no block
        // holds both. The tests pick x well away from that edge: 7 and 10 on the left, 40 and 50
        // on the right.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(left);
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x)
                image.setPixelColor(x, y, right);
        // Quality 100 keeps the loss small enough for the tight tolerances of the grey test. The
        // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(image.save(pathOf(name), "JPG", 100));
        const AssetPtr<VersionAsset> version = versionOf(name);
        if (!version.isNull()) {
            // The settings are loaded before a test changes or renders the version. A null version
            // skips the wait and goes back to the caller, which must check for it.
            EXPECT_EQ(waitFor(BaseAssetPtr(version->settingsAsset().get())), 0);
        }
        return version;
    }
    // Waits until the read-out's labels say something, the tile's completion having come back.
    static bool shown(const CRGBStatusWidget &readout)
    {
        // The wait runs the event loop, since the completion is delivered through it; a plain
        // sleep would hold it back. After 60 seconds the answer is false. Labels already filled by
        // an earlier hover satisfy it at once, so it cannot tell that a later position has
        // arrived.
        QElapsedTimer clock;
        clock.start();
        while (text(readout, "label_RVal") == QLatin1String("---") && clock.elapsed() < 60000)
            QTest::qWait(10);
        return text(readout, "label_RVal") != QLatin1String("---");
    }
    void SetUp() override
    {
        BindingTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here to stop this one as well.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tiles render through the program's renderers rather than the stand-ins.
        VersionChildMakers::installed().jpegRenderer = kReadoutMakers.jpegRenderer;
        VersionChildMakers::installed().tiffRenderer = kReadoutMakers.tiffRenderer;
        VersionChildMakers::installed().healingRenderer = kReadoutMakers.healingRenderer;
        AssetHub::instance();
    }
};

TEST_F(RGBReadoutTiles, ATileNotComputedIsShownWhenItCompletesAndOnlyTheHotVersionCounts)
{
    const AssetPtr<VersionAsset> version = halves(QStringLiteral("halves.jpg"), QColor(20, 200, 90), QColor(230, 40, 10));
    ASSERT_FALSE(version.isNull());
    CRGBStatusWidget readout;
    QSignalSpy hovers(&readout, &CRGBStatusWidget::rgbHover);
    // One pixel, linear and 16-bit: the labels then show the very numbers the signal announces,
    // which lets the two be compared below without conversion.
    readout.setSampleSize(CRGBStatusWidget::eSample1x1);
    readout.setGamma(CRGBStatusWidget::eGammaLinear);
    readout.setDisplayFormat(CRGBStatusWidget::eFormat16Bit);
    readout.hotnessChangedAWhileAgo(version);

    // Another version's hover changes nothing.
    readout.mouseHover(DbID(version->id().database(), version->id().id() + 1000), QPointF(3, 3));
    // (-1, -1) stands for no position. The foreign id has the same database and only another
    // number, so both parts of the id must be compared.
    EXPECT_EQ(readout.position(), QPoint(-1, -1));

    QElapsedTimer clock;
    clock.start();
    // The stack is bound once the master and its reader are there, from their notices.
    while (readout.tileStack().isNull() && clock.elapsed() < 60000)
        QTest::qWait(10);
    ASSERT_FALSE(readout.tileStack().isNull()) << "the stack was never bound";
    // Positions are rounded to the nearest pixel, not cut off: 12.6 becomes 13, where truncation
    // would give 12.
    readout.mouseHover(version->id(), QPointF(7.4, 12.6));
    EXPECT_EQ(readout.position(), QPoint(7, 13));
    ASSERT_TRUE(shown(readout)) << "the tile's completion never reached the read-out";
    EXPECT_EQ(text(readout, "imageStatus"), QStringLiteral("X 0007  Y 0013"));
    ASSERT_FALSE(hovers.isEmpty());
    const QList<QVariant> linear = hovers.last();
    const int r = linear[0].toInt(), g = linear[1].toInt(), b = linear[2].toInt(), l = linear[3].toInt();
    EXPECT_LT(r, g) << "the left half is green";
    // L is the weighted sum of the announced whole numbers, rounded once. The weights add up to 1,
    // so equal channels give that same value as L.
    EXPECT_EQ(l, qRound(0.299 * r + 0.587 * g + 0.114 * b));
    EXPECT_EQ(values(readout), (QStringList{QString::asprintf("%3d", r), QString::asprintf("%3d", g),
                                            QString::asprintf("%3d", b), QString::asprintf("%3d", l)}));

    // The sRGB curve: the announced values are the encoded ones, and L is taken from them.
    if (colourtoolstest::modelAvailable()) {
        // No wait follows, so setting the gamma has to announce the pixel anew before it returns,
        // from the tile already at hand.
        readout.setGamma(CRGBStatusWidget::eGammaSRGB);
        const QList<QVariant> encoded = hovers.last();
        const QJsonArray expected =
                colourtoolstest::askModel({{QStringLiteral("srgb"), QJsonArray{r, g, b}}}).value(QStringLiteral("srgb")).toArray();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(encoded[k].toInt(), expected[k].toInt(), 2) << k;
        // Computing L from the linear values and encoding the result would give a different number
        // for a coloured pixel, so this settles the order: encode first, then weigh.
        EXPECT_EQ(encoded[3].toInt(),
                  qRound(0.299 * encoded[0].toInt() + 0.587 * encoded[1].toInt() + 0.114 * encoded[2].toInt()));
    }

    // Outside the image the position is forgotten and the labels stay.
    const QStringList before = values(readout);
    // x = 500 lies beyond the picture's 64 columns. No signal is needed to show it: the position
    // itself turns back to (-1, -1).
    readout.mouseHover(version->id(), QPointF(500, 3));
    EXPECT_EQ(readout.position(), QPoint(-1, -1));
    EXPECT_EQ(values(readout), before);

    // A change of the hot version empties the read-out at once.
    readout.mouseHover(version->id(), QPointF(40, 10));
    readout.hotnessChanged(version);
    EXPECT_EQ(text(readout, "imageStatus"), QStringLiteral("X ----  Y ----"));
    EXPECT_EQ(values(readout), (QStringList{"---", "---", "---", "---"}));
    EXPECT_EQ(readout.swatch()->color(), QColor(0, 0, 0, 255));
    // The same pixel of the next hot version shows once it is bound: the red half.
    hovers.clear();
    clock.restart();
    // No new hover is sent after this, so a reading can only come from (40, 10) kept across the
    // change, even while the status text showed dashes. The spy was emptied beforehand so that an
    // older reading cannot end the wait.
    readout.hotnessChangedAWhileAgo(version);
    while (hovers.isEmpty() && clock.elapsed() < 60000)
        QTest::qWait(10);
    ASSERT_FALSE(hovers.isEmpty());
    EXPECT_GT(hovers.last()[0].toInt(), hovers.last()[1].toInt()) << "the right half is red";
    readout.hotnessChanged(AssetPtr<VersionAsset>());
}

// The swatch is the sample taken from the tile's working space to the monitor profile, as Little
// CMS's transicc converts it (perceptual; its floating form takes and gives the 0 ... 255 scale).
TEST_F(RGBReadoutTiles, TheSwatchIsTheSampleInTheMonitorProfile)
{
    const QString monitor = lumoratest::testImagesDir() + QStringLiteral("/icc/colord_AdobeRGB1998.icc");
    if (lumoratest::testImagesDir().isEmpty() || !QFileInfo::exists(monitor))
        GTEST_SKIP() << "the shared test images' ICC profiles are missing";
    if (!lumoratest::haveTool(QStringLiteral("transicc")))
        GTEST_SKIP() << "transicc (liblcms2-utils) is needed for the expected colour";
    const AssetPtr<VersionAsset> version = halves(QStringLiteral("swatch.jpg"), QColor(200, 120, 40), QColor(30, 60, 210));
    ASSERT_FALSE(version.isNull());
    globals->setMonitorProfile(MString(monitor), false);
    CRGBStatusWidget readout;
    QSignalSpy hovers(&readout, &CRGBStatusWidget::rgbHover);
    // Linear gamma makes the signal carry the working-space numbers as they are. With the sRGB
    // curve on, the values handed to transicc would be encoded ones and the expected colour wrong.
    readout.setGamma(CRGBStatusWidget::eGammaLinear);
    readout.setSampleSize(CRGBStatusWidget::eSample1x1);
    readout.hotnessChangedAWhileAgo(version);
    QElapsedTimer clock;
    clock.start();
    while (readout.tileStack().isNull() && clock.elapsed() < 60000)
        QTest::qWait(10);
    ASSERT_FALSE(readout.tileStack().isNull());
    readout.mouseHover(version->id(), QPointF(10, 10));
    ASSERT_TRUE(shown(readout));
    ASSERT_FALSE(hovers.isEmpty());
    MString working;
    // The working space is taken from the tile that was read, so this can only come after the
    // reading has been shown.
    ICCManager::getProfileFullPathName(ICCManager::workingSpace(readout.currentTile()->workingSpace()), working);
    if (!QFileInfo::exists(working.qstring()))
        GTEST_SKIP() << "the working space's profile is not in this system home: " << working.qstring().toStdString();
    const QList<QVariant> sample = hovers.last();
    QByteArray input;
    // 65535 / 257 is exactly 255, which brings the sample to transicc's scale. Four decimals keep
    // the 16-bit steps apart, one step being about 0.0039. Each channel goes on a line of its own.
    for (int k = 0; k < 3; ++k)
        input += QByteArray::number(sample[k].toInt() / 257.0, 'f', 4) + '\n';
    const lumoratest::ToolResult converted = lumoratest::spawnTool(
            QStringLiteral("transicc"), {QStringLiteral("-t0"), QStringLiteral("-i") + working.qstring(), QStringLiteral("-o") + monitor},
            input, 60000);
    ASSERT_TRUE(converted.finished && converted.exitCode == 0) << converted.err.toStdString();
    // The result is in the last line of the output. Trimming comes first, because a closing line
    // break would make the last section empty.
    const QString line = QString::fromLatin1(converted.out).trimmed().section(u'\n', -1);
    const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("R=([-0-9.]+) G=([-0-9.]+) B=([-0-9.]+)")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const QColor swatch = readout.swatch()->color();
    // Back to 16 bits and then the high byte, as in the 8-bit texts: 127.5 gives 32767 and so 127.
    // The floating conversion may leave the 0 to 255 range, hence the clamp.
    const auto level = [](const QString &value) { return std::clamp(int(value.toDouble() * 257.0) >> 8, 0, 255); };
    const int want[3] = {level(match.captured(1)), level(match.captured(2)), level(match.captured(3))};
    EXPECT_NEAR(swatch.red(), want[0], 1);
    EXPECT_NEAR(swatch.green(), want[1], 1);
    EXPECT_NEAR(swatch.blue(), want[2], 1);
    EXPECT_EQ(swatch.alpha(), 255);
    globals->setMonitorProfile(MString(), false);
    readout.hotnessChanged(AssetPtr<VersionAsset>());
}

// The read-out reads the developed picture in the working space, before the monitor conversion:
// greys 50 and 200 of an sRGB JPEG read back as themselves through the sRGB curve and as the
// sRGB formula's linear values without it (50: 2090.3 of 65535, 200: 37851.7), within one
// level of 255 either way. With the crop tool the pointer is over the whole picture, and the
// read-out reads that, not the cropped one at the same coordinates.
TEST_F(RGBReadoutTiles, ReadsTheWorkingSpaceInEveryModeAndThePictureTheCropToolShows)
{
    const AssetPtr<VersionAsset> version = halves(QStringLiteral("greys.jpg"), QColor(50, 50, 50), QColor(200, 200, 200));
    ASSERT_FALSE(version.isNull());
    CRGBStatusWidget readout;
    QSignalSpy hovers(&readout, &CRGBStatusWidget::rgbHover);
    // The 5 x 5 blocks around x = 10 and x = 50 cover columns 8 to 12 and 48 to 52, so each stays
    // within one grey.
    readout.setSampleSize(CRGBStatusWidget::eSample5x5);
    readout.hotnessChangedAWhileAgo(version);
    QElapsedTimer clock;
    clock.start();
    while (readout.tileStack().isNull() && clock.elapsed() < 60000)
        QTest::qWait(10);
    ASSERT_FALSE(readout.tileStack().isNull());

    // The rows follow from the linear values: 2090.3 / 256 is 8.2 and reads 8, 37851.7 / 256 is
    // 147.9 and reads 147, and as percentages they are 3.19 and 57.76. The tolerances are one
    // level of 255 in the same units: 425 linear units are 0.65 percent, or 1.7 of the 8-bit
    // steps, hence 2 there.
    const struct
    {
        CRGBStatusWidget::eGamma gamma;
        CRGBStatusWidget::eDisplayFormat format;
        double dark, light, tolerance; // the value texts of greys 50 and 200
        double lightTolerance;
    } modes[] = {
        {CRGBStatusWidget::eGammaSRGB, CRGBStatusWidget::eFormat8Bit, 50, 200, 1, 1},
        {CRGBStatusWidget::eGammaSRGB, CRGBStatusWidget::eFormat16Bit, 50 * 257, 200 * 257, 257, 257},
        {CRGBStatusWidget::eGammaSRGB, CRGBStatusWidget::eFormatPercent, 19.61, 78.43, 0.4, 0.4},
        // One level of 255 is 80 linear units at grey 50 and 425 at grey 200.
        {CRGBStatusWidget::eGammaLinear, CRGBStatusWidget::eFormat16Bit, 2090.3, 37851.7, 80, 425},
        {CRGBStatusWidget::eGammaLinear, CRGBStatusWidget::eFormatPercent, 3.19, 57.76, 0.12, 0.65},
        {CRGBStatusWidget::eGammaLinear, CRGBStatusWidget::eFormat8Bit, 8, 147, 1, 2},
    };
    // Takes the padding and the percent sign off before converting. It works on a copy because
    // remove() changes the string it is called on.
    const auto number = [](const QString &text) { return QString(text).remove(u'%').trimmed().toDouble(); };
    for (const auto &mode : modes) {
        SCOPED_TRACE(testing::Message() << "gamma " << mode.gamma << " format " << mode.format);
        readout.setGamma(mode.gamma);
        readout.setDisplayFormat(mode.format);
        for (const auto &[x, expected, tolerance] :
             {std::tuple{10, mode.dark, mode.tolerance}, std::tuple{50, mode.light, mode.lightTolerance}}) {
            readout.mouseHover(version->id(), QPointF(x, 20));
            ASSERT_TRUE(shown(readout));
            clock.restart();
            // From the second hover on, the labels already hold numbers, so the coordinates are
            // what tells that the texts belong to this position.
            while (text(readout, "imageStatus") != rgbreadout::coordinates(x, 20) && clock.elapsed() < 60000)
                QTest::qWait(10);
            const QStringList texts = values(readout);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(number(texts[k]), expected, tolerance) << "x " << x << " channel " << k;
        }
    }

    // Cropped to the right half: the cropped picture's (10, 20) is grey 200, the whole one's is
    // grey 50.
    librarytest::changeMainOptions(version, [](OptionList &options) {
        options.setBool(QStringLiteral("cropon"), 0, true);
        options.setInt(QStringLiteral("cropstyle"), 0, 1);
        options.setDouble(QStringLiteral("cropleft"), 0, 0.5);
        // The left and top edges are given as fractions of the picture, the width and height in
        // pixels: 0.5 and 32 select columns 32 to 63. Pixel (10, 20) of the crop is thus (42, 20)
        // of the whole picture.
        options.setDouble(QStringLiteral("croptop"), 0, 0.0);
        options.setDouble(QStringLiteral("cropwidth"), 0, 32);
        options.setDouble(QStringLiteral("cropheight"), 0, 48);
    });
    readout.setGamma(CRGBStatusWidget::eGammaSRGB);
    readout.setDisplayFormat(CRGBStatusWidget::eFormat8Bit);
    // Polls the latest announcement until it matches, so readings that arrive before the new crop
    // takes effect do not fail the test. The signal carries 16-bit values whatever the display
    // format, so the high byte is compared: 50 x 257 = 12850 gives 50. This holds only with the
    // sRGB gamma set above.
    const auto readsGrey = [&](int grey) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 60000) {
            if (!hovers.isEmpty() && std::abs((hovers.last()[0].toInt() >> 8) - grey) <= 1)
                return true;
            QTest::qWait(10);
        }
        return false;
    };
    // The third entry repeats the first to show that the read-out also returns from the whole
    // picture to the cropped one.
    const struct
    {
        const char *name;
        Commander::HoverFrame frame;
        int grey;
    } frames[] = {
        {"cropped", Commander::HoverFrame::Cropped, 200},
        {"the crop tool's whole picture", Commander::HoverFrame::Uncropped, 50},
        {"cropped again", Commander::HoverFrame::Cropped, 200},
    };
    for (const auto &frame : frames) {
        SCOPED_TRACE(frame.name);
        // Emptied for each frame, so that a reading left from the frame before cannot count for
        // this one.
        hovers.clear();
        readout.pixelHover(version->id(), QPointF(10, 20), frame.frame);
        EXPECT_TRUE(readsGrey(frame.grey)) << (hovers.isEmpty() ? -1 : hovers.last()[0].toInt() >> 8);
        // The size shows which picture the stack is bound to, apart from the colour. It is checked
        // after the reading, when the stack for the requested frame must be in place.
        EXPECT_EQ(readout.tileStack()->size(), frame.frame == Commander::HoverFrame::Cropped ? QSize(32, 48) : QSize(64, 48));
    }
    readout.hotnessChanged(AssetPtr<VersionAsset>());
}

} // namespace
