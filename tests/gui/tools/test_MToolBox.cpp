/*
 * Checks how pinning reorders the panels of one tab and how that order carries over to a second
 * tool box. Both boxes come from the same helper, and the order is read back from the object names
 * of the tab's widgets. Pins are worked by mouse, by keyboard and by direct calls. A new box
 * starts in its plain order and takes up the earlier pins only when restorePinned() is called.
 */
#include "MToolBox.h"
#include "ToolsTestSupport.h"

#include <QTest>
#include <QToolButton>

namespace {

class MToolBoxTest : public toolstest::ToolsTest
{
protected:
    // A tool box with the panels A, B and C in one tab at orders 0, 1 and 2, added out of order.
    static std::unique_ptr<MToolBox> makeBox()
    {
        auto box = std::make_unique<MToolBox>(false, nullptr, "Tools");
        box->addTab(QStringLiteral("T"), 0);
        for (const char *name : {"C", "A", "B"}) {
            auto *content = new QWidget;
            content->setObjectName(QString::fromLatin1(name));
            // The order is the letter's distance from 'A', so C is added first but with order 2.
            EXPECT_EQ(box->addWidget(content, QStringLiteral("T"), name[0] - 'A', true), 0);
        }
        return box;
    }
    static QStringList order(const MToolBox &box)
    {
        QStringList out;
        for (QWidget *widget : box.widgetsOfTab(QStringLiteral("T")))
            out << widget->objectName();
        return out;
    }
    static QToolButton *pinOf(const MToolBox &box, const QString &panel)
    {
        // The pin is not inside the content widget but below the content's parent, so the search
        // starts there.
        for (QWidget *widget : box.widgetsOfTab(QStringLiteral("T")))
            if (widget->objectName() == panel)
                return widget->parentWidget()->findChild<QToolButton *>(QStringLiteral("panelPin"));
        return nullptr;
    }
};

TEST_F(MToolBoxTest, PinnedPanelsComeFirstInTheOrderTheyWerePinnedAndStaySoNextRun)
{
    {
        const auto box = makeBox();
        EXPECT_EQ(order(*box), (QStringList{"A", "B", "C"}));
        QTest::mouseClick(pinOf(*box, QStringLiteral("C")), Qt::LeftButton);
        EXPECT_EQ(order(*box), (QStringList{"C", "A", "B"}));
        // The pin is reachable by keyboard too.
        QToolButton *pinB = pinOf(*box, QStringLiteral("B"));
        EXPECT_TRUE(pinB->focusPolicy() & Qt::TabFocus);
        QTest::keyClick(pinB, Qt::Key_Space);
        EXPECT_EQ(order(*box), (QStringList{"C", "B", "A"}));
        EXPECT_TRUE(box->isPinned(QStringLiteral("T"), QStringLiteral("B")));
        EXPECT_TRUE(box->setPinned(QStringLiteral("T"), QStringLiteral("C"), false));
        EXPECT_EQ(order(*box), (QStringList{"B", "A", "C"}));
        EXPECT_FALSE(pinOf(*box, QStringLiteral("C"))->isChecked());
        EXPECT_FALSE(box->setPinned(QStringLiteral("T"), QStringLiteral("Nowhere"), true));
    }
    // The first box is gone by now, so the pins must have been kept outside it.
    const auto next = makeBox();
    EXPECT_EQ(order(*next), (QStringList{"A", "B", "C"}));
    next->restorePinned();
    EXPECT_EQ(order(*next), (QStringList{"B", "A", "C"}));
    EXPECT_TRUE(pinOf(*next, QStringLiteral("B"))->isChecked());
    EXPECT_FALSE(next->isPinned(QStringLiteral("T"), QStringLiteral("C")));
}

} // namespace
