// The selective colour panel: each edit emits the full text and the controls follow only the text
// that comes back, the control-to-field mapping, the reset gestures, picked colours against
// Python's colorsys, and the dropper that goes with the panel.

#include "CColorDropper.h"
#include "CColorWell.h"
#include "CIconButton.h"
#include "CSelectiveColorWidget.h"
#include "ColourToolsModel.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// The first argument of slider(), spinBox() and label() is the page, the second one of these
// values. They also index controlNames(), so their order has to stay that of the panel's own
// controls, counted from 0.
enum Control { kHue = 0, kSat, kLum, kRange, kDist, kSatFalloff, kValFalloff };

// The tests play the part of the panel's owner. They edit a control, take the text from
// dataChanged, and hand it back through setDataText() when the panel is meant to show it. Between
// those two steps the text and the controls may differ, and several tests look at exactly that
// moment.
class SelectiveColorPanel : public colourtoolstest::ColourToolsTest
{
protected:
    // The preference is written before the widget is constructed, so the panel finds the wanted
    // value from its first moment. The caller owns the panel, which is already shown: a child of a
    // hidden window would report itself as not visible whatever its own state.
    std::unique_ptr<CSelectiveColorWidget> panel(bool advanced)
    {
        (*m_globals)->appSettings()->setValue(QStringLiteral("/Preferences/SelectiveColorWidget/showAdvancedControls"),
                                              advanced);
        auto made = std::make_unique<CSelectiveColorWidget>();
        made->resize(300, 260);
        made->show();
        return made;
    }
    // The window as the emitted text describes it, read back through the option's own parser.
    static CColorParam windowOf(const QString &text, int index)
    {
        // A fresh object per call, so nothing from an earlier text can leak into the answer. The
        // window is returned as a copy because the object that param() points into ends with this
        // function. The index is not checked here.
        CSelectiveColorData data;
        data.setData(text);
        return *data.param(index);
    }
    // Sends the double click event alone, without the press and release that come before it from a
    // real mouse. sendEvent() delivers it before returning, so the spies can be read on the next
    // line, and the event can live on the stack.
    static void doubleClick(QWidget *widget, QPoint at)
    {
        QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Where the style draws the handle, asked as a style option of the slider's own state.
    static QRect handleOf(QSlider *slider)
    {
        // The option is filled by hand because QSlider's initStyleOption() is protected. The
        // rectangle is in the slider's coordinates and follows its position, so it has to be asked
        // for again after anything that may have moved the handle.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_All;
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    }
};

// Follows one edit round the whole loop: control, emitted text, setDataText(), controls. The count
// must stay at 1 after the refill, as a refill that emitted again would send the owner its own
// text as a new edit.
TEST_F(SelectiveColorPanel, AnEditEmitsTheWholeTextAndOnlyTheReturningTextMovesTheControls)
{
    auto colour = panel(false);
    QSignalSpy texts(colour.get(), &CSelectiveColorWidget::dataChanged);
    QSlider *hue = colour->slider(0, kHue);
    ASSERT_TRUE(hue);
    hue->setValue(25);
    ASSERT_EQ(texts.count(), 1);
    const QString text = texts.last().first().toString();
    EXPECT_EQ(windowOf(text, 0).hue, 25.0);
    // setValue(25) has moved the slider itself, so the box beside it is what shows that the panel
    // has not yet taken the new value.
    EXPECT_EQ(colour->spinBox(0, kHue)->value(), 0) << "the box moved before the text came back";
    colour->setDataText(text);
    EXPECT_EQ(colour->spinBox(0, kHue)->value(), 25);
    EXPECT_EQ(colour->slider(0, kHue)->value(), 25);
    EXPECT_EQ(texts.count(), 1) << "the refill flowed back as an edit";
    // The window-modified flag of a page button marks a window that differs from its defaults. The
    // loop below expects it cleared again by the empty text.
    EXPECT_TRUE(colour->colorButtons()->button(0)->isWindowModified());
    // A spin box edit on another page addresses that page's window.
    colour->colorButtons()->button(4)->click();
    colour->spinBox(4, kLum)->setValue(-40);
    EXPECT_EQ(windowOf(texts.last().first().toString(), 4).lum, -40.0);
    // Window 0 keeps its 25 in a text caused by an edit of window 4: each text carries all the
    // windows, not just the change.
    EXPECT_EQ(windowOf(texts.last().first().toString(), 0).hue, 25.0);
    // An empty text: every window at its default, the custom pages disabled and white.
    colour->setDataText(QString());
    // Pages 0 to 5 stay enabled on an empty text, while those from 6 on are the custom ones and
    // have nothing to adjust until a colour is picked for them.
    for (int i = 0; i < CSelectiveColorData::kWindows; ++i) {
        EXPECT_FALSE(colour->colorButtons()->button(i)->isWindowModified()) << i;
        EXPECT_EQ(colour->slider(i, kHue)->isEnabled(), i < 6) << i;
        EXPECT_EQ(colour->spinBox(i, kRange)->value(), 20) << i;
    }
    // static_cast does no check at run time, so it may be used only for ids whose button really is
    // a CColorWell, as with the custom pages.
    EXPECT_EQ(static_cast<CColorWell *>(colour->colorButtons()->button(9))->color(), QColor(Qt::white));
    // The hidden text field never shows.
    EXPECT_FALSE(colour->findChild<QLineEdit *>(QStringLiteral("selective_color_edit"))->isVisible());
}

TEST_F(SelectiveColorPanel, ControlsMapToTheirFields)
{
    auto colour = panel(true);
    colour->colorButtons()->button(2)->click();
    QSignalSpy texts(colour.get(), &CSelectiveColorWidget::dataChanged);
    struct Case
    {
        int control;
        int entered;
        // A pointer to member lets one table reach a different double of CColorParam per row. It
        // is applied below with .* to the window read from the text.
        double CColorParam::*field;
        double stored;
    };
    // Falloffs are entered in percent and stored as fractions, so 37 becomes 0.37 and 100 becomes
    // 1.0. Distance has a lower limit of 1, so 0 is stored as 1.0. The other values are stored as
    // entered.
    const Case cases[] = {
            {kSatFalloff, 37, &CColorParam::satFalloff, 0.37},
            {kValFalloff, 100, &CColorParam::valFalloff, 1.0},
            {kDist, 0, &CColorParam::dist, 1.0},
            {kDist, 180, &CColorParam::dist, 180.0},
            {kRange, 120, &CColorParam::window, 120.0},
            {kSat, -100, &CColorParam::sat, -100.0},
    };
    for (const Case &c : cases) {
        // A spin box emits nothing when set to the value it already has. A box at 37 that is to
        // receive 37 therefore goes to 38 first, and the next line brings it back. When the values
        // differ, this line already enters the right one and the next changes nothing.
        colour->spinBox(2, c.control)->setValue(c.entered == colour->spinBox(2, c.control)->value() ? c.entered + 1 : c.entered);
        colour->spinBox(2, c.control)->setValue(c.entered);
        EXPECT_DOUBLE_EQ(windowOf(texts.last().first().toString(), 2).*c.field, c.stored)
                << CSelectiveColorWidget::controlNames()[size_t(c.control)];
    }
    // Distance 0 comes back as 1; a falloff of 0.159 shows as 15.
    colour->spinBox(2, kDist)->setValue(0);
    CSelectiveColorData data;
    data.setData(texts.last().first().toString());
    // 0.159 is 15.9 percent; the slider is expected to cut it to 15, where rounding would give 16.
    data.setValFalloff(2, 0.159);
    colour->setDataText(data.data());
    EXPECT_EQ(colour->spinBox(2, kDist)->value(), 1);
    EXPECT_EQ(colour->slider(2, kValFalloff)->value(), 15);
    colour->showMaskCheck(2)->click();
    EXPECT_TRUE(windowOf(texts.last().first().toString(), 2).showMask);
}

// Hue 25 and range 70 are both away from their defaults of 0 and 20, so a reset can be told from
// no change at all.
TEST_F(SelectiveColorPanel, DoubleClicksResetOnLabelsAndTheHandleButNotTheGroove)
{
    auto colour = panel(false);
    CSelectiveColorData start;
    start.setHue(0, 25);
    start.setWindow(0, 70);
    colour->setDataText(start.data());
    QSignalSpy texts(colour.get(), &CSelectiveColorWidget::dataChanged);
    doubleClick(colour->label(0, kHue), QPoint(3, 3));
    ASSERT_EQ(texts.count(), 1);
    EXPECT_EQ(windowOf(texts.last().first().toString(), 0).hue, 0.0);
    EXPECT_EQ(colour->slider(0, kHue)->value(), 25) << "the slider moves only when the text returns";

    QSlider *range = colour->slider(0, kRange);
    const QRect handle = handleOf(range);
    ASSERT_TRUE(handle.isValid());
    // Takes a point 20 pixels to the right of the handle at its mid-height, or to its left if that
    // would leave the slider. On a width of 200, a handle ending at 150 gives 170, while one
    // ending at 190 would give 210 and so falls back to the left.
    const QPoint groove = handle.right() + 20 < range->width() ? QPoint(handle.right() + 20, handle.center().y())
                                                               : QPoint(handle.left() - 20, handle.center().y());
    doubleClick(range, groove);
    // Beside the handle the click takes its usual course (the slider pages), but nothing resets.
    for (const QList<QVariant> &emitted : texts)
        EXPECT_NE(windowOf(emitted.first().toString(), 0).window, 20.0) << "a double click on the groove reset the range";
    // Paging may have emitted texts of its own, so the count is taken afresh here instead of
    // assuming a fixed number.
    const int afterGroove = texts.count();
    // The handle is located again because the groove click may have moved it. Its top left pixel
    // still belongs to the rectangle, so this tests the border of the hit area.
    doubleClick(range, handleOf(range).topLeft());
    ASSERT_EQ(texts.count(), afterGroove + 1) << "the handle's edge did not reset";
    EXPECT_EQ(windowOf(texts.last().first().toString(), 0).window, 20.0);

    // An empty custom window: its slider is disabled, its labels are not.
    colour->colorButtons()->button(7)->click();
    QSlider *disabled = colour->slider(7, kRange);
    EXPECT_FALSE(disabled->isEnabled());
    const int beforeEmpty = texts.count();
    // QWidget drops mouse events while it is disabled, so this double click has no effect and the
    // label remains the way to reset.
    doubleClick(disabled, handleOf(disabled).center());
    EXPECT_EQ(texts.count(), beforeEmpty);
    doubleClick(colour->label(7, kRange), QPoint(2, 2));
    EXPECT_EQ(texts.count(), beforeEmpty + 1);
    // 20 is also what an untouched window holds, so the extra emission, more than this value,
    // shows that the label reacted.
    EXPECT_EQ(windowOf(texts.last().first().toString(), 7).window, 20.0);
}

TEST_F(SelectiveColorPanel, PickedColoursFollowTheirHues)
{
    if (!colourtoolstest::modelAvailable())
        GTEST_SKIP() << "python3 is needed for the hue model";
    // The order matters: entries 5 and 6 are picked again below and compared with hues[5] and
    // hues[6]. For (0, 170, 255) the hue is 240 - 60 * 170 / 255 = 200, for (40, 90, 200) it is
    // 240 - 60 * 50 / 160 = 221.25.
    const QList<QColor> colours{QColor(255, 0, 0), QColor(0, 0, 0), QColor(255, 255, 255), QColor(128, 128, 128),
                                QColor(255, 255, 0), QColor(0, 170, 255), QColor(40, 90, 200), QColor(201, 13, 77)};
    QJsonArray request;
    for (const QColor &c : colours)
        request << QJsonArray{c.red(), c.green(), c.blue()};
    const QJsonArray hues =
            colourtoolstest::askModel({{QStringLiteral("hues"), request}}).value(QStringLiteral("hues")).toArray();
    ASSERT_EQ(hues.size(), colours.size());
    for (int i = 0; i < colours.size(); ++i)
        EXPECT_NEAR(CSelectiveColorData::hueFromColor(colours[i]), hues[i].toDouble(), 1e-9) << colours[i].name().toStdString();

    auto colour = panel(false);
    QSignalSpy texts(colour.get(), &CSelectiveColorWidget::dataChanged);
    QButtonGroup *buttons = colour->colorButtons();
    // Greys and red have hue 0: the red button is checked, nothing else changes.
    buttons->button(8)->click();
    for (const QColor &grey : {QColor(0, 0, 0), QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 0)}) {
        // Checks button 8 again in each round, so that a checked red button must come from this
        // colour and not from the round before.
        buttons->button(8)->click();
        // Emitting the well's signal directly stands in for a user choosing a colour, without
        // opening any dialog.
        emit colour->pageWell(8)->colorChanged(grey);
        EXPECT_TRUE(buttons->button(0)->isChecked()) << grey.name().toStdString();
        EXPECT_EQ(colour->currentPage(), 8);
    }
    emit colour->pageWell(8)->colorChanged(QColor(255, 255, 0));
    // Yellow has hue 60, which belongs to the second fixed window. Like hue 0 it only selects a
    // button, so no text has been emitted up to here.
    EXPECT_TRUE(buttons->button(1)->isChecked());
    EXPECT_EQ(texts.count(), 0);

    // Hue 200 on the page of "btnCstm3" with every custom window empty fills the first one.
    buttons->button(8)->click();
    const QColor sky(0, 170, 255);
    emit colour->pageWell(8)->colorChanged(sky);
    ASSERT_EQ(texts.count(), 1);
    EXPECT_EQ(colour->currentPage(), 6);
    EXPECT_TRUE(buttons->button(6)->isChecked());
    const QString text = texts.last().first().toString();
    EXPECT_NEAR(windowOf(text, 6).deg, hues[5].toDouble(), 1e-9);
    EXPECT_EQ(windowOf(text, 8).deg, 0.0) << "window 8 was filled";
    colour->setDataText(text);
    EXPECT_TRUE(buttons->button(6)->isWindowModified());
    EXPECT_EQ(static_cast<CColorWell *>(buttons->button(6))->color(), sky);
    EXPECT_TRUE(colour->slider(6, kHue)->isEnabled());
    // A new colour on the used window's page replaces it; its own hue only checks its button.
    emit colour->pageWell(6)->colorChanged(QColor(40, 90, 200));
    EXPECT_NEAR(windowOf(texts.last().first().toString(), 6).deg, hues[6].toDouble(), 1e-9);
    // The text has to go back first: only then does the panel know window 6 by its new hue, and
    // the same colour picked again can be recognised as already present.
    colour->setDataText(texts.last().first().toString());
    const int before = texts.count();
    // Moves the check mark away, so that finding button 6 checked afterwards can only be the work
    // of the pick.
    buttons->button(2)->click();
    emit colour->pageWell(6)->colorChanged(QColor(40, 90, 200));
    EXPECT_TRUE(buttons->button(6)->isChecked());
    EXPECT_EQ(texts.count(), before);
    buttons->button(6)->click();
    lumoratest::saveScreenshot(colour.get(), colour->devicePixelRatio() > 1 ? QStringLiteral("SelectiveColorPanel@2x")
                                                                             : QStringLiteral("SelectiveColorPanel"));
}

TEST_F(SelectiveColorPanel, TheDropperPicksForThePanelAndGoesWithIt)
{
    auto colour = panel(false);
    QSignalSpy texts(colour.get(), &CSelectiveColorWidget::dataChanged);
    colour->colorButtons()->button(6)->click();
    // A QPointer turns null when its object is destroyed, which lets the end of the test ask
    // whether the dropper is gone without touching freed memory.
    QPointer<CColorDropper> dropper = colour->dropper();
    ASSERT_TRUE(dropper);
    colour->dropperButton(6)->click();
    EXPECT_TRUE(dropper->isVisible());
    // A cancelled pick changes nothing.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is sent to the panel and not to the dropper, so the dropper has to notice a key meant
    // for another widget.
    QApplication::sendEvent(colour.get(), &escape);
    EXPECT_FALSE(dropper->isVisible());
    EXPECT_EQ(texts.count(), 0);
    // A pick over the panel's yellow button: the yellow window's button is checked.
    colour->dropperButton(6)->click();
    QWidget *yellow = colour->colorButtons()->button(1);
    const QPoint centre = yellow->rect().center();
    // The move, with no button held, places the dropper over the yellow button before the release
    // picks there. Both events carry the local and the global position of the same point.
    QMouseEvent move(QEvent::MouseMove, centre, yellow->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(yellow, &move);
    // repaint() paints at once, where update() would wait for the event loop and the screenshot
    // could show an older state.
    dropper->repaint();
    lumoratest::saveScreenshot(dropper, colour->devicePixelRatio() > 1 ? QStringLiteral("SelectiveColorDropper@2x")
                                                                        : QStringLiteral("SelectiveColorDropper"));
    QMouseEvent release(QEvent::MouseButtonRelease, centre, yellow->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(yellow, &release);
    ASSERT_TRUE(dropper->color().isValid());
    const double picked = CSelectiveColorData::hueFromColor(dropper->color());
    // The colour comes from the screen, so its hue need not be exactly 60. Hues 0 and 60 match
    // fixed windows and only check a button; any other hue must fill custom window 6 and emit one
    // text.
    if (picked != 0.0 && picked != 60.0) {
        ASSERT_EQ(texts.count(), 1) << "the picked colour was not applied";
        EXPECT_NEAR(windowOf(texts.last().first().toString(), 6).deg, picked, 1e-3);
    }
    // Shown again, then the panel goes: the dropper goes with it and stops watching.
    colour->dropperButton(6)->click();
    // The panel is destroyed in the middle of a pick, the case in which a leftover event filter or
    // override cursor would affect the whole application.
    colour.reset();
    EXPECT_TRUE(dropper.isNull()) << "the dropper outlived its panel";
    // With it gone no filter is left: a press reaches a widget as usual.
    QWidget probe;
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(1, 1), QPoint(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&probe, &press);
    EXPECT_FALSE(QApplication::overrideCursor()) << "the pick cursor stayed";
}

} // namespace
