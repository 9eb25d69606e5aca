// The Sequences page's value editor, typed into as a user would.

#include "PreferencesTestSupport.h"
#include "SequencesModel.h"
#include "SpinBoxDelegate.h"

#include <QSpinBox>
#include <QTableView>
#include <QTest>

namespace {

class SpinBoxDelegateTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        lumoratest::writeBytes(sequencesFile(), QByteArray("job:Wedding|||3\n"));
        startRenamer();
    }
};

} // namespace

// Values from 0 to 10,000,000 go in as typed; a longer number stops at the digit that would pass
// the limit.
TEST_F(SpinBoxDelegateTest, TypedValuesWithinTheRange)
{
    SequencesModel model;
    SpinBoxDelegate delegate;
    QTableView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(1, &delegate);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex value = model.index(0, 1);
    ASSERT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Wedding"));

    const struct
    {
        const char *typed;
        int stored;
    } cases[] = {{"0", 0}, {"10000000", 10000000}, {"10000001", 1000000}, {"250", 250}, {"-5", 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        view.setCurrentIndex(value);
        view.edit(value);
        auto *editor = view.findChild<QSpinBox *>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->minimum(), 0);
        EXPECT_EQ(editor->maximum(), SpinBoxDelegate::kMostValue);
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits and closes at the next turn of the loop, and the editor goes after.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view.findChild<QSpinBox *>(), nullptr);
        EXPECT_EQ(model.data(value, Qt::EditRole).toInt(), c.stored);
    }
}
