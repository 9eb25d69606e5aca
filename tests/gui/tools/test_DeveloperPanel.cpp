// The developer panel: its tabs by profiler mode, the spline preview's square and knots, and the
// raw statistics tab's flags, its measurement of the hot version and its Cancel, and its series over
// the browser's selection.

#include "PanelTestSupport.h"
#include "MetadataTestSupport.h"

#include "BrowserWindow.h"
#include "CameraProfilingWidget.h"
#include "DevelStats.h"
#include "DeveloperWidget.h"
#include "RawStatistics.h"
#include "ScriptedPrompter.h"
#include "SelectionList.h"
#include "Screenshot.h"
#include "Spline.h"
#include "SplineWidget.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTabWidget>

using paneltest::PanelTest;

namespace {

// Fixture for the tests that need globals and versions of real pictures. The development flags are
// kept in globals and not in the widgets, so they outlive each panel and have to be put back after
// a test.
class DeveloperPanel : public PanelTest
{
protected:
    // Puts versions of the raws into the selection, as the browser's thumbnails would be.
    template <typename Raws>
    void selectionOf(SelectionList &selection, const Raws &raws)
    {
        selection.beginChange();
        // The handles only have to differ from one another: the records get 71, 72 and so on.
        // addItem and setVisible must be given the same one.
        int hid = 70;
        // Takes any range whose elements have a name and a source. The series test passes an array
        // of an unnamed local struct, which is why this is a template.
        for (const auto &raw : raws) {
            const AssetPtr<VersionAsset> version =
                versionOf(QString::fromLatin1(raw.name), raw.source);
            // A failed ASSERT leaves only this helper, not the calling test, and it needs a
            // function that returns void.
            ASSERT_FALSE(version.isNull()) << raw.name;
            const HID id(version->getID().database(), ++hid);
            selection.addItem(SelectionRecord(id, DbID(), version->getID()));
            selection.setVisible(id, true);
        }
        selection.endChange();
    }
    // Runs also after a test that stopped at a failed ASSERT, so no flag stays switched for the
    // next one. The flags go back before the base class takes down its own state, and are skipped
    // when there are no globals.
    void TearDown() override
    {
        if (globals) {
            globals->setProfilerMode(false);
            globals->setBlackSub(true);
            globals->setInputScale(true);
            globals->setApplyGains(true);
            globals->sethrON(1);
        }
        PanelTest::TearDown();
    }
    // Waits for the running measurement of the panel to end.
    static bool waitMeasured(DevelStats &stats)
    {
        // The spy counts only from here on, so call this right after the click, before an event
        // loop can deliver the signal. The wait gives up after 60 seconds and the result is then
        // false.
        QSignalSpy done(&stats, &DevelStats::measured);
        return done.count() > 0 || done.wait(60000);
    }
};

TEST_F(DeveloperPanel, OneTabWithoutProfilerModeAndTwoWithIt)
{
    for (const bool profiler : {false, true}) {
        globals->setProfilerMode(profiler);
        // Built after the mode is set, because the number of tabs is checked straight after
        // construction.
        DeveloperWidget panel;
        ASSERT_EQ(panel.tabWidget()->count(), profiler ? 2 : 1);
        EXPECT_EQ(panel.tabWidget()->tabText(0), QStringLiteral("RAW Stats"));
        EXPECT_EQ(panel.tabWidget()->currentIndex(), 0);
        // Without the mode the accessor gives null, so a caller has to check it.
        EXPECT_EQ(panel.cameraProfiling() != nullptr, profiler);
        if (!profiler)
            continue;
        EXPECT_EQ(panel.tabWidget()->tabText(1), QStringLiteral("Camera Profiling"));
        panel.resize(640, 600);
        panel.show();
        EXPECT_FALSE(lumoratest::saveScreenshot(&panel, shotName(panel, QStringLiteral("DeveloperPanel"))).isEmpty());
        panel.tabWidget()->setCurrentIndex(1);
        EXPECT_FALSE(
            lumoratest::saveScreenshot(&panel, shotName(panel, QStringLiteral("DeveloperPanel-Profiling"))).isEmpty());
    }
}

TEST(SplineWidget, SquareCentredAlongTheLongerSideAndKnotDots)
{
    SplineWidget wide;
    // The side is the shorter edge, 200, and the rest is split evenly: (300 - 200) / 2 = 50 before
    // the square.
    wide.resize(300, 200);
    EXPECT_EQ(wide.square(), QRect(50, 0, 200, 200));
    wide.resize(200, 300);
    EXPECT_EQ(wide.square(), QRect(0, 50, 200, 200));

    // The widget paints from the pointer it is given, so the spline is declared first and outlives
    // it.
    Spline spline(3);
    const double xs[] = {0.0, 0.5, 1.0};
    const double ys[] = {0.0, 0.6, 1.0};
    spline.init(3, xs, ys);
    SplineWidget square;
    square.resize(100, 100);
    // The thresholds leave room for a blended edge pixel. Greys fail whatever their brightness, as
    // their three channels are equal.
    auto greenAt = [](const QImage &image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.green() > 60 && c.red() < 60 && c.blue() < 60;
    };
    // With a pixel ratio of 2 the grab has 200 x 200 pixels; scaled back, image coordinates match
    // widget coordinates.
    const QImage empty = square.grab().toImage().scaled(100, 100);
    // Rules out that the green found later belongs to the background.
    EXPECT_FALSE(greenAt(empty, 50, 39));
    square.setSpline(&spline);
    const QImage drawn = square.grab().toImage().scaled(100, 100);
    // The second knot at (50, 100 - 1 - 60); the first knot (bottom left) has no dot.
    EXPECT_TRUE(greenAt(drawn, 50, 39));
    // The first knot lies at the corner (0, 99), so a dot there would colour this pixel next to
    // it.
    EXPECT_FALSE(greenAt(drawn, 1, 98));
    // Null is a valid value and clears the preview instead of leaving the last curve.
    square.setSpline(nullptr);
    EXPECT_FALSE(greenAt(square.grab().toImage().scaled(100, 100), 50, 39));
}

TEST_F(DeveloperPanel, FlagsChangeAtOnceAndTheCentreChoicePersists)
{
    // Set before the panel is built, since its boxes take their state from the flags, and set to
    // differing values, so that a box ignoring its flag would be noticed.
    globals->setBlackSub(true);
    globals->setApplyGains(false);
    globals->sethrON(0);
    DevelStats stats;
    auto *blackSub = stats.findChild<QCheckBox *>(QStringLiteral("blackSub"));
    auto *gains = stats.findChild<QCheckBox *>(QStringLiteral("applyGains"));
    auto *scale = stats.findChild<QCheckBox *>(QStringLiteral("inputScale"));
    auto *recovery = stats.findChild<QCheckBox *>(QStringLiteral("chkHighlightRecovery"));
    auto *centre = stats.findChild<QCheckBox *>(QStringLiteral("processCenter"));
    ASSERT_TRUE(blackSub && gains && scale && recovery && centre);
    EXPECT_TRUE(blackSub->isChecked());
    EXPECT_FALSE(gains->isChecked());
    EXPECT_FALSE(recovery->isChecked());
    EXPECT_TRUE(centre->isChecked()) << "the centre is measured when nothing was stored";

    // One click flips each flag: blackSub from true to false, applyGains from false to true, hrON
    // from 0 to 1. No event loop runs before the checks, so the flags must be written within the
    // click itself.
    blackSub->click();
    gains->click();
    scale->click();
    recovery->click();
    EXPECT_FALSE(globals->blackSub());
    EXPECT_TRUE(globals->applyGains());
    EXPECT_FALSE(globals->inputScale());
    EXPECT_EQ(globals->hrON(), 1);
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("/Preferences/Devel/hrON")).toInt(), 1);
    centre->click();
    EXPECT_FALSE(globals->appSettings()->value(QStringLiteral("/DevelSettings/processCenter")).toBool());
    EXPECT_FALSE(stats.busy()) << "a flag does not measure";

    // Loading again writes nothing back.
    globals->setBlackSub(true);
    // blackSub was turned on without the panel, so its box is still unchecked and has to change
    // during the load. If that change were handled like a click, it could write to the flag.
    stats.loadSettings();
    EXPECT_TRUE(blackSub->isChecked());
    // An unset choice counts as on, so an unchecked box can only come from the stored false.
    EXPECT_FALSE(centre->isChecked());
    EXPECT_TRUE(globals->blackSub());
}

TEST_F(DeveloperPanel, CalculateFillsTheSixRowsOfTheHotRawAndCancelKeepsThem)
{
    const QString images = lumoratest::testImagesDir();
    if (images.isEmpty())
        GTEST_SKIP() << "shared test images not found";
    if (lumoratest::python3().isEmpty() || !lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "python3 with NumPy and dcraw are needed for the reference figures";
    // The reference figures are computed from dcraw's plane, so the flags that alter the panel's
    // own figures are off. hrON takes an int and is set apart from this loop over the bool
    // setters.
    for (auto flag : {&Globals::setBlackSub, &Globals::setInputScale, &Globals::setApplyGains})
        (globals->*flag)(false);
    globals->sethrON(0);
    const AssetPtr<VersionAsset> version =
        versionOf(QStringLiteral("chart.dng"), images + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    // Stored before the panel is built, so that it starts with this choice.
    globals->appSettings()->setValue(QStringLiteral("/DevelSettings/processCenter"), true);
    DevelStats stats;
    stats.resize(560, 400);
    stats.show();
    auto *calculate = stats.findChild<QPushButton *>(QStringLiteral("calculateButton"));
    ASSERT_TRUE(calculate);

    // Cancelled at once: nothing is copied into the table.
    calculate->click();
    ASSERT_TRUE(stats.busy());
    ASSERT_TRUE(stats.progressDialog());
    // No events are processed between the two clicks, so the run can't have delivered its result
    // before it is cancelled.
    auto *cancel = stats.progressDialog()->findChild<QPushButton *>();
    ASSERT_TRUE(cancel);
    cancel->click();
    // A cancelled run emits measured as well. The next click has to wait for it, or it would meet
    // a panel that is still busy.
    ASSERT_TRUE(waitMeasured(stats));
    for (int row = 0; row < rawstats::kRows; ++row)
        EXPECT_EQ(stats.model()->value(row, rawstats::Max), 0);

    calculate->click();
    ASSERT_TRUE(waitMeasured(stats));
    // The script is given bits() from the model, so it can run only after the measurement has
    // filled the table.
    const QStringList lines = lumoratest::runReferenceScript(
        QStringLiteral("raw_stats_reference.py"),
        {pathOf(QStringLiteral("chart.dng")), QStringLiteral("1"), QString::number(stats.model()->bits()),
         QStringLiteral("whole")},
        {});
    // Guards the at() calls below, which must not go past the end. The script prints one line more
    // than the table has rows.
    ASSERT_EQ(lines.size(), rawstats::kRows + 1);
    for (int row = 0; row < rawstats::kRows; ++row) {
        // Field 0 is the row's name, so table column 0 is compared with field 1.
        const QStringList fields = lines.at(row).split(u' ');
        EXPECT_EQ(stats.model()->headerData(row, Qt::Vertical).toString(), fields.at(0));
        for (int column = 0; column < rawstats::kColumns; ++column)
            EXPECT_EQ(stats.model()->data(stats.model()->index(row, column)).toLongLong(),
                      fields.at(column + 1).toLongLong())
                << fields.at(0).toStdString() << " column " << column;
    }
    EXPECT_FALSE(lumoratest::saveScreenshot(&stats, shotName(stats, QStringLiteral("DevelStats"))).isEmpty());
}

// A browser window whose thumbnail selection the test fills.
class SelectingBrowser : public QWidget, public BrowserWindow
{
public:
    void togglePanel(int, bool) override {}
    int viewMode() const override { return 2; }
    void setView(int, bool) override {}
    QToolBar *thumbZoomBar() const override { return nullptr; }
    QToolBar *cursorModeBar() const override { return nullptr; }
    // The interface wants a mutable list from a const method. The cast is valid because the
    // browser object itself is not const.
    SelectionList *thumbSelection() const override { return const_cast<SelectionList *>(&selection); }
    void showSlideshow() override {}

    SelectionList selection;
};

// Calc Series measures every selected raw with the four development flags off, gives one ISO and
// median G* pair each (against NumPy on dcraw's plane), and puts the user's flags back after; an
// empty selection gives the empty series at once.
TEST_F(DeveloperPanel, CalcSeriesMeasuresTheSelectionWithTheFlagsOff)
{
    const QString images = lumoratest::testImagesDir();
    if (images.isEmpty())
        GTEST_SKIP() << "shared test images not found";
    if (lumoratest::python3().isEmpty() || !lumoratest::haveTool(QStringLiteral("dcraw")) ||
        !lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "python3 with NumPy, dcraw and exiftool are needed for the reference figures";
    SelectingBrowser browser;
    globals->setTopWindow(&browser);
    // Declared after the browser, so it runs before the browser is destroyed, also when an ASSERT
    // or a skip leaves the test early. globals thus never keeps a pointer to a dead window.
    const auto noTop = qScopeGuard([] { globals->setTopWindow(nullptr); });
    globals->appSettings()->setValue(QStringLiteral("/DevelSettings/processCenter"), true);
    DevelStats stats;
    stats.resize(560, 400);
    stats.show();
    auto *calcSeries = stats.findChild<QPushButton *>(QStringLiteral("calcSeries"));
    auto *series = stats.findChild<QLabel *>(QStringLiteral("lblSeries"));
    ASSERT_TRUE(calcSeries && series);

    // With nothing selected there is no run to wait for, and the label is set within the click.
    // Its quotation marks are part of the text.
    calcSeries->click();
    EXPECT_FALSE(stats.busy());
    EXPECT_EQ(series->text(), QStringLiteral("\"\""));

    // The chart DNG carries no ISO (0); a copy of it is given ISO 200 by exiftool, so the series
    // has two points with the same figures.
    const QString chart = images + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    // exiftool rewrites the file in place, so it works on a copy and the shared image stays as it
    // is.
    const QString iso200 = pathOf(QStringLiteral("source-iso200.dng"));
    ASSERT_TRUE(QFile::copy(chart, iso200));
    // execute() blocks until exiftool has ended and returns its exit code, so the tag is in the
    // file before the raw is used.
    ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                             QStringLiteral("-ISO=200"), iso200}),
              0);
    // The raw with ISO 200 is selected first, yet the expected series begins with ISO 0: the
    // points are ordered by ISO, not by selection.
    const struct
    {
        const char *name;
        QString source;
    } raws[] = {{"iso200.dng", iso200}, {"chart.dng", chart}};
    selectionOf(browser.selection, raws);
    // The user's flags, all on, which the run turns off and gives back.
    for (auto flag : {&Globals::setBlackSub, &Globals::setInputScale, &Globals::setApplyGains})
        (globals->*flag)(true);
    globals->sethrON(1);
    calcSeries->click();
    ASSERT_TRUE(stats.busy());
    // The flags are global, so during the run everything that reads them sees them off, not just
    // the panel.
    EXPECT_FALSE(globals->blackSub() || globals->inputScale() || globals->applyGains() || globals->hrON() != 0);
    EXPECT_FALSE(calcSeries->isEnabled());
    // One measured signal stands for the whole series: right after it both points must be in the
    // label, the flags restored and the button enabled.
    ASSERT_TRUE(waitMeasured(stats));
    EXPECT_TRUE(globals->blackSub() && globals->inputScale() && globals->applyGains() && globals->hrON() == 1);
    EXPECT_TRUE(calcSeries->isEnabled());

    // One reference run is enough, since the copy differs from the chart only in its ISO tag.
    const QStringList lines = lumoratest::runReferenceScript(
        QStringLiteral("raw_stats_reference.py"),
        {chart, QStringLiteral("1"), QString::number(stats.model()->bits()), QStringLiteral("whole")}, {});
    ASSERT_EQ(lines.size(), rawstats::kRows + 1);
    // The 1 skips the row's name, which comes before the columns.
    const QString median = lines.at(rawstats::GStar).split(u' ').at(1 + rawstats::Median);
    // arg() replaces both %1 at once: a median of 1500 gives "0,1500 200,1500 ". Each pair ends
    // with a space, the last one too.
    const QString expected = QStringLiteral("0,%1 200,%1 ").arg(median);
    EXPECT_EQ(series->text(), u'"' + expected + u'"');
}

TEST_F(DeveloperPanel, CalculateOnAPictureWithoutRawDataSaysSo)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("plain.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    // Made before the click, so that it receives the warning and the test can read it afterwards.
    lumoratest::ScriptedPrompter prompter;
    DevelStats stats;
    stats.findChild<QPushButton *>(QStringLiteral("calculateButton"))->click();
    // A run that finds nothing to measure also ends with measured.
    ASSERT_TRUE(waitMeasured(stats));
    ASSERT_EQ(prompter.warnings().size(), 1);
    EXPECT_TRUE(prompter.warnings().at(0).contains(QStringLiteral("no raw data")));
    // The table keeps its initial 0, so the failed run has written no figures.
    EXPECT_EQ(stats.model()->value(rawstats::All, rawstats::Max), 0);
}

} // namespace
