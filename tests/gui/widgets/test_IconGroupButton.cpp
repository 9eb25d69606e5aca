// The segmented control from grabbed images: the checked, hovered and plain segments, the
// separators, exclusivity, the buttons' own hover look switched off, and a second button under an
// id already used.

#include "CIconButton.h"
#include "IconGroupButton.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

namespace {

CIconButton *makeButton(QRgb normal, QRgb disabled)
{
    QIcon icon;
    // Selected gets the normal colour, so a red pixel means an enabled look and a blue one the
    // disabled look.
    for (const auto &[mode, colour] : {std::pair{QIcon::Normal, normal}, std::pair{QIcon::Disabled, disabled},
                                        std::pair{QIcon::Selected, normal}}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor::fromRgb(colour));
        icon.addPixmap(pixmap, mode, QIcon::Off);
        // The On state gets the same pixmap, so checking a button does not change its icon colour
        // and only the segment around it differs.
        icon.addPixmap(pixmap, mode, QIcon::On);
    }
    // Made without a parent: the caller owns it until a group accepts it.
    auto *button = new CIconButton;
    button->setIcon(icon);
    return button;
}

class IconGroupButtonTest : public ::testing::Test
{
protected:
    // Adds buttons under the ids 1 to count and shows the group, since hover and layout need a
    // window on screen.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            m_group.addButton(makeButton(qRgb(200, 0, 0), qRgb(0, 0, 200)), i + 1);
        m_group.move(40, 40);
        m_group.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_group));
        // Parks the pointer well outside the group at (40, 40), so no segment is hovered unless a
        // test moves it there.
        QCursor::setPos(QPoint(900, 900));
    }
    QImage grabbed() { return m_group.grab().toImage(); }
    // A pixel of the grabbed group in logical coordinates.
    QRgb at(const QImage &image, int x, int y) const
    {
        // The image is in device pixels: at a ratio of 2 the logical point (10, 3) is read at (20,
        // 6).
        const qreal ratio = image.devicePixelRatio();
        return image.pixel(int(x * ratio), int(y * ratio));
    }
    // A point of the segment of the button above the icon, where only the segment is painted.
    QPoint inSegment(int id)
    {
        CIconButton *button = m_group.button(id);
        // The icons start 4 pixels from the top, so row 3 is the last one above them.
        return QPoint(button->geometry().center().x(), 3);
    }

    IconGroupButton m_group;
};

TEST_F(IconGroupButtonTest, TheCheckedSegmentIsDarkestAndTheHoveredOneBetween)
{
    fill(3);
    // Three 16-pixel icons, two gaps of 7 and two ends of 8 make 78 wide; 4 above and 5 below the
    // icon make 25 high.
    ASSERT_EQ(m_group.size(), QSize(3 * 16 + 2 * 7 + 2 * 8, 4 + 16 + 5));
    m_group.button(1)->setChecked(true);
    QCursor::setPos(m_group.mapToGlobal(m_group.button(2)->geometry().center()));
    const QImage image = grabbed();
    const int checked = qGray(at(image, inSegment(1).x(), inSegment(1).y()));
    const int hovered = qGray(at(image, inSegment(2).x(), inSegment(2).y()));
    const int plain = qGray(at(image, inSegment(3).x(), inSegment(3).y()));
    // qGray is lower for darker colours, so the order is checked, hovered, plain from dark to
    // light.
    EXPECT_LT(checked, hovered);
    EXPECT_LT(hovered, plain);
    // The hovered button itself keeps its plain look: the segment marks the pointer.
    const QPoint middle = m_group.button(2)->geometry().center();
    // The alpha bits are forced on because qRgb gives an opaque colour, while the grabbed pixel
    // may not carry them.
    EXPECT_EQ(at(image, middle.x(), middle.y()) | 0xff000000, qRgb(200, 0, 0));
}

TEST_F(IconGroupButtonTest, ButtonsAreExclusiveUntilToldOtherwise)
{
    fill(3);
    QSignalSpy clicked(&m_group, qOverload<CIconButton *>(&IconGroupButton::buttonClicked));
    QSignalSpy ids(&m_group, qOverload<int>(&IconGroupButton::buttonClicked));
    QTest::mouseClick(m_group.button(1), Qt::LeftButton);
    QTest::mouseClick(m_group.button(2), Qt::LeftButton);
    EXPECT_FALSE(m_group.button(1)->isChecked());
    EXPECT_EQ(m_group.checkedButton(), m_group.button(2));
    QTest::mouseClick(m_group.button(2), Qt::LeftButton);
    EXPECT_TRUE(m_group.button(2)->isChecked()) << "an exclusive group keeps its checked button";
    // The third click changed no state yet was still announced: the signal reports clicks, not
    // changes.
    ASSERT_EQ(clicked.count(), 3);
    EXPECT_EQ(clicked.at(1).at(0).value<CIconButton *>(), m_group.button(2));
    EXPECT_EQ(ids.at(0).at(0).toInt(), 1);

    m_group.setExclusive(false);
    EXPECT_FALSE(m_group.exclusive());
    QTest::mouseClick(m_group.button(2), Qt::LeftButton);
    EXPECT_FALSE(m_group.button(2)->isChecked());
    EXPECT_EQ(m_group.checkedButton(), nullptr);
    // The pointer is moved away first, or a hover shade on segment 2 could pass for a checked one.
    QCursor::setPos(QPoint(900, 900));
    const QImage image = grabbed();
    EXPECT_EQ(at(image, inSegment(2).x(), inSegment(2).y()), at(image, inSegment(1).x(), inSegment(1).y()))
        << "the unchecked segment is back to the background";
}

TEST_F(IconGroupButtonTest, SeparatorsStandBetweenButtonsOnly)
{
    // Must stay the same shade the control paints its separators in, or the scan below finds
    // nothing.
    const QRgb border = m_group.palette().color(QPalette::Window).darker(178).rgb();
    const auto separators = [&](const QImage &image) {
        QList<int> found;
        // Leaves out 6 pixels at either end, so the control's own outline is not taken for a
        // separator.
        for (int x = 6; x < m_group.width() - 6; ++x)
            if ((at(image, x, m_group.height() / 2) | 0xff000000) == border)
                found << x;
        return found;
    };
    fill(1);
    EXPECT_TRUE(separators(grabbed()).isEmpty());
    m_group.addButton(makeButton(qRgb(200, 0, 0), qRgb(0, 0, 200)), 2);
    // The group is already on screen, so it has to be resized and laid out again before the cell
    // geometry below is read.
    m_group.adjustSize();
    QApplication::processEvents();
    auto *grid = static_cast<QGridLayout *>(m_group.layout());
    // right() is the cell's last pixel, so the 7-pixel gap runs from right + 1 to right + 7 and
    // its middle is right + 4.
    const int between = grid->cellRect(0, 0).right() + 4;
    EXPECT_EQ(separators(grabbed()), QList<int>{between});
}

TEST_F(IconGroupButtonTest, AnIdInUseIsRefusedWithALogLine)
{
    fill(2);
    CIconButton *first = m_group.button(1);
    // Has to exist before the refused call, as it collects the log line that call writes.
    lumoratest::MessageCapture capture;
    auto *again = makeButton(qRgb(0, 200, 0), qRgb(0, 0, 200));
    m_group.addButton(again, 1);
    EXPECT_TRUE(capture.hasLine(QStringLiteral("IconGroupButton::addButton - ID 1 is already in use.")));
    EXPECT_EQ(m_group.button(1), first);
    EXPECT_EQ(m_group.layout()->count(), 2);
    EXPECT_FALSE(again->isCheckable());
    // A refused button is neither altered nor taken over, so the test still owns it and deletes
    // it.
    delete again;
    // A null button is ignored and its id stays free.
    m_group.addButton(nullptr, 7);
    EXPECT_EQ(m_group.button(7), nullptr);
    // Added buttons are checkable and lose their own hover look.
    EXPECT_TRUE(first->isCheckable());
    EXPECT_FALSE(first->highlightOnHover());
}

} // namespace
