// The colour well with QTest's mouse: its swatch in each look (grabbed), the colour question on
// a click, what a checkable or display-only well does instead, and the form loader's row.

#include "CColorWell.h"
#include "CustomWidgetFactory.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

QRgb shownAt(QWidget &widget, QPointF point)
{
    const QImage image = widget.grab().toImage();
    const QPointF device = point * image.devicePixelRatio();
    return image.pixel(int(device.x()), int(device.y())) | 0xff000000;
}

// A 1-pixel outline on a pixel edge covers parts of two pixels, so its colour is read as what it
// adds: a grey outline over a blue swatch leaves red and green equal, the darker the outline the
// lower the blue.
void expectOutline(QRgb pixel, int grey, QRgb fill)
{
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_NEAR(qRed(pixel), grey / 2, grey / 2 + 2);
    if (grey > 0) {
        EXPECT_GT(qRed(pixel), 0);
    }
    EXPECT_LT(qBlue(pixel), qBlue(fill));
}

class CColorWellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_well.move(40, 40);
        m_well.resize(m_well.sizeHint());
        m_well.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_well));
    }

    lumoratest::ScriptedPrompter m_prompter;
    CColorWell m_well;
};

TEST_F(CColorWellTest, ANewWellIsABlueSquareInsetThreePixels)
{
    EXPECT_EQ(m_well.sizeHint(), QSize(20, 20));
    EXPECT_EQ(m_well.color(), QColor(0, 0, 255));
    EXPECT_EQ(shownAt(m_well, {10, 10}), qRgb(0, 0, 255));
    // The black outline runs along the square inset by 3; its corner is sharp.
    expectOutline(shownAt(m_well, {3.2, 10}), 0, qRgb(0, 0, 255));
    expectOutline(shownAt(m_well, {3.2, 3.2}), 0, qRgb(0, 0, 255));
    EXPECT_EQ(qBlue(shownAt(m_well, {1.2, 10})), qRed(shownAt(m_well, {1.2, 10}))) << "no swatch outside the inset";
}

TEST_F(CColorWellTest, AClickAsksForTheColourAndOnlyARealChangeIsAnnounced)
{
    QSignalSpy changes(&m_well, &CColorWell::colorChanged);
    m_prompter.scriptColor(QColor(255, 128, 0));
    QTest::mouseClick(&m_well, Qt::LeftButton);
    EXPECT_EQ(m_prompter.colorQuestions(), QStringList{QStringLiteral("#ff0000ff")});
    EXPECT_EQ(m_well.color(), QColor(255, 128, 0));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QColor>(), QColor(255, 128, 0));
    // A cancelled question changes nothing; nor does the colour it has.
    QTest::mouseClick(&m_well, Qt::LeftButton);
    m_well.setColor(QColor(255, 128, 0));
    EXPECT_EQ(changes.count(), 1);
    // The program's change is announced as the user's.
    m_well.setColor(Qt::green);
    EXPECT_EQ(changes.count(), 2);
    // The tool forms' refill reaches the slot by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&m_well, "setColor", Q_ARG(QColor, QColor(1, 2, 3))));
    EXPECT_EQ(m_well.color(), QColor(1, 2, 3));
}

TEST_F(CColorWellTest, APressedWellDarkensAndTheQuestionComesOnRelease)
{
    QTest::mousePress(&m_well, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(shownAt(m_well, {10, 10}), QColor(0, 0, 255).darker(200).rgb());
    expectOutline(shownAt(m_well, {3.2, 10}), 0x4e, QColor(0, 0, 255).darker(200).rgb());
    EXPECT_TRUE(m_prompter.colorQuestions().isEmpty());
    QTest::mouseRelease(&m_well, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(m_prompter.colorQuestions().size(), 1);
    EXPECT_EQ(shownAt(m_well, {10, 10}), qRgb(0, 0, 255));
}

TEST_F(CColorWellTest, ACheckableWellTogglesInAFrameAndAsksNothing)
{
    m_well.setCheckable(true);
    QTest::mouseClick(&m_well, Qt::LeftButton);
    EXPECT_TRUE(m_well.isChecked());
    EXPECT_TRUE(m_prompter.colorQuestions().isEmpty());
    expectOutline(shownAt(m_well, {3.2, 10}), 0x4e, qRgb(0, 0, 255));
    // The frame's gradient runs from #5C5C5C at the top to #747474 at the bottom.
    const QColor top = QColor::fromRgb(shownAt(m_well, {10, 1.5}));
    const QColor bottom = QColor::fromRgb(shownAt(m_well, {10, 18.2}));
    EXPECT_NEAR(top.red(), 0x5c, 6);
    EXPECT_NEAR(bottom.red(), 0x74, 6);
    EXPECT_EQ(top.red(), top.blue());
    EXPECT_EQ(bottom.red(), bottom.blue());
}

TEST_F(CColorWellTest, DisplayOnlyFillsTheWidgetAndTheModifiedFlagRoundsTheSwatch)
{
    m_well.setDisplayOnly(true);
    EXPECT_TRUE(m_well.isDisplayOnly());
    EXPECT_EQ(shownAt(m_well, {1.5, 10}), qRgb(0, 0, 255));
    expectOutline(shownAt(m_well, {0.2, 10}), 0, qRgb(0, 0, 255));
    QTest::mouseClick(&m_well, Qt::LeftButton);
    QTest::mousePress(&m_well, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(shownAt(m_well, {10, 10}), qRgb(0, 0, 255)) << "no pressed look";
    QTest::mouseRelease(&m_well, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(m_prompter.colorQuestions().isEmpty());

    m_well.setDisplayOnly(false);
    m_well.setWindowModified(true);
    // An ellipse: the inset square's corner is outside the swatch.
    EXPECT_NE(shownAt(m_well, {4.5, 4.5}), qRgb(0, 0, 255));
    EXPECT_EQ(shownAt(m_well, {10, 10}), qRgb(0, 0, 255));
}

TEST_F(CColorWellTest, TheFormLoaderMakesItAsColorButton)
{
    CustomWidgetFactory factory;
    QWidget parent;
    QWidget *made = factory.createWidget(QStringLiteral("ColorButton"), &parent, QStringLiteral("brush_color"));
    ASSERT_TRUE(qobject_cast<CColorWell *>(made));
    EXPECT_EQ(made->objectName(), QStringLiteral("brush_color"));
    EXPECT_EQ(made->parentWidget(), &parent);
}

} // namespace
