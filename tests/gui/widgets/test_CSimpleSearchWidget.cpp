// The search field with QTest's keys: when it tells the container selection controller, and
// what it tells it.

#include "CSimpleSearchWidget.h"
#include "ContainerSelectionListener.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// The controller's calls, with the field's text at each.
class RecordingController : public ContainerSelectionListener
{
public:
    void containerSelectionAboutToChange(QWidget *view) override
    {
        calls << QStringLiteral("about [%1]").arg(static_cast<CSimpleSearchWidget *>(view)->text());
    }
    void containerSelectionChanged(QWidget *view, bool addSelection) override
    {
        calls << QStringLiteral("changed [%1] %2").arg(static_cast<CSimpleSearchWidget *>(view)->text()).arg(addSelection);
    }
    QStringList calls;
};

TEST(CSimpleSearchWidget, ReturnSearchesOnlyWithATextAndEveryClearIsAChange)
{
    CSimpleSearchWidget field;
    RecordingController controller;
    field.setSelectionController(&controller);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Search"));

    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(controller.calls.isEmpty());
    QTest::keyClicks(&field, QStringLiteral("beach"));
    EXPECT_TRUE(controller.calls.isEmpty()) << "typing searches nothing";
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(controller.calls, (QStringList{QStringLiteral("about [beach]"), QStringLiteral("changed [beach] 0")}));
    EXPECT_EQ(field.searchString(), QStringLiteral("beach"));

    controller.calls.clear();
    field.clear();
    field.clear();
    EXPECT_EQ(controller.calls, (QStringList{QStringLiteral("about [beach]"), QStringLiteral("changed [] 0"),
                                             QStringLiteral("about []"), QStringLiteral("changed [] 0")}));

    // The undo and redo of a search set the text without searching.
    controller.calls.clear();
    field.setSearchString(QStringLiteral("dunes"));
    EXPECT_EQ(field.text(), QStringLiteral("dunes"));
    EXPECT_TRUE(controller.calls.isEmpty());
}

} // namespace
