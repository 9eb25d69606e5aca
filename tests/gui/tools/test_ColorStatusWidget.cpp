// The colour status panel: its four buttons and the main window's actions follow each other both
// ways, the lock shows its state, and the soft-proofing arrow opens the list without toggling.

#include "CRGBStatusWidget.h"
#include "ColorStatusWidget.h"
#include "ColourToolsModel.h"
#include "MarletMainWindow.h"
#include "Screenshot.h"
#include "SoftProofingMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Gives each test a real main window, known to the globals and to the soft-proofing menu, so that
// a panel button, its QAction and the global flag can be checked against each other. Panels placed
// in the status bar belong to that window and go with it.
class ColorStatusPanel : public colourtoolstest::ColourToolsTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because the globals are used just below.
        ColourToolsTest::SetUp();
        m_window = std::make_unique<MarletMainWindow>();
        globals->setMainWindow(m_window.get());
        // The lambda looks up globals when it is called and captures nothing, so it yields null,
        // not a stale window, once the globals are gone.
        SoftProofingMenuNeighbours::installed().toggleSource = [] { return globals ? globals->getMainWindow() : nullptr; };
    }
    void TearDown() override
    {
        // Undoes SetUp() in reverse. The menu's source and the globals let go of the window before
        // it is destroyed, so neither is left with a dangling pointer, and the base class cleans
        // up last.
        SoftProofingMenuNeighbours::installed().toggleSource = nullptr;
        if (globals)
            globals->setMainWindow(nullptr);
        m_window.reset();
        ColourToolsTest::TearDown();
    }
    QAction *action(MarletMainWindow::Actions id) const { return m_window->getAction(id); }

    std::unique_ptr<MarletMainWindow> m_window;
};

TEST_F(ColorStatusPanel, ButtonsAndActionsFollowEachOtherBothWays)
{
    // The status bar is the parent and deletes the panel, so the raw pointer needs no delete here.
    auto *panel = new ColorStatusWidget(m_window.get(), m_window->statusBar());
    m_window->statusBar()->addPermanentWidget(panel);
    const std::pair<MarletMainWindow::Actions, QToolButton *> pairs[] = {
            {MarletMainWindow::eClipWarning, panel->warningButton()},
            {MarletMainWindow::eLockZoom, panel->lockButton()},
            {MarletMainWindow::eMultiView, panel->multiViewButton()},
            {MarletMainWindow::eSoftProofing, panel->softProofButton()},
    };
    // Each pair makes a round trip from whatever state it starts in: an unchecked action is
    // checked in code and the button must follow, then a click unchecks the button and the action
    // must follow. Every switch thus ends as it began, and one pair does not disturb the next.
    for (const auto &[id, button] : pairs) {
        QAction *act = action(id);
        ASSERT_TRUE(act) << id;
        const bool start = act->isChecked();
        EXPECT_EQ(button->isChecked(), start) << button->objectName().toStdString();
        act->setChecked(!start);
        EXPECT_EQ(button->isChecked(), !start) << button->objectName().toStdString() << " from the action";
        button->click();
        EXPECT_EQ(act->isChecked(), start) << button->objectName().toStdString() << " from the button";
    }
    // The lock is the window's lock: its flag, and the closed icon while checked.
    action(MarletMainWindow::eLockZoom)->setChecked(true);
    EXPECT_TRUE(globals->lockZoom());
    EXPECT_TRUE(panel->lockButton()->isChecked());
    const QIcon lock = panel->lockButton()->icon();
    // The same icon is rendered for its On and Off states and converted to QImage, which can be
    // compared pixel by pixel.
    const QImage closed = lock.pixmap(QSize(14, 14), QIcon::Normal, QIcon::On).toImage();
    const QImage open = lock.pixmap(QSize(14, 14), QIcon::Normal, QIcon::Off).toImage();
    // Without this check a missing closed icon would still differ from the open one and pass the
    // comparison below.
    EXPECT_FALSE(closed.isNull());
    EXPECT_NE(closed, open) << "the locked and unlocked states look the same";
    panel->lockButton()->click();
    EXPECT_FALSE(action(MarletMainWindow::eLockZoom)->isChecked());
    EXPECT_FALSE(globals->lockZoom());
    // Soft proofing through the button is the window's toggle, which the panel's menu carries out.
    const bool proofing = globals->useSoftProofing();
    panel->softProofButton()->click();
    EXPECT_EQ(globals->useSoftProofing(), !proofing);
    EXPECT_TRUE(panel->softProofingMenu()->isOnToolbar());
    EXPECT_EQ(panel->rgbStatus()->objectName(), QStringLiteral("rgbWidget"));
    EXPECT_EQ(panel->objectName(), QStringLiteral("ColorStatus"));
}

TEST_F(ColorStatusPanel, AStateOnAtCreationStartsChecked)
{
    // Both flags are set before the panel exists. No main window is passed to it and no change
    // follows, so the checks below test what the constructor sets up, not a later signal. The
    // warning button, whose state was not switched on, is the counter-check.
    globals->setLockZoom(true);
    globals->setUseSoftProofing(true);
    ColorStatusWidget panel(nullptr);
    EXPECT_TRUE(panel.lockButton()->isChecked());
    EXPECT_TRUE(panel.softProofButton()->isChecked());
    EXPECT_FALSE(panel.warningButton()->isChecked());
    // The flags belong to the globals, not to the panel, so they are switched off again by hand.
    globals->setUseSoftProofing(false);
    globals->setLockZoom(false);
}

TEST_F(ColorStatusPanel, TheArrowOpensTheProfileListWithoutToggling)
{
    auto *panel = new ColorStatusWidget(m_window.get(), m_window->statusBar());
    m_window->statusBar()->addPermanentWidget(panel);
    m_window->resize(900, 500);
    m_window->show();
    // The click needs a window that is really on screen with its layout done, as the arrow's
    // rectangle is taken from the button's size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QToolButton *button = panel->softProofButton();
    const bool before = button->isChecked();
    const bool proofing = globals->useSoftProofing();
    QStyleOptionToolButton option;
    option.initFrom(button);
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    // These features tell the style that the button is split into a main part and a menu arrow.
    // Without MenuButtonPopup it would not report the arrow as an area of its own.
    option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
    const QRect arrow = button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
    ASSERT_TRUE(arrow.isValid());
    bool opened = false;
    // The menu runs its own loop: it is looked at and closed from inside it.
    QTimer::singleShot(200, [&] {
        opened = panel->softProofingMenu()->isVisible();
        lumoratest::saveScreenshot(m_window->statusBar(), m_window->devicePixelRatio() > 1 ? QStringLiteral("ColorStatusBar@2x")
                                                                                          : QStringLiteral("ColorStatusBar"));
        // Hiding the menu ends its loop and lets the mouseClick() below return. That is why the
        // timer is started before the click.
        panel->softProofingMenu()->hide();
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, arrow.center());
    // The timer fires after 200 ms. Waiting 300 ms lets it run before the checks even if no menu
    // opened, and before the locals it captured by reference go out of scope.
    QTest::qWait(300);
    EXPECT_TRUE(opened);
    EXPECT_EQ(button->isChecked(), before);
    EXPECT_EQ(globals->useSoftProofing(), proofing);
}

// Every input of the panel is one Tab stop, left to right: the read-out's swatch (its menu),
// then the four switches.
TEST_F(ColorStatusPanel, TabVisitsTheSwatchAndTheFourButtonsInOrder)
{
    QWidget host;
    auto *panel = new ColorStatusWidget(nullptr, &host);
    // A focus stop behind the panel. If one of the panel's inputs were skipped, Tab would move on
    // to this unnamed button and an empty name would appear in the list.
    auto *after = new QToolButton(&host);
    after->setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(&host);
    row->addWidget(panel);
    row->addWidget(after);
    host.show();
    host.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // test cannot go on without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QWidget *swatch = panel->findChild<QWidget *>(QStringLiteral("colorWell"));
    ASSERT_TRUE(swatch);
    swatch->setFocus(Qt::TabFocusReason);
    QStringList visited{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    for (int i = 0; i < 4; ++i) {
        // The key goes to whichever widget has the focus now, as each Tab moves it. The starting
        // swatch and four Tabs give the five names expected below.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(visited, (QStringList{"colorWell", "btnSoftProof", "btnMultiView", "btnLock", "btnWarning"}));
    // Space on the focused lock presses it.
    panel->lockButton()->setFocus(Qt::TabFocusReason);
    // The state is read first and compared for a difference, so the check holds whether the lock
    // started open or closed.
    const bool locked = panel->lockButton()->isChecked();
    QTest::keyClick(panel->lockButton(), Qt::Key_Space);
    EXPECT_NE(panel->lockButton()->isChecked(), locked);
}

} // namespace
