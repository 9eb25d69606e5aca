// The image count's texts from the browser's counts, and the position grid, which emits only
// when its placement changes.

#include "CImageCountWidget.h"
#include "HudTestSupport.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Feeds the count label from a replaceable class-wide source and drives a nine-button position
// grid by calls and clicks. The label test installs a lambda as that source before it makes the
// widget, so the text must be right both from construction and after imageCountChanged(). The grid
// test shows its widget first, because the mouse clicks and the compared button coordinates need a
// laid-out window, and it counts emissions with a signal spy.
TEST(CImageCountWidget, TheTextCountsShownSelectedAndHiddenImages)
{
    const struct
    {
        const char *what;
        // The counts are total, shown and selected: {10, 7, 2} reads as 2 selected of 7, with 10 -
        // 7 = 3 hidden.
        std::optional<CImageCountWidget::Counts> counts;
        const char *text;
    } cases[] = {
            {"no browser", std::nullopt, "0 image(s)"},
            {"ten, three hidden", CImageCountWidget::Counts{10, 7, 0}, "7 image(s) (3 hidden)"},
            {"two of them selected", CImageCountWidget::Counts{10, 7, 2}, "2 selected of 7 image(s) (3 hidden)"},
            {"nothing hidden", CImageCountWidget::Counts{7, 7, 1}, "1 selected of 7 image(s)"},
            {"an empty folder", CImageCountWidget::Counts{0, 0, 0}, "0 image(s)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CImageCountWidget::setCountSource([&c] { return c.counts; });
        CImageCountWidget count;
        EXPECT_EQ(CImageCountWidget::current(), &count);
        EXPECT_EQ(count.text(), QLatin1String(c.text)) << "made";
        count.imageCountChanged();
        EXPECT_EQ(count.text(), QLatin1String(c.text));
    }
    // The source outlives each widget and its last lambda refers to the local cases array, so it
    // is emptied before the array goes out of scope.
    CImageCountWidget::setCountSource({});
    EXPECT_EQ(CImageCountWidget::current(), nullptr) << "gone with its widget";
}

TEST(CPositionGrid, EmitsOnlyWhenThePlacementChangesByCallOrClick)
{
    CPositionGrid grid;
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy changed(&grid, &CPositionGrid::positionChanged);
    // Each value is 8, 16 or 32 plus 1, 2 or 4. The checks at the end show the order: 9 to 17
    // moves right, 17 to 18 moves down.
    const int all[] = {9, 17, 33, 10, 18, 34, 12, 20, 36};
    for (int position : all) {
        auto *button = grid.findChild<QRadioButton *>(QStringLiteral("position%1").arg(position));
        ASSERT_NE(button, nullptr) << position;
        EXPECT_FALSE(button->isChecked()) << "none checked at first";
    }
    grid.setPosition(9);
    EXPECT_EQ(changed.count(), 1) << "16 matches no button, so the first one emits";
    grid.setPosition(9);
    EXPECT_EQ(changed.count(), 1);
    // 16 has no 1, 2 or 4 in it and 40 is 32 + 8, so neither names a button and the 9 stays.
    grid.setPosition(16);
    grid.setPosition(40);
    EXPECT_EQ(grid.position(), 9) << "no placement: ignored";
    auto *bottomRight = grid.findChild<QRadioButton *>(QStringLiteral("position36"));
    QTest::mouseClick(bottomRight, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).toInt(), 36);
    QTest::mouseClick(bottomRight, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 2) << "the checked button clicked again";
    // The rows run top to bottom, left to right.
    EXPECT_LT(grid.findChild<QRadioButton *>(QStringLiteral("position9"))->x(),
              grid.findChild<QRadioButton *>(QStringLiteral("position17"))->x());
    EXPECT_LT(grid.findChild<QRadioButton *>(QStringLiteral("position17"))->y(),
              grid.findChild<QRadioButton *>(QStringLiteral("position18"))->y());
}

} // namespace
