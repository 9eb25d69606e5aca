// The curves editor in the shipped curves form, over a version of a small picture with its real
// settings asset and the application's command stack; expected curves, decodings and clip levels
// come from a SciPy and NumPy model beside this file.

#include "BindingTestSupport.h"
#include "ImageTestHelpers.h"
#include "MessageCapture.h"
#include "OptionIds.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include "AssetHub.h"
#include "CGammaLut.h"
#include "CurvesModel.h"
#include "CursorMode.h"
#include "CurvesWidget.h"
#include "FactoryTables.h"
#include "HistogramAsset.h"
#include "MImage.h"
#include "Zezurude.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

const QString kCurvesForm = QStringLiteral(LUMORA_TOOL_FORMS_DIR "/Advanced/Curves.ui");
// 20 pixels more than the plot, so that a plot value is 256 times the pixel offset.
constexpr int kSide = 276;

// Sends the request to the model as compact JSON on its input and parses what it prints. The
// checks here do not stop the caller: if the script fails or prints no valid JSON, the result is
// an empty object, so callers test the size of the arrays they take from it before comparing.
QJsonObject askModel(const QJsonObject &request)
{
    const lumoratest::ToolResult model =
            lumoratest::spawnTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral(LUMORA_TOOLS_TEST_DIR "/curves_widget_model.py")},
                                  QJsonDocument(request).toJson(QJsonDocument::Compact), 300000);
    EXPECT_TRUE(model.finished);
    EXPECT_EQ(model.exitCode, 0) << model.err.toStdString();
    return QJsonDocument::fromJson(model.out).object();
}

// Runs the same interpreter on just the two imports, so a missing interpreter, NumPy or SciPy
// gives false and the caller skips instead of failing. Each call starts a process, so ask once per
// test.
bool modelAvailable()
{
    const lumoratest::ToolResult probe = lumoratest::spawnTool(
            QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import numpy, scipy.interpolate")}, {}, 60000);
    return probe.finished && probe.exitCode == 0;
}

// The makers the program's layers installed as they loaded, before any fixture replaced them.
const VersionChildMakers kProgramMakers = VersionChildMakers::installed();
// Gives the copy taken at start-up. It is an object of its own, so assigning makers through
// VersionChildMakers::installed() later does not change it.
const VersionChildMakers &programMakers()
{
    return kProgramMakers;
}

// Fixture that shows one version in the curves form. Tests send input to m_curves and check the
// outcome in the version's settings through stored() and on the command stack, so what they see is
// what was committed and not the editor's own state.
class CurvesWidgetTest : public bindingtest::BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so this one
        // has to look for it before it uses anything the base prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The histograms are counted from the versions' real tile stacks, whose sources render
        // through the program's renderers rather than the stand-ins of the other children.
        VersionChildMakers::installed().jpegRenderer = programMakers().jpegRenderer;
        VersionChildMakers::installed().tiffRenderer = programMakers().tiffRenderer;
        VersionChildMakers::installed().healingRenderer = programMakers().healingRenderer;
        // The command stack is shared by the whole process. The tests count commands from zero, so
        // leftovers have to go.
        Commander::the()->clear();
        m_version = picture(QStringLiteral("curves.jpg"));
        ASSERT_FALSE(m_version.isNull());
        m_form = std::make_unique<SettingsForm>(kCurvesForm, nullptr);
        ASSERT_TRUE(m_form->widget());
        // Found by object name inside the loaded form. It is null if the form has no child of this
        // name and class, which the next check turns into a clear failure.
        m_curves = m_form->widget()->findChild<CurvesWidget *>(QStringLiteral("curvesWidget"));
        ASSERT_TRUE(m_curves) << "the form loader made no curves editor";
        // at() and the fixed handle positions in the tests hold only at this size: the plot runs
        // from 10 to 266 in both directions, 256 pixels for the 65536 curve values.
        m_curves->setFixedSize(kSide, kSide);
        m_form->widget()->show();
        // The editor hears its histogram complete through the asset hub, which the scheduler
        // reports completions to once it exists; the program makes it at start-up, and a test
        // process makes it here, before the editor's first request.
        AssetHub::instance();
        // The editor is given the version as the settled hot-version signal gives it; the command
        // stack's hot version stays unset, so that the other forms stay out of the way.
        m_curves->hotnessChangedAWhileAgo(m_version);
        settle();
    }
    void TearDown() override
    {
        // The form goes first, while the version it was showing is still held; then the version is
        // released, and the base fixture is torn down last. m_curves must not be used after the
        // reset.
        m_form.reset();
        m_version = AssetPtr<VersionAsset>();
        BindingTest::TearDown();
    }

    template <typename T>
    T *control(const char *name) const
    {
        // Null when the form has no child of that type and name. Callers dereference the result
        // directly, so a renamed control in the form shows up as a crash in the test.
        return m_form->widget()->findChild<T *>(QString::fromLatin1(name));
    }

    // The current layer's curves, read by option name.
    curves::CurveSet stored() const
    {
        // Read afresh at every call from the settings of m_version. A test that gives the editor
        // another version must also assign m_version, or it keeps checking the old one. With no
        // current layer the result is the default curves.
        Settings *settings = settingsOf(m_version);
        const SettingsLayer *layer = settings->layerByID(settings->currentLayer());
        return curves::CurveSet::read(layer ? layer->options() : nullptr);
    }
    // Writes curves into the current layer as one command, as another panel would.
    void store(const curves::CurveSet &set)
    {
        // The change is a separate Settings object holding layer 0 with just the eight curve
        // options, so the version's other options are not part of it.
        Settings change(false);
        auto *layer = librarytest::changeLayer(0);
        set.write(*layer->options(), {optionid::curves_m_cx, optionid::curves_m_cy, optionid::curves_m_cn, optionid::curves_m_ihi,
                                      optionid::curves_m_ilo, optionid::curves_m_ohi, optionid::curves_m_olo, optionid::curves_m_imid});
        change.addLayer(layer);
        const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
        AutoUser user;
        // Waits for the settings asset to be ready before changing it. The user object lives to
        // the end of the function, which keeps the asset in use through the change and the
        // settling after it.
        settings->waitBlock(user);
        settings->changeSettings(&change);
        settle();
        // Drops the command that this write made, so that a test counts from zero whatever it
        // stored beforehand.
        Commander::the()->clear();
    }
    // Channel 0 with the points given.
    void storePoints(const std::vector<QPoint> &points, int channel = 0)
    {
        // Starts from the stored curves, so the other channels and this channel's levels and gamma
        // are written back as they were. Cells past the new count also keep their old values.
        curves::CurveSet set = stored();
        for (size_t i = 0; i < points.size(); ++i)
            set.setPoint(int(i), channel, points[i].x(), points[i].y());
        // Cells are addressed by point first and channel second. The count has one cell per
        // channel, hence the index 0. It must match the points written above, since cells past it
        // are not part of the curve.
        set.count.set(0, channel, static_cast<unsigned short>(points.size()));
        store(set);
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        // Follows Qt's convention: a move names no button of its own and reports the held ones in
        // the button set, while a press or release names the left button. For a release the caller
        // passes an empty set, as the button is up by then. The event is delivered before
        // sendEvent returns.
        QMouseEvent event(type, at, m_curves->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(m_curves, &event);
    }
    // The widget position of a plot value (curve units with the default levels).
    static QPointF at(int x, int y) { return QPointF(10 + x / 256.0, 266 - y / 256.0); }
    void click(QPointF position)
    {
        mouse(QEvent::MouseButtonPress, position);
        mouse(QEvent::MouseButtonRelease, position, Qt::NoButton);
    }

    // Waits until the editor's histogram has been counted and its bars drawn.
    bool histogramShown() const
    {
        // Without a histogram asset the loop below is not entered and the result is false at once.
        // Otherwise it polls for up to 60 seconds, and qWait runs the event loop meanwhile, which
        // the completion notice needs to arrive.
        const AssetPtr<HistogramAsset> histogram = m_curves->histogramAsset();
        QElapsedTimer clock;
        clock.start();
        // The completion notice comes through the asset hub, after the histogram is valid.
        while (!histogram.isNull() && !(histogram->valid() && m_curves->showsHistogram()) && clock.elapsed() < 60000)
            QTest::qWait(20);
        settle();
        return !histogram.isNull() && histogram->valid() && m_curves->showsHistogram();
    }

    // A pixel of a source image at a logical position, at the image's ratio.
    static QColor pixelAt(const QImage &image, int x, int y)
    {
        // The editor's images are larger than their logical size on a scaled display. At ratio 2
        // the logical pixel (65, 30) is read at (130, 60). fromRgba keeps the alpha value, which
        // the tests use to tell drawn from empty pixels.
        const int ratio = int(std::lround(image.devicePixelRatio()));
        return QColor::fromRgba(image.pixel(x * ratio, y * ratio));
    }

    // The version that stored(), store() and the settings checks work on. It has to be the one the
    // editor was last given.
    AssetPtr<VersionAsset> m_version;
    std::unique_ptr<SettingsForm> m_form;
    // Belongs to the form's widget tree and is not deleted here.
    CurvesWidget *m_curves = nullptr;
};

// --- The mouse ------------------------------------------------------------------------------

TEST_F(CurvesWidgetTest, AClickOnTheLineAddsPointTwoAsOneCommandOfAllFourChannels)
{
    // Half of the range is 128 pixels into the plot, so this presses widget position (138, 138),
    // on the default straight line and far from both end points.
    click(at(32768, 32768));
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->text(0), QStringLiteral("Curve Point"));
    // The editor numbers points from 1, with 0 for no selection, while the curve set counts from
    // 0. Point 2 here is therefore index 1 below, and the old end point has moved up to index 2.
    EXPECT_EQ(m_curves->selectedPoint(), 2);
    const curves::CurveSet set = stored();
    EXPECT_EQ(set.points(0), 3);
    EXPECT_EQ(set.point(1, 0), QPoint(32768, 32768));
    EXPECT_EQ(set.point(2, 0), QPoint(65535, 65535));
    // The command carries the tables of all four channels, but only the master channel gained a
    // point; the others must still hold their two end points.
    for (int c = 1; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(set.x.rows(), 4);
        EXPECT_EQ(set.points(c), 2);
    }
    bool found = false;
    EXPECT_TRUE(settingsOf(m_version)->mainLayer()->options()->getBool(QStringLiteral("curveson"), 0, found));
}

TEST_F(CurvesWidgetTest, PressesHitTheHigherIndexAddOnlyRightOfPointOneAndUpToTwenty)
{
    struct Case
    {
        const char *what;
        std::vector<QPoint> points;
        QPoint press;
        int count;
        // One-based number of the point expected to be selected after the press. With 0 the
        // selection is not compared, only the count and the commands.
        int selected;
    };
    // Nineteen points on the diagonal from 1000 to 55000, and the same with a twentieth at 64000.
    // They fill the curve to one below its limit and to the limit itself.
    std::vector<QPoint> nineteen, twenty;
    for (int i = 0; i < 19; ++i)
        nineteen.push_back(QPoint(1000 + i * 3000, 1000 + i * 3000));
    twenty = nineteen;
    twenty.push_back(QPoint(64000, 64000));
    // The hit distance of 5120 units is 20 pixels and applies to each axis by itself. A press at
    // 22500 is 2500 from both 20000 and 25000, and the higher point wins. At 25120 both axes are
    // exactly 5120 off 20000, which still hits. In the last two cases a point is near in x but at
    // least 35000 away in y, so the press asks for a new point, which the full curve refuses.
    const Case cases[] = {
            {"within 5120 of two points", {{0, 0}, {20000, 20000}, {25000, 25000}, {65535, 65535}}, {22500, 22500}, 4, 3},
            {"exactly 5120 away", {{0, 0}, {20000, 20000}, {65535, 65535}}, {25120, 25120}, 3, 2},
            {"left of point 1", {{10000, 0}, {65535, 65535}}, {2560, 40000}, 2, 0},
            {"the twentieth", nineteen, {60000, 20000}, 20, 20},
            {"a twenty-first", twenty, {62500, 20000}, 20, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        storePoints(test.points);
        m_curves->modeChanged(0);
        click(at(test.press.x(), test.press.y()));
        EXPECT_EQ(stored().points(0), test.count);
        if (test.selected) {
            EXPECT_EQ(m_curves->selectedPoint(), test.selected);
        }
        // A press that hits an existing point or is refused leaves the stack empty. Just the case
        // that gains a point makes a command.
        EXPECT_EQ(Commander::the()->count(), test.count > int(test.points.size()) ? 1 : 0);
    }
}

// The dragged point starts as point 2 and reaches its neighbour's x of 32768 at the sixteenth
// move, since 16384 + 16 * 1024 = 32768. Beyond that the two change places, and the selection must
// follow the dragged point to number 3.
TEST_F(CurvesWidgetTest, ADragPastANeighbourSwapsAndThirtyMovesAreOneUndoStep)
{
    storePoints({{0, 0}, {16384, 16384}, {32768, 32768}, {65535, 65535}});
    mouse(QEvent::MouseButtonPress, at(16384, 16384));
    ASSERT_EQ(m_curves->selectedPoint(), 2);
    // Each step is 1024 units, 4 pixels, and the last one ends at x = 47104, still left of the end
    // point.
    for (int i = 1; i <= 30; ++i)
        mouse(QEvent::MouseMove, at(16384 + i * 1024, 20000));
    mouse(QEvent::MouseButtonRelease, at(16384 + 30 * 1024, 20000), Qt::NoButton);
    const curves::CurveSet set = stored();
    EXPECT_EQ(set.point(1, 0), QPoint(32768, 32768)) << "the neighbour moved down one place";
    EXPECT_EQ(set.point(2, 0), QPoint(16384 + 30 * 1024, 20000)) << "the last move is the curve";
    EXPECT_EQ(m_curves->selectedPoint(), 3);
    EXPECT_EQ(Commander::the()->count(), 1);
    // One undo has to bring back both the dragged point and the neighbour that moved down, because
    // the thirty moves are merged into a single command.
    Commander::the()->undo();
    settle();
    EXPECT_EQ(stored().point(1, 0), QPoint(16384, 16384));
    EXPECT_EQ(stored().point(2, 0), QPoint(32768, 32768));
}

// The input handles lie in the strip below the plot (y = 270) and the output handles in the strip
// left of it (x = 5). A drag is converted at 256 units a pixel: the white handle dropped at x =
// 138 is 128 pixels into the plot and stores 32768, and an output handle dropped 192 pixels above
// the plot's bottom stores 49152.
TEST_F(CurvesWidgetTest, LevelHandlesStoreWhatWasDragged)
{
    struct Case
    {
        const char *what;
        QPointF press;
        QPointF to;
        // Reads the one level that the case drags, as a double, so that integer levels and the
        // gamma share one comparison.
        std::function<double(const curves::CurveSet &)> value;
        double expected;
    };
    // The first case drops its handle 5 pixels beyond the right end of the plot, where the value
    // is held at 65535. In the last one, 64 of 256 pixels is a quarter of the range, and ln(0.25)
    // / ln(0.5) = 2 is the gamma. The middle, where that handle starts, corresponds to gamma 1.
    const Case cases[] = {
            // The input black level past the white one is kept as dragged.
            {"input black", {10, 270}, {10 + 65535 / 256.0 + 5, 270},
             [](const curves::CurveSet &s) { return s.inLow.get(0, 0); }, 65535},
            {"input white", {266, 270}, {10 + 128, 270}, [](const curves::CurveSet &s) { return s.inHigh.get(0, 0); },
             32768},
            {"output white", {5, 10}, {5, 266 - 192}, [](const curves::CurveSet &s) { return s.outHigh.get(0, 0); },
             49152},
            {"output black", {5, 266}, {5, 266 - 64}, [](const curves::CurveSet &s) { return s.outLow.get(0, 0); },
             16384},
            // To the plot's start: the gamma of plot value 1 (finite), ln(1/65536)/ln(0.5) = 16.
            {"gamma to 0", {138, 270}, {0, 270}, [](const curves::CurveSet &s) { return s.gamma.get(0, 0); }, 16.0},
            {"gamma to a quarter", {138, 270}, {10 + 64, 270}, [](const curves::CurveSet &s) { return s.gamma.get(0, 0); },
             2.0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // Puts every level back to its default, so the handles are where the press positions
        // expect them, and empties the stack, so the count of one command below belongs to this
        // case alone.
        store(curves::CurveSet::read(nullptr));
        mouse(QEvent::MouseButtonPress, test.press);
        mouse(QEvent::MouseMove, test.to);
        mouse(QEvent::MouseButtonRelease, test.to, Qt::NoButton);
        EXPECT_NEAR(test.value(stored()), test.expected, 1e-4);
        EXPECT_EQ(Commander::the()->count(), 1);
    }
}

TEST_F(CurvesWidgetTest, DoubleClicksRightClicksAndPassivePreviewsChangeNothing)
{
    // Sent by itself, with no press before it, so that a command could come only from the
    // double-click.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at(32768, 32768), m_curves->mapToGlobal(at(32768, 32768)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_curves, &twice);
    // With editing off the widget is a small preview with a hint of 92 by 92 pixels. The click
    // that follows is the same one that adds a point in an editable widget, which shows that it is
    // the edit state that stops it.
    m_curves->setEdit(false);
    click(at(32768, 32768));
    EXPECT_EQ(m_curves->sizeHint(), QSize(92, 92));
    m_curves->setEdit(true);
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(stored().points(0), 2);
}

// --- The keyboard and the pickers -------------------------------------------------------------

TEST_F(CurvesWidgetTest, ArrowsSelectPointsDeleteRemovesThemAndPickersAskForTheirModes)
{
    storePoints({{0, 0}, {16384, 20000}, {40000, 30000}, {65535, 65535}});
    m_curves->setFocus();
    // From no selection the first Right selects point 1 and the second point 2. The spin box then
    // shows the high byte of that point's x, 16384 >> 8 = 64.
    QTest::keyClick(m_curves, Qt::Key_Right);
    QTest::keyClick(m_curves, Qt::Key_Right);
    EXPECT_EQ(m_curves->selectedPoint(), 2);
    EXPECT_EQ(control<QSpinBox>("in_edit")->value(), 16384 >> 8);
    QTest::keyClick(m_curves, Qt::Key_Delete);
    EXPECT_EQ(stored().points(0), 3);
    // The points after the deleted one move down a place, so the former third point is now at
    // index 1.
    EXPECT_EQ(stored().point(1, 0), QPoint(40000, 30000));
    QTest::keyClick(m_curves, Qt::Key_Left);
    EXPECT_EQ(m_curves->selectedPoint(), 1);

    std::vector<std::pair<int, bool>> asked;
    // The sink is process-wide and captures a local vector by reference. It is replaced by empty
    // functions below, before that vector goes out of scope.
    CursorMode::setSink([&asked](int mode, bool temporary) { asked.push_back({mode, temporary}); }, [] {});
    QAction white;
    white.setData(100);
    // The slot takes no argument, so mode 100 can reach it only as the data of the action that
    // sent the signal. That is why it is triggered through a connection and not called directly.
    QObject::connect(&white, SIGNAL(triggered()), m_curves, SLOT(curvesDropper()));
    white.trigger();
    m_curves->buttonClickBlack();
    CursorMode::setSink({}, {});
    EXPECT_EQ(asked, (std::vector<std::pair<int, bool>>{{100, true}, {102, true}}));
}

// --- Painting -------------------------------------------------------------------------------

TEST_F(CurvesWidgetTest, TheGridTheTopPointAndTheCurveRowsOfTheSpline)
{
    if (!modelAvailable())
        GTEST_SKIP() << "python3 with NumPy and SciPy is needed for the spline model";
    const QColor grid(0x25, 0x25, 0x00);
    // The image has a margin of one pixel before the plot, so the quarter lines at 64, 128 and 192
    // are drawn at 65, 129 and 193. The transparent pixel at 64 checked afterwards shows that the
    // line is one pixel wide and not smeared.
    for (const int line : {65, 129, 193}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(pixelAt(m_curves->histogramImage(), line, 30).rgb(), grid.rgb());
        EXPECT_EQ(pixelAt(m_curves->histogramImage(), 30, line).rgb(), grid.rgb());
    }
    EXPECT_EQ(pixelAt(m_curves->histogramImage(), 64, 30).alpha(), 0);
    // The default curve's last point lands on (256, 1), its first on (1, 256).
    EXPECT_GT(pixelAt(m_curves->curvesImage(), 256, 1).alpha(), 128);
    EXPECT_GT(pixelAt(m_curves->curvesImage(), 1, 256).alpha(), 128);

    // The y values rise and fall, so the spline turns several times and straight segments between
    // the knots would not pass. The output levels of 4096 and 61440 are set as well, so that the
    // drawn rows have to include them.
    const std::vector<QPoint> knots{{0, 4000}, {9000, 30000}, {30000, 12000}, {52000, 60000}, {65535, 50000}};
    curves::CurveSet set = stored();
    for (size_t i = 0; i < knots.size(); ++i)
        set.setPoint(int(i), 0, knots[i].x(), knots[i].y());
    set.count.set(0, 0, 5);
    set.outLow.set(0, 0, 4096);
    set.outHigh.set(0, 0, 61440);
    store(set);
    QJsonArray xs, ys;
    for (const QPoint &k : knots) {
        xs.append(k.x());
        ys.append(k.y());
    }
    const QJsonObject answer = askModel(QJsonObject{
            {"curves", QJsonArray{QJsonObject{{"x", xs}, {"y", ys}, {"ilo", 0}, {"ihi", 65535}, {"olo", 4096}, {"ohi", 61440}}}}});
    const QJsonObject expected = answer.value("curves").toArray().at(0).toObject();
    const QJsonArray rows = expected.value("rows").toArray(), cols = expected.value("cols").toArray();
    // An empty or short answer from the model ends the test here, before the loop compares against
    // missing rows.
    ASSERT_EQ(rows.size(), 256);
    const QImage &image = m_curves->curvesImage();
    for (int s = 0; s < 256; ++s) {
        SCOPED_TRACE(testing::Message() << "sample " << s);
        const int column = cols.at(s).toInt(), row = rows.at(s).toInt();
        // The master curve is white: its own pixel or one beside it (within a pixel) is drawn.
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            best = std::max(best, pixelAt(image, column, row + dy).alpha());
        EXPECT_GT(best, 128);
        // Six rows off a flat stretch the master curve is not drawn (the dashed colour curves
        // may cross there).
        const auto white = [&image, column](int y) {
            // Asks for all three channels to be bright, which leaves out transparent pixels and
            // the coloured curves of the single channels.
            const QColor pixel = pixelAt(image, column, y);
            return pixel.alpha() > 0 && pixel.red() > 150 && pixel.green() > 150 && pixel.blue() > 150;
        };
        // On a steep stretch the master curve itself passes through rows six away in the same
        // column, so the absence is checked only where both neighbouring samples are within one
        // row. The range test on s comes first and keeps s - 1 and s + 1 inside the array.
        if (s > 4 && s < 251 && std::abs(rows.at(s - 1).toInt() - row) <= 1 && std::abs(rows.at(s + 1).toInt() - row) <= 1) {
            EXPECT_FALSE(white(row - 6));
            EXPECT_FALSE(white(row + 6));
        }
    }
    // The screenshots need the bars, so they wait for the histogram.
    ASSERT_TRUE(histogramShown());
    m_curves->modeChanged(1);
    // The name depends on the pixel ratio, so that a run at double scale does not overwrite the
    // pictures of a run at single scale.
    lumoratest::saveScreenshot(m_form->widget(), m_curves->devicePixelRatioF() > 1 ? QStringLiteral("CurvesWidget-red@2x")
                                                                                    : QStringLiteral("CurvesWidget-red"));
    m_curves->modeChanged(0);
    lumoratest::saveScreenshot(m_form->widget(), m_curves->devicePixelRatioF() > 1 ? QStringLiteral("CurvesWidget-rgb@2x")
                                                                                    : QStringLiteral("CurvesWidget-rgb"));
}

// The line drawn is the curve applied, gamma included: y = 65535 (x / 65535)^gamma on the
// straight curve, at x = 256 s.
// Curves read from no list are the defaults of the option table in force, also after another
// table came into force (a test's own tables; the one before may then be deleted).
TEST(CurvesModel, NoListReadsTheDefaultsOfTheTableInForce)
{
    // Both tables are alive at the end, and the second, made last, is the one in force. Its
    // default count for channel 0 is changed to 7 after curves have already been read from the
    // first, so a read that kept the earlier defaults would still give 2.
    FactoryTables first;
    EXPECT_EQ(curves::CurveSet::read(nullptr).points(0), 2) << "the factory curve is a straight line";
    FactoryTables second;
    int2Array count = curves::CurveSet::read(nullptr).count;
    count.set(0, 0, 7);
    ASSERT_TRUE(second.defaults()->defaultList()->setVariant(optionid::curves_m_cn, 0, QVariant::fromValue(count), false));
    EXPECT_EQ(curves::CurveSet::read(nullptr).points(0), 7);
}

TEST(CurvesModel, TheDrawnCurveBendsWithItsGamma)
{
    const struct
    {
        double gamma;
        int sample;
        int expected;
    } cases[] = {
        {1.0, 64, 16384},  // the straight line
        {0.5, 64, 32768},  // sqrt(16384 * 65535) = 32767.75
        {2.0, 128, 16384}, // 32768^2 / 65535 = 16384.25
        {2.0, 255, 65026}, // 65280^2 / 65535 = 65025.99
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << " sample " << c.sample);
        // This set is not read from an option list, so its tables are given their sizes by hand:
        // four channels of twenty points for x and y, and one cell per channel for the rest.
        // resetChannel fills them, so it follows the sizing, and the gamma is written after it so
        // that the reset cannot overwrite it.
        curves::CurveSet set;
        for (int2Array *cells : {&set.x, &set.y})
            cells->resize(4, 20);
        for (int2Array *cells : {&set.count, &set.inHigh, &set.inLow, &set.outHigh, &set.outLow})
            cells->resize(4, 1);
        set.gamma.resize(4, 1);
        set.resetChannel(0);
        set.gamma.set(0, 0, c.gamma);
        EXPECT_NEAR(curves::samples(set, 0)[size_t(c.sample)], c.expected, 1);
    }
}

TEST_F(CurvesWidgetTest, BarsOnceTheHistogramCompletesAndTheReadOutStates)
{
    ASSERT_TRUE(histogramShown()) << "the histogram never completed";
    const AssetPtr<HistogramAsset> histogram = m_curves->histogramAsset();
    // Dark cyan: green and blue bars stand in their bins, as tall as the scale allows.
    const HistogramAssetData data = histogram->data();
    // Finds the fullest green bin; of equal bins the lowest is kept. A pixel near the foot of that
    // bar is then certain to be inside it.
    int greenBin = 0;
    for (int j = 0; j < 256; ++j)
        if (data.g()[j] > data.g()[greenBin])
            greenBin = j;
    // Bin j is drawn in column j + 1 because of the image's one-pixel margin.
    const QColor bar = pixelAt(m_curves->histogramImage(), greenBin + 1, 250);
    EXPECT_EQ(bar.alpha(), 200);
    EXPECT_EQ(bar.green(), 200);
    EXPECT_EQ(pixelAt(m_curves->histogramImage(), 200, 250).alpha(), 0) << "no bar where no pixel is";

    auto *in = control<QSpinBox>("in_edit");
    auto *out = control<QSpinBox>("out_edit");
    auto *remove = control<QPushButton>("delete_button");
    EXPECT_FALSE(in->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    click(at(65535, 65535));
    EXPECT_TRUE(in->isEnabled());
    EXPECT_TRUE(out->isEnabled());
    EXPECT_FALSE(remove->isEnabled()) << "two points cannot lose one";
    // 0x12FF is 4863, and its high byte is 18. Rounding to the nearest would show 19, so this
    // value tells cutting off from rounding.
    storePoints({{0, 0}, {0x12FF, 30000}, {65535, 65535}});
    m_curves->modeChanged(0);
    click(at(0x12FF, 30000));
    EXPECT_EQ(in->value(), 18);
    EXPECT_EQ(out->value(), 30000 >> 8);
    EXPECT_TRUE(remove->isEnabled());
}

// --- Typed values, deletion and resets ----------------------------------------------------------

TEST_F(CurvesWidgetTest, TypedValuesAreScaledLimitedAndKeptBetweenTheNeighbours)
{
    storePoints({{0, 0}, {20000, 20000}, {40000, 40000}, {65535, 65535}});
    m_curves->modeChanged(0);
    click(at(20000, 20000));
    ASSERT_EQ(m_curves->selectedPoint(), 2);
    auto *out = control<QSpinBox>("out_edit");
    // Widens the spin boxes' ranges; within the normal range Qt would limit the typed value itself
    // and the editor's own limits would not be reached.
    out->setRange(-1000, 1000);
    // A typed value is multiplied by 256 and limited to 0 to 65535: 128 gives 32768 and 255 gives
    // 65280, while 256 would be 65536 and is held at 65535.
    const std::pair<int, int> outs[] = {{-5, 0}, {128, 32768}, {255, 65280}, {256, 65535}, {300, 65535}};
    for (const auto &[typed, expected] : outs) {
        SCOPED_TRACE(typed);
        out->setValue(typed);
        EXPECT_EQ(stored().point(1, 0).y(), expected);
    }
    auto *in = control<QSpinBox>("in_edit");
    in->setRange(-1000, 1000);
    // 200 * 256 = 51200 lies beyond the next point at 40000, so x stops at 39999. The -5 below is
    // first limited to 0, which is the previous point's x, and so ends at 1. This keeps the x
    // values strictly increasing.
    in->setValue(200);
    EXPECT_EQ(stored().point(1, 0).x(), 39999) << "held one unit inside the next point";
    in->setValue(-5);
    EXPECT_EQ(stored().point(1, 0).x(), 1) << "held one unit inside the previous point";
    EXPECT_EQ(Commander::the()->text(Commander::the()->count() - 1), QStringLiteral("Set curve point IN value"));
}

TEST_F(CurvesWidgetTest, DeletionResetsAndResetAll)
{
    storePoints({{0, 0}, {16000, 9000}, {30000, 40000}, {65535, 60000}});
    m_curves->modeChanged(0);
    click(at(65535, 60000));
    ASSERT_EQ(m_curves->selectedPoint(), 4);
    // Deleting the last point leaves the selection without its index, so it moves to the new last
    // point. Each further deletion takes the end point again, until the limit of two refuses.
    m_curves->buttonDeletePoint();
    EXPECT_EQ(stored().points(0), 3);
    EXPECT_EQ(m_curves->selectedPoint(), 3) << "the new last point is selected";
    m_curves->buttonDeletePoint();
    EXPECT_EQ(stored().points(0), 2);
    EXPECT_EQ(stored().point(1, 0), QPoint(16000, 9000));
    m_curves->buttonDeletePoint();
    EXPECT_EQ(stored().points(0), 2) << "a channel keeps two points";

    curves::CurveSet set = stored();
    // Every channel gets its own values, so a reset that reached the wrong channel, or more than
    // one, would show. Channel 2, for example, has gamma 2.5 and an input black level of 300
    // before its reset.
    for (int c = 0; c < 4; ++c) {
        set.setPoint(1, c, 30000 + c, 20000 + c);
        set.setPoint(2, c, 65535, 65535);
        set.count.set(0, c, 3);
        set.gamma.set(0, c, 0.5 + c);
        set.inLow.set(0, c, 100 * (c + 1));
    }
    store(set);
    m_curves->modeChanged(2);
    m_curves->buttonReset();
    const curves::CurveSet reset = stored();
    EXPECT_EQ(reset.points(2), 2);
    EXPECT_EQ(reset.gamma.get(0, 2), 1.0);
    EXPECT_EQ(reset.inLow.get(0, 2), 0);
    // Index 2 is the third point, which no longer counts after the reset to two.
    EXPECT_EQ(reset.x.get(2, 2), 65535) << "cells past the count keep their values";
    for (const int c : {0, 1, 3}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(reset.points(c), 3);
        EXPECT_EQ(reset.point(1, c), QPoint(30000 + c, 20000 + c));
        EXPECT_EQ(reset.gamma.get(0, c), 0.5 + c);
        EXPECT_EQ(reset.inLow.get(0, c), 100 * (c + 1));
    }
    EXPECT_EQ(Commander::the()->text(Commander::the()->count() - 1), QStringLiteral("Reset Curve"));
    m_curves->buttonResetAll();
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(stored().gamma.get(0, c), 1.0);
        EXPECT_EQ(stored().points(c), 2);
    }
    EXPECT_EQ(m_curves->selectedPoint(), 0);
}

// --- The clipboard ------------------------------------------------------------------------------

TEST_F(CurvesWidgetTest, TheClipboardHoldsChannelZeroDecoded)
{
    if (!modelAvailable())
        GTEST_SKIP() << "python3 with NumPy is needed for the decoding model";
    storePoints({{0, 0}, {12345, 30000}, {65535, 65535}});
    storePoints({{0, 500}, {65535, 777}}, 1);
    // Channel 1 holds different points and is made the current one, so copying the current channel
    // would put 500 and 777 into the text.
    m_curves->modeChanged(1);
    m_curves->copyCurvesToClipboard();
    // The x values come first, then the y values, in the order of the placeholders below. The
    // model decodes them all in one run.
    const QJsonArray decoded =
            askModel(QJsonObject{{"decode", QJsonArray{0, 12345, 65535, 0, 30000, 65535}}}).value("decode").toArray();
    ASSERT_EQ(decoded.size(), 6);
    const QString expected = QStringLiteral("x = { %1, %2, %3 }; \ny = { %4, %5, %6 }; \n")
                                     .arg(decoded[0].toInt())
                                     .arg(decoded[1].toInt())
                                     .arg(decoded[2].toInt())
                                     .arg(decoded[3].toInt())
                                     .arg(decoded[4].toInt())
                                     .arg(decoded[5].toInt());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

// --- Automatic contrast ---------------------------------------------------------------------

// Grey pixels counted into encoded bins of the depth: count[i] pixels in bin i.
HistogramAssetData greyHistogram(int bits, const std::vector<int> &counts)
{
    // Maps each 16-bit value to itself, so pixels are counted under the value they were given. It
    // is built once and serves both table arguments of every histogram.
    static const std::vector<uint16_t> identity = [] {
        std::vector<uint16_t> table(65536);
        for (int i = 0; i < 65536; ++i)
            table[size_t(i)] = uint16_t(i);
        return table;
    }();
    int total = 0;
    for (const int count : counts)
        total += count;
    // A single row with one column per pixel to be counted. The width is at least 1, since the
    // total may be 0.
    MImage image(1, std::max(total, 1), 1, 3, 2, true, 0);
    int x = 0;
    // Lays the bins side by side along the row. A bin is the upper 8 bits of the depth, so bin 100
    // is written as 6400 at 14 bits and as 25600 at 16 bits.
    for (size_t bin = 0; bin < counts.size(); ++bin)
        for (int i = 0; i < counts[bin]; ++i, ++x)
            for (int k = 0; k < 3; ++k)
                imagetest::at16(image, x, 0, k) = uint16_t(bin << (bits - 8));
    HistogramAssetData data;
    data.reset(bits, identity.data(), identity.data());
    // With no pixels asked for, the single placeholder pixel must not be counted, so the histogram
    // stays as reset left it.
    if (total) {
        EXPECT_TRUE(data.tabulate(image, QRect(0, 0, total, 1)));
    }
    return data;
}

TEST_F(CurvesWidgetTest, ClipLevelsOfSyntheticHistogramsFollowTheClipShares)
{
    if (!modelAvailable())
        GTEST_SKIP() << "python3 with NumPy is needed for the clip model";
    struct Case
    {
        const char *what;
        int bits;
        std::vector<int> counts;
        double shadow, highlight;
    };
    // The totals are 1024, 555, 1000 and 1000 pixels. In the flat one a clip of 0.2 % is about 2
    // pixels, less than the 4 in a bin, while 5 % is about 51 pixels and reaches across a dozen
    // bins. In the dark one the lowest bin alone holds over half of the pixels.
    std::vector<int> spread(256, 4), darkHeavy(256, 1), brightEnd(256, 0), one(256, 0);
    darkHeavy[0] = 300;
    brightEnd[1] = 500;
    brightEnd[255] = 500;
    one[100] = 1000;
    const Case cases[] = {
            {"spread at 14 bits", 14, spread, 0.2, 0.2},
            {"a heavy lowest bin", 14, darkHeavy, 0.2, 0.2},
            {"wide clips", 14, spread, 5.0, 10.0},
            {"no clipping", 14, spread, 0.0, 0.0},
            {"the ends at 14 bits", 14, brightEnd, 1.0, 1.0},
            {"one bin at 16 bits", 16, one, 0.2, 0.2},
            {"empty", 14, std::vector<int>(256, 0), 0.2, 0.2},
    };
    // One request carries every case, in table order, so the answers can be matched by index and
    // the model starts once.
    QJsonArray requests;
    for (const Case &c : cases) {
        QJsonArray lum;
        for (const int n : c.counts)
            lum.append(n);
        requests.append(QJsonObject{{"luminance", lum}, {"bits", c.bits}, {"shadow", c.shadow}, {"highlight", c.highlight}});
    }
    const QJsonArray expected = askModel(QJsonObject{{"clip", requests}}).value("clip").toArray();
    ASSERT_EQ(expected.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const curves::ClipLevels levels = curves::clipLevels(greyHistogram(cases[i].bits, cases[i].counts),
                                                             float(cases[i].shadow), float(cases[i].highlight), nullptr);
        EXPECT_EQ(levels.low, expected[qsizetype(i)].toObject().value("low").toInt());
        EXPECT_EQ(levels.high, expected[qsizetype(i)].toObject().value("high").toInt());
    }
    // The ends of the 14-bit range widen to the ends of 16 bits; 64 becomes 256.
    const curves::ClipLevels none = curves::clipLevels(greyHistogram(14, spread), 0, 0, nullptr);
    EXPECT_EQ(none.low, 0);
    EXPECT_EQ(none.high, 65535);
    // Bin 1 holds 10 of 1000 pixels, more than the 5 that 0.5 % may clip, so the low level stays
    // in it: value 64 at 14 bits.
    std::vector<int> second(256, 0);
    second[1] = 10;
    second[2] = 990;
    EXPECT_EQ(curves::clipLevels(greyHistogram(14, second), 0.5, 0, nullptr).low, 256);
}

TEST_F(CurvesWidgetTest, AutoContrastSetsTheRgbLevelsOrSaysWhyNot)
{
    // The version's own auto-level histogram, counted from its pipeline.
    const auto standIn = VersionChildMakers::installed().histogram;
    // Installed before the picture is made, so that the new version's auto-level histogram is made
    // by it and is a real HistogramAsset.
    VersionChildMakers::installed().histogram = [](const AssetPtr<VersionAsset> &version, int step, int mip) -> Asset * {
        return new HistogramAsset(version, step, mip);
    };
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("contrast.jpg"));
    m_curves->hotnessChangedAWhileAgo(version);
    m_version = version;
    curves::CurveSet before = stored();
    // A mark in a colour channel, which the command must leave alone.
    before.inLow.set(0, 2, 1234);
    store(before);
    // The histogram the command counts, held in use until it has been read: once the editor lets
    // go of it, an allocator that earlier tests filled may purge it, and its data is empty then.
    AutoUser counted;
    counted.use(version->autoLevelHistogram());
    auto *histogram = dynamic_cast<HistogramAsset *>(version->autoLevelHistogram().asset());
    ASSERT_TRUE(histogram);
    // The command may arrive only when the histogram has been counted, so the loop below runs
    // events until it appears on the stack or a minute has passed.
    m_curves->autoContrast();
    QElapsedTimer clock;
    clock.start();
    while (Commander::the()->count() == 0 && clock.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->text(0), QStringLiteral("Auto Contrast"));
    ASSERT_GT(histogram->data().samples(), 0u) << "the counted histogram was purged";
    // The expected levels come from the same function on the same data. This checks the shares,
    // the gamma table and the channel that the command uses; the clipping itself is compared with
    // the model in the test before.
    const curves::ClipLevels levels = curves::clipLevels(histogram->data(), 0.2f, 0.2f, Zezurude::sRgbLut()->gammaLut());
    EXPECT_EQ(stored().inLow.get(0, 0), levels.low);
    EXPECT_EQ(stored().inHigh.get(0, 0), levels.high);
    EXPECT_EQ(stored().inLow.get(0, 2), 1234) << "the colour channels keep their levels";
    counted.clear();

    lumoratest::MessageCapture messages;
    // The histogram may be counted again first: the message follows its completion.
    const auto says = [&messages](const char *text) {
        QElapsedTimer waited;
        waited.start();
        while (!messages.contains(QString::fromLatin1(text)) && waited.elapsed() < 60000)
            QTest::qWait(20);
        return messages.contains(QString::fromLatin1(text));
    };
    Settings *settings = settingsOf(version);
    // There is no layer 77, so the command finds no current layer. The real one is selected again
    // before the next refusal is tried, or this message would come first.
    settings->setCurrentLayer(77);
    m_curves->autoContrast();
    EXPECT_TRUE(says("Invalid layer in auto contrast."));
    settings->setCurrentLayer(0);
    // The pointer is kept so that the same option list can be put back after the check.
    OptionList *options = settings->mainLayer()->options();
    settings->mainLayer()->setOptions(nullptr);
    m_curves->autoContrast();
    EXPECT_TRUE(says("Settings are invalid auto contrast."));
    settings->mainLayer()->setOptions(options);
    // A version whose auto-level histogram is no histogram.
    VersionChildMakers::installed().histogram = standIn;
    m_curves->hotnessChangedAWhileAgo(m_version = picture(QStringLiteral("stand-in.jpg")));
    m_curves->autoContrast();
    EXPECT_TRUE(says("Problem getting version histogram for auto contrast."));
    // Still the one command from the successful run: none of the three refusals added another.
    EXPECT_EQ(Commander::the()->count(), 1);
}

// A picture far below a million pixels still has its ends clipped: its histogram is taken at a
// level holding enough pixels for the clip shares (0.2 % each) to be whole pixels. Grey 60 to 190
// across 240 x 160 pixels (38,400) gives the levels of its first and last columns, within one
// histogram bin and the JPEG's rounding; at mip 4 (150 pixels) nothing was clipped, 0 and 65535.
TEST_F(CurvesWidgetTest, AutoContrastClipsTheEndsOfASmallPicture)
{
    const auto standIn = VersionChildMakers::installed().histogram;
    VersionChildMakers::installed().histogram = [](const AssetPtr<VersionAsset> &version, int step, int mip) -> Asset * {
        return new HistogramAsset(version, step, mip);
    };
    QImage image(240, 160, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        // Integer rounding to the nearest, by adding half of 239. The first column is exactly 60
        // and the last 60 + 31189 / 239 = 190.
        const int grey = 60 + (130 * x + 119) / 239;
        for (int y = 0; y < image.height(); ++y)
            image.setPixelColor(x, y, QColor(grey, grey, grey));
    }
    ASSERT_TRUE(image.save(pathOf(QStringLiteral("small.jpg")), "JPG", 100));
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("small.jpg"));
    ASSERT_FALSE(version.isNull());
    // The settings and the image master must both be loaded, with 0 for success, before the level
    // for the histogram is asked for.
    ASSERT_EQ(waitFor(BaseAssetPtr(version->settingsAsset().get())), 0);
    ASSERT_EQ(waitFor(BaseAssetPtr(version->imageMaster().get())), 0);
    // Full size. Here 0.2 % of 38,400 is about 77 pixels, less than one column of 160, so the clip
    // ends inside the greys of the outer columns.
    EXPECT_EQ(version->autoLevelMip(), 0);
    m_curves->hotnessChangedAWhileAgo(version);
    m_version = version;
    // This test does not call store(), which would empty the stack, so it counts from whatever is
    // there.
    const int before = Commander::the()->count();
    m_curves->autoContrast();
    QElapsedTimer clock;
    clock.start();
    while (Commander::the()->count() == before && clock.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_EQ(Commander::the()->count(), before + 1);
    // One bin of the histogram, 256 of 65536, and three levels of the JPEG and the colour
    // conversion.
    const int tolerance = 256 + 3 * 257;
    // The factor 257 takes 8-bit values to 16 bits, 255 to 65535. The levels expected are 15420
    // and 48830, each within 1027.
    EXPECT_NEAR(stored().inLow.get(0, 0), 60 * 257, tolerance);
    EXPECT_NEAR(stored().inHigh.get(0, 0), 190 * 257, tolerance);
    VersionChildMakers::installed().histogram = standIn;
}

} // namespace
