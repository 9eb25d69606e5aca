// The brush panel: tool values set on the live brush at once and outside undo, typed values, the
// numbers shown, the exclusive paint modes and the blend mode as one undoable change.

#include "ContextViewTestSupport.h"

#include "BrushContextView.h"
#include "CColorWell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

namespace {

using namespace contextviewtest;

// One live brush and the panel showing it. The panel is a plain member, so it is constructed
// before SetUp installs the region manager and destroyed after TearDown has removed it; it learns
// of its region only through update().
class BrushContextViewTest : public ContextViewTest
{
protected:
    void SetUp() override
    {
        ContextViewTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it is checked
        // again here before a hot version is relied on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The intensity of 0.355 is 35.5 %, deliberately not a whole percent, so that truncated
        // and exact displays differ.
        hotWith({brush(0, 0, 20, 0.355)});
        panel.update(liveRegion());
    }
    // Looked up afresh on each call, so a check after an undo reads the region the settings hold
    // then. It is null when that region is no brush.
    CBrushRegion *liveBrush() const { return live<CBrushRegion>(); }

    BrushContextView panel;
};

TEST_F(BrushContextViewTest, TheSizeFollowsEverySliderStepOutsideUndo)
{
    auto *size = control<QSlider>(&panel, "sldrSize");
    // The slider stays pressed through the loop, so the brush has to follow each step before any
    // release.
    size->setSliderDown(true);
    for (int step : {30, 31, 57}) {
        size->setSliderPosition(step);
        EXPECT_EQ(liveBrush()->brushSize(), step);
        EXPECT_EQ(control<QLineEdit>(&panel, "txtSize")->text(), QString::number(step));
    }
    size->setSliderDown(false);
    EXPECT_EQ(commands(), 0);
    // The stack is empty, so this undo has nothing to take back and the size stays 57 instead of
    // returning to 20.
    Commander::the()->undo();
    settle();
    EXPECT_EQ(liveBrush()->brushSize(), 57);
}

TEST_F(BrushContextViewTest, TypedSizesAreKeptToTheBrushRange)
{
    auto *size = control<QSlider>(&panel, "sldrSize");
    auto *field = control<QLineEdit>(&panel, "txtSize");
    // Text that is no number is refused: the brush keeps the size before it.
    const struct {
        const char *typed;
        int brush;
    } cases[] = {{"1000", 400}, {"abc", 400}, {"150", 150}, {"-7", 2}, {"99999999999", 400}, {"", 400}};
    // The rows run in order on one brush, and refused text keeps the size left by the row before:
    // "abc" stays at the 400 that "1000" was cut to. The "-7" row brings the size down to 2, so
    // the 400 after it shows that a number too large for an int is limited, not refused.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.typed);
        typeInto(field, QString::fromLatin1(row.typed));
        EXPECT_EQ(liveBrush()->brushSize(), row.brush);
        EXPECT_EQ(size->value(), row.brush);
        EXPECT_EQ(field->text(), QString::number(row.brush));
    }
    EXPECT_EQ(commands(), 0);
}

TEST_F(BrushContextViewTest, ShowsTheIntensityTruncatedOnTheSliderAndWholeInTheField)
{
    EXPECT_EQ(control<QSlider>(&panel, "sldrIntensity")->value(), 35);
    EXPECT_EQ(control<QLineEdit>(&panel, "txtIntensity")->text(), QStringLiteral("35.5"));
    // A typed value is kept to the slider's 1 to 100 %, which every later stroke takes; text
    // that is no number changes nothing.
    const struct {
        const char *typed;
        double intensity;
    } typed[] = {{"150", 1.0}, {"5000", 1.0}, {"-300", 0.01}, {"0", 0.01}, {"abc", 0.01}, {"60", 0.6}};
    for (const auto &row : typed) {
        SCOPED_TRACE(row.typed);
        typeInto(control<QLineEdit>(&panel, "txtIntensity"), QString::fromLatin1(row.typed));
        EXPECT_DOUBLE_EQ(liveBrush()->intensity(), row.intensity);
        // The typed percentages come out whole, so rounding only removes floating-point error: 0.6
        // gives 60.
        EXPECT_EQ(control<QSlider>(&panel, "sldrIntensity")->value(), qRound(row.intensity * 100));
        EXPECT_EQ(control<QLineEdit>(&panel, "txtIntensity")->text(), QString::number(qRound(row.intensity * 100)));
    }
    control<QSlider>(&panel, "sldrIntensity")->setValue(40);
    EXPECT_DOUBLE_EQ(liveBrush()->intensity(), 0.4);
    EXPECT_EQ(commands(), 0);
}

TEST_F(BrushContextViewTest, ThePaintModesAreExclusive)
{
    auto *normal = control<QToolButton>(&panel, "btnBrushAdd");
    auto *eraser = control<QToolButton>(&panel, "btnBrushErase");
    EXPECT_TRUE(normal->isChecked());
    EXPECT_FALSE(eraser->isChecked());
    eraser->click();
    EXPECT_EQ(liveBrush()->paintMode(), CBrushRegion::Eraser);
    EXPECT_FALSE(normal->isChecked());
    normal->click();
    EXPECT_EQ(liveBrush()->paintMode(), CBrushRegion::Normal);

    // Sets the mode behind the panel's back; after update() the buttons must show it.
    liveBrush()->setPaintMode(CBrushRegion::Eraser);
    panel.update(liveRegion());
    EXPECT_TRUE(eraser->isChecked());
    EXPECT_FALSE(normal->isChecked());
    EXPECT_EQ(commands(), 0);
}

TEST_F(BrushContextViewTest, StrokesAndColourAreSetOnTheLiveBrush)
{
    control<QCheckBox>(&panel, "chkStrokes")->setChecked(!liveBrush()->doesShowStrokes());
    // Read again after the first flip, because a checkbox signals only when its state changes: the
    // next call must ask for the opposite of what the brush now has.
    const bool shown = liveBrush()->doesShowStrokes();
    control<QCheckBox>(&panel, "chkStrokes")->setChecked(!shown);
    EXPECT_EQ(liveBrush()->doesShowStrokes(), !shown);
    control<CColorWell>(&panel, "clrBrush")->setColor(QColor(12, 200, 40));
    EXPECT_EQ(liveBrush()->brushColor(), QColor(12, 200, 40));
    EXPECT_EQ(commands(), 0);
}

TEST_F(BrushContextViewTest, TheBlendModeIsOneUndoableChange)
{
    const QString before = packet();
    control<QComboBox>(&panel, "comboBlend")->setCurrentIndex(1);
    // Unlike the tool values above, the blend mode goes through the command stack. A fatal check,
    // since the lines below need that command.
    ASSERT_EQ(commands(), 1);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Change Blending Mode"));
    EXPECT_EQ(liveBrush()->blendMode(), SettingsRegion::Subtractive);
    // Showing the stored mode again posts nothing.
    panel.update(liveRegion());
    EXPECT_EQ(commands(), 1);
    // Compares the whole settings text, so an undo that left any other written setting changed
    // would fail as well.
    expectUndoGives(before);
}

} // namespace
