// The dock panel on its own: its open and closed layouts, what pinning stores and in which order
// it tells, the stored pinned size and order, the caption click and the keys it composes, read
// back from the settings file.

#include "DWidget.h"
#include "DWidgetHeader.h"
#include "ToolBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The tab name "Tools/T" and the panel name "A" behind "LastRun/". Tests append /Opened, /Pinned,
// /PinnedSize or /PinnedOrder to reach one stored value.
const QString kKey = QStringLiteral("LastRun/Tools/T/A");

class DWidgetTest : public toolboxtest::ToolBoxFixture
{
protected:
    // A panel named A with a content widget, kept under "LastRun/Tools/T/A".
    static std::unique_ptr<DWidget> makePanel(bool withTabName = true)
    {
        auto panel = std::make_unique<DWidget>(nullptr, "A");
        panel->setWidget(toolboxtest::namedContent(QStringLiteral("Content")));
        // Without a tab name settingsKey() stays empty and the panel stores nothing, which one
        // test below relies on.
        if (withTabName)
            panel->setTabName(QStringLiteral("Tools/T"));
        return panel;
    }
};

TEST_F(DWidgetTest, ANewPanelIsOpenCaptionedTestingAndHasStoredNothing)
{
    DWidget panel(nullptr, "A");
    panel.setTabName(QStringLiteral("Tools/T"));
    EXPECT_TRUE(panel.isOpen());
    EXPECT_FALSE(panel.isPinned());
    EXPECT_EQ(panel.order(), -1);
    EXPECT_EQ(panel.pinnedOrder(), -1);
    EXPECT_EQ(panel.prePinnedParent(), nullptr);
    EXPECT_EQ(panel.header()->caption()->text(), QStringLiteral("testing"));
    EXPECT_EQ(panel.contentFrame()->objectName(), QStringLiteral("dwidget_content_frame"));
    // The saved-state getters answer with defaults, opened and not pinned, and the empty store
    // checked after them shows that reading writes no entry.
    EXPECT_TRUE(panel.getSavedOpenedState());
    EXPECT_FALSE(panel.getSavedPinnedState());
    EXPECT_TRUE(stored().isEmpty());

    panel.setWidget(toolboxtest::namedContent(QStringLiteral("Histogram")));
    EXPECT_EQ(panel.header()->caption()->text(), QStringLiteral("Histogram"));
    EXPECT_EQ(panel.widget()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // findChildren searches the whole tree and no event loop has run since setWidget, so the
    // placeholder must have left the tree at once, not on a later event.
    EXPECT_EQ(panel.findChildren<QLabel *>().size(), 1) << "the placeholder is gone; the caption stays";
}

TEST_F(DWidgetTest, OpenAndClosedLayouts)
{
    // The size policy and the frame line are tied to the state: a closed panel is Fixed in height
    // whatever else is set, an open one is Expanding unless its height was fixed. The frame line
    // drops to 0 in the row that is both closed and pinned.
    const struct
    {
        const char *name;
        bool pinned;
        bool fixed;
        bool open;
        int lineWidth;
        QSizePolicy::Policy vertical;
    } cases[] = {
        {"open", false, false, true, 1, QSizePolicy::Expanding},
        {"open, fixed height", false, true, true, 1, QSizePolicy::Fixed},
        {"open, pinned", true, false, true, 1, QSizePolicy::Expanding},
        {"closed", false, false, false, 1, QSizePolicy::Fixed},
        {"closed, pinned", true, false, false, 0, QSizePolicy::Fixed},
        {"closed, fixed height", false, true, false, 1, QSizePolicy::Fixed},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // In a window of its own, as a panel stands in its page.
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        const auto owned = makePanel();
        DWidget *panel = owned.get();
        column->addWidget(panel);
        // The stretch takes the spare height of the 400 pixel window, so a closed panel can be
        // measured at its own height.
        column->addStretch(1);
        window.resize(240, 400);
        window.show();
        panel->setFixedHeightWhenOpen(row.fixed);
        if (row.pinned)
            panel->setPinned(true);
        // The spy starts after the fixed height and the pin are set, so the one signal it counts
        // comes from setOpen. The rows with open true call setOpen on a panel that is open
        // already, and the signal is expected all the same.
        QSignalSpy sizes(panel, &DWidget::sizeChanged);
        panel->setOpen(row.open);
        // An ASSERT, because the next line indexes the first signal.
        ASSERT_EQ(sizes.size(), 1);
        EXPECT_EQ(sizes[0][0].value<QWidget *>(), panel);
        // Lets the window's layout settle, since the height compared below is the one the layout
        // gave.
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->isOpen(), row.open);
        EXPECT_EQ(panel->header()->discloseButton()->isChecked(), row.open);
        // isHidden reads the frame's own hidden flag, so the answer does not depend on whether the
        // window is showing.
        EXPECT_EQ(panel->contentFrame()->isHidden(), !row.open);
        EXPECT_EQ(panel->contentFrame()->lineWidth(), row.lineWidth);
        EXPECT_EQ(panel->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        EXPECT_EQ(panel->sizePolicy().verticalPolicy(), row.vertical);
        if (row.open) {
            EXPECT_EQ(panel->minimumHeight(), 0);
            EXPECT_EQ(panel->maximumHeight(), QWIDGETSIZE_MAX);
        } else {
            // As high as its header and its own frame.
            const QMargins frame = panel->contentsMargins();
            EXPECT_EQ(panel->height(), panel->header()->height() + frame.top() + frame.bottom());
            EXPECT_EQ(panel->minimumHeight(), panel->maximumHeight());
        }
        EXPECT_EQ(stored().value(kKey + QStringLiteral("/Opened")), row.open ? QStringLiteral("true") : QStringLiteral("false"));
        // A show applies the state again, unstored.
        window.hide();
        // Drops the signal from setOpen, so that the count of one below belongs to the second show
        // alone.
        sizes.clear();
        window.show();
        EXPECT_EQ(sizes.size(), 1);
        EXPECT_EQ(panel->contentFrame()->isHidden(), !row.open);
        // Takes the panel out of the layout and the window, which leaves owned as its sole owner
        // when the row ends.
        column->removeWidget(panel);
        panel->setParent(nullptr);
    }
}

TEST_F(DWidgetTest, PinningStoresBeforeItTellsAndTheSizeComesBackAfter)
{
    const auto panel = makePanel();
    panel->resize(210, 170);
    QStringList events;
    // These two are filled inside the signal handler. They freeze what was stored and how large
    // the panel was at that moment, which is how the order of store, signal and resize becomes
    // visible.
    QMap<QString, QString> storedAtSignal;
    QSize sizeAtSignal;
    QObject::connect(panel.get(), &DWidget::pinned, panel.get(), [&](DWidget *who, bool state) {
        EXPECT_EQ(who, panel.get());
        events << (state ? QStringLiteral("pinned") : QStringLiteral("unpinned"));
        storedAtSignal = stored();
        sizeAtSignal = who->size();
    });

    // Unpinning an unpinned panel does nothing at all.
    panel->setPinned(false);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(stored().isEmpty());

    // Differs from the panel's present 210 x 170 on purpose: the handler must still see 210 x 170,
    // and the panel must have 150 x 220 once setPinned returns.
    settings().setValue(kKey + QStringLiteral("/PinnedSize"), QSize(150, 220));
    panel->setPinned(true);
    EXPECT_EQ(events, QStringList{QStringLiteral("pinned")});
    EXPECT_EQ(storedAtSignal.value(kKey + QStringLiteral("/Pinned")), QStringLiteral("true"));
    EXPECT_EQ(sizeAtSignal, QSize(210, 170)) << "the stored size is applied after the signal";
    EXPECT_EQ(panel->size(), QSize(150, 220));
    EXPECT_TRUE(panel->header()->pinButton()->isChecked());

    // Pinning again runs it all again.
    panel->resize(160, 90);
    // The panel is 160 x 90 and pinned here, yet 150 x 220 comes back. So neither the resize nor a
    // repeated pin overwrites the stored size.
    panel->setPinned(true);
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(panel->size(), QSize(150, 220));

    panel->resize(180, 130);
    // Unpinning is what writes the current size, 180 x 130, and it does so before the signal,
    // because a listener may move or resize the panel. QSettings writes a QSize to an ini file in
    // the "@Size(w h)" form.
    panel->setPinned(false);
    EXPECT_EQ(events.last(), QStringLiteral("unpinned"));
    EXPECT_EQ(storedAtSignal.value(kKey + QStringLiteral("/Pinned")), QStringLiteral("false"));
    EXPECT_EQ(storedAtSignal.value(kKey + QStringLiteral("/PinnedSize")), QStringLiteral("@Size(180 130)"))
        << "the size is written before the tool box takes the panel home";
    EXPECT_FALSE(panel->header()->pinButton()->isChecked());
}

TEST_F(DWidgetTest, AStoredPinnedSizeIsAppliedOnlyWhenBothSidesArePositive)
{
    // The first three sizes each have a side that is zero or negative and leave the panel at 120 x
    // 80. The last one, 200 x 150, is applied.
    for (const QSize size : {QSize(0, 300), QSize(300, 0), QSize(-5, 100), QSize(200, 150)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const auto panel = makePanel();
        panel->resize(120, 80);
        settings().setValue(kKey + QStringLiteral("/PinnedSize"), size);
        panel->restorePinnedSize();
        EXPECT_EQ(panel->size(), size.width() > 0 && size.height() > 0 ? size : QSize(120, 80));
    }
}

TEST_F(DWidgetTest, StoredPinnedOrdersAndTheDefaults)
{
    const auto panel = makePanel();
    EXPECT_EQ(panel->getSavedPinnedOrder(7), 7) << "nothing stored: the caller's default";
    EXPECT_EQ(panel->getSavedPinnedOrder(-3), -1) << "a negative default reads as -1";
    // A value is stored as given and limited on reading: -5 goes into the file as "-5" and reads
    // back as -1, while 0 is a valid order. The default of 9 must not appear, because a stored
    // value wins over it.
    for (const auto &[value, read] : {std::pair{-5, -1}, std::pair{0, 0}, std::pair{4, 4}}) {
        panel->savePinnedOrder(value);
        EXPECT_EQ(stored().value(kKey + QStringLiteral("/PinnedOrder")), QString::number(value));
        EXPECT_EQ(panel->getSavedPinnedOrder(9), read);
    }
    panel->setPinnedOrder(3);
    // The 4 is left from the last pass of the loop above.
    EXPECT_EQ(stored().value(kKey + QStringLiteral("/PinnedOrder")), QStringLiteral("4")) << "the setter stores nothing";
}

TEST_F(DWidgetTest, AClickOnTheCaptionOpensAndClosesAClickBesideItDoesNot)
{
    const auto panel = makePanel();
    panel->resize(300, 200);
    panel->show();
    // The child geometries used below are meaningful once the shown panel has been laid out.
    QCoreApplication::processEvents();
    QLabel *caption = panel->header()->caption();
    const QPoint onCaption = caption->geometry().center();
    const QPoint beside(caption->geometry().right() + 20, onCaption.y());
    ASSERT_LT(beside.x(), panel->header()->pinButton()->geometry().left()) << "the spacer lies between them";

    // The clicks go to the header, not to the label, so the header itself has to tell the
    // caption's area from the space beside it.
    QTest::mouseClick(panel->header(), Qt::LeftButton, {}, beside);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_TRUE(stored().isEmpty());
    QTest::mouseClick(panel->header(), Qt::LeftButton, {}, onCaption);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(stored().value(kKey + QStringLiteral("/Opened")), QStringLiteral("false"));
    QTest::mouseClick(panel->header(), Qt::LeftButton, {}, onCaption);
    EXPECT_TRUE(panel->isOpen());

    // The triangle and the pin by keyboard.
    QToolButton *triangle = panel->header()->discloseButton();
    QToolButton *pin = panel->header()->pinButton();
    EXPECT_EQ(triangle->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(pin->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(pin->accessibleName().isEmpty());
    // Space presses a focused tool button as a click would. The panel is open at this point, so
    // the triangle closes it.
    QTest::keyClick(triangle, Qt::Key_Space);
    EXPECT_FALSE(panel->isOpen());
    QTest::keyClick(pin, Qt::Key_Space);
    EXPECT_TRUE(panel->isPinned());
}

TEST_F(DWidgetTest, KeysUseTheContentsNameWhenThePanelHasNone)
{
    DWidget panel;
    panel.setWidget(toolboxtest::namedContent(QStringLiteral("Histogram")));
    panel.setTabName(QStringLiteral("Tools/Detail"));
    EXPECT_EQ(panel.settingsKey(), QStringLiteral("LastRun/Tools/Detail/Histogram"));
    panel.setOpen(false);
    panel.setPinned(true);
    // The whole map is compared, so an extra entry would fail too: pinning alone writes no
    // PinnedSize.
    const QMap<QString, QString> expected = {{QStringLiteral("LastRun/Tools/Detail/Histogram/Opened"), QStringLiteral("false")},
                                             {QStringLiteral("LastRun/Tools/Detail/Histogram/Pinned"), QStringLiteral("true")}};
    EXPECT_EQ(stored(), expected);
}

TEST_F(DWidgetTest, APanelWithoutATabNameReadsTheDefaultsAndStoresNothing)
{
    // The slideshow's panels: no tool box, no tab name.
    const auto panel = makePanel(false);
    panel->hidePin(true);
    EXPECT_TRUE(panel->settingsKey().isEmpty());
    panel->setOpen(false);
    panel->setPinned(true);
    panel->setPinned(false);
    panel->savePinnedOrder(3);
    EXPECT_FALSE(panel->isOpen());
    // The panel is closed, yet the saved state reads as open: with an empty key the getter falls
    // back to its default instead of the live state.
    EXPECT_TRUE(panel->getSavedOpenedState());
    EXPECT_FALSE(panel->getSavedPinnedState());
    // The 3 passed to savePinnedOrder was dropped, so the caller's default of 2 comes back.
    EXPECT_EQ(panel->getSavedPinnedOrder(2), 2);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(panel->header()->pinButton()->isHidden());
}

TEST_F(DWidgetTest, SizeHintTreeViewsAndWhatAPinnedPanelLeavesBehind)
{
    {
        DWidget panel(nullptr, "A");
        auto *flat = new QWidget;
        flat->setObjectName(QStringLiteral("Flat"));
        // Content that can have no height brings the panel's hint down to 1 x 1.
        flat->setMaximumHeight(0);
        panel.setWidget(flat);
        EXPECT_EQ(panel.sizeHint(), QSize(1, 1));
    }
    {
        DWidget panel(nullptr, "A");
        auto *tree = new QTreeView;
        tree->setObjectName(QStringLiteral("Tree"));
        panel.setWidget(tree);
        // Pinned, a tree view may show its vertical bar when it needs one; unpinned, the bar is
        // switched off.
        panel.setPinned(true);
        EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        panel.setPinned(false);
        EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    {
        // The scope ends with the panel still pinned, and its destruction stores the size. The
        // resize comes after setPinned and does not store by itself, so 230 x 140 can reach the
        // file in no other way.
        const auto panel = makePanel();
        panel->setPinned(true);
        panel->resize(230, 140);
    }
    EXPECT_EQ(stored().value(kKey + QStringLiteral("/PinnedSize")), QStringLiteral("@Size(230 140)"));
}

TEST_F(DWidgetTest, ExtraTitleWidgetsStandBeforeThePin)
{
    auto *first = new QWidget;
    DWidget panel(nullptr, "A", {}, first);
    auto *second = new QWidget;
    panel.setTitleWidget(second);
    // Null is ignored: the row keeps its widgets and titleWidget() still returns second.
    panel.setTitleWidget(nullptr);
    QLayout *row = panel.header()->layout();
    // A later title widget goes in at place 3 and pushes the earlier one towards the pin, so first
    // moves to 4 and the pin to 5.
    EXPECT_EQ(row->indexOf(second), 3);
    EXPECT_EQ(row->indexOf(first), 4);
    EXPECT_EQ(row->indexOf(panel.header()->pinButton()), 5);
    EXPECT_EQ(panel.header()->titleWidget(), second);
}

} // namespace
