/*
 * Sends key events at ApplicationKeyFilter and checks which it consumes, what it asks of the top
 * window and which keys still reach the widgets. A TargetDouble, set as the top window in globals,
 * logs the filter's calls and holds the cursor mode, which CursorMode reads back through a source
 * set by the fixture. Events take two routes: consumed() calls filterKey directly, so the widget
 * never gets the key, while QTest and sendEvent go through the application, where the filter is
 * installed. The main window supplies the pan and pan override actions and is the object at which
 * Escape counts.
 */
#include "ApplicationKeyFilter.h"

#include "CursorMode.h"
#include "KeyFilterTarget.h"
#include "MainWindowFixture.h"
#include "MarletMainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A browse-and-edit window whose pan override keeps a cursor mode the way the window does: the
// override is pushed once and restored once.
class TargetDouble : public QWidget, public KeyFilterTarget
{
public:
    bool hasShown() const override { return shown; }
    void beginPanOverride() override
    {
        calls << QStringLiteral("begin");
        // A repeated begin is logged but saves nothing: a second save would store ePan as
        // savedMode, and the release could no longer bring the old mode back.
        if (overriding)
            return;
        overriding = true;
        savedMode = mode;
        mode = CursorMode::ePan;
    }
    void endPanOverride() override
    {
        calls << QStringLiteral("end");
        // An end with no begin before it leaves the mode alone. The filter does send such ends,
        // for instance on the release of a space typed into a text field, and without the check
        // savedMode's 0 would replace the mode.
        if (overriding)
            mode = savedMode;
        overriding = false;
    }
    bool clearImageOnlyMode() override
    {
        calls << QStringLiteral("clear");
        // Tells whether there was a mode to leave; the filter consumes Escape only when this
        // returns true.
        const bool was = imageOnly;
        imageOnly = false;
        return was;
    }

    bool shown = true;
    bool overriding = false;
    bool imageOnly = false;
    int mode = 7;
    int savedMode = 0;
    QStringList calls;
};

} // namespace

class ApplicationKeyFilterTest : public mainwindowtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_window = new MarletMainWindow();
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        globals->setTopWindow(&m_target);
        // The source reads the double at each call, so a test changes what the filter sees just by
        // writing m_target.mode.
        CursorMode::setSource([this] { return m_target.mode; });
        qApp->installEventFilter(&m_filter);
    }
    void TearDown() override
    {
        // The filter, the source and the top window all refer to members of this fixture, so they
        // are withdrawn before those members go. The base TearDown comes last, because it deletes
        // the custom-event handler and resets its pointer in globals.
        qApp->removeEventFilter(&m_filter);
        CursorMode::setSource({});
        globals->setTopWindow(nullptr);
        delete m_window;
        WindowTest::TearDown();
    }

    // Whether the filter consumes the key event at the object, sent to the filter alone.
    static bool consumed(QObject *watched, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {})
    {
        // The event is a first press or release, not a repeat. Only Space carries text here; other
        // keys, Z included, have an empty string, so they have to be matched by key and modifiers.
        QKeyEvent event(type, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        return ApplicationKeyFilter::filterKey(watched, &event);
    }

    ApplicationKeyFilter m_filter;
    TargetDouble m_target;
    MarletMainWindow *m_window = nullptr;
};

TEST_F(ApplicationKeyFilterTest, HeldSpacePansOnceAndRestoresOnRelease)
{
    QWidget plain;
    QTest::keyPress(&plain, Qt::Key_Space);
    EXPECT_EQ(m_target.mode, CursorMode::ePan);
    // A held key repeats as press and release pairs marked as repeats.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QCoreApplication::sendEvent(&plain, &release);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QCoreApplication::sendEvent(&plain, &press);
    }
    // The six repeat events add nothing to the log. If a repeated release counted as a real one,
    // each pair would add an "end" and a "begin".
    EXPECT_EQ(m_target.calls, QStringList{QStringLiteral("begin")});
    QTest::keyRelease(&plain, Qt::Key_Space);
    EXPECT_EQ(m_target.calls, (QStringList{QStringLiteral("begin"), QStringLiteral("end")}));
    EXPECT_EQ(m_target.mode, 7);
}

TEST_F(ApplicationKeyFilterTest, SpaceGoesWhereTheFocusedWidgetWantsIt)
{
    QLineEdit line;
    QPlainTextEdit note;
    QComboBox editable;
    editable.setEditable(true);
    QComboBox list;
    list.addItems({QStringLiteral("one"), QStringLiteral("two")});
    QPushButton button(QStringLiteral("Press"));
    QWidget plain;
    QSignalSpy clicks(&button, &QPushButton::clicked);
    ASSERT_TRUE(clicks.isValid());

    // The two results are separate: pans says whether an override begins, consumed whether the
    // widget is denied the key. A plain widget has the first without the second.
    struct Case
    {
        const char *name;
        QObject *widget;
        Qt::KeyboardModifiers modifiers;
        bool pans;
        bool consumed;
    };
    const Case cases[] = {
            {"line edit", &line, Qt::NoModifier, false, false},
            {"plain text edit", &note, Qt::NoModifier, false, false},
            {"editable combo", &editable, Qt::NoModifier, false, false},
            {"list combo", &list, Qt::NoModifier, true, true},
            {"push button", &button, Qt::NoModifier, true, true},
            {"plain widget", &plain, Qt::NoModifier, true, false},
            {"shift on a plain widget", &plain, Qt::ShiftModifier, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_target.calls.clear();
        EXPECT_EQ(consumed(c.widget, QEvent::KeyPress, Qt::Key_Space, c.modifiers), c.consumed);
        EXPECT_EQ(m_target.calls, c.pans ? QStringList{QStringLiteral("begin")} : QStringList());
        // Called on the double itself, to put the mode back to 7 for the next case. It logs an
        // "end", which the clear at the top of the loop removes.
        m_target.endPanOverride();
    }

    // Delivered for real: the text fields type the space, the button is not pressed.
    for (QWidget *widget : std::initializer_list<QWidget *>{&line, &note, &editable, &button}) {
        // Each widget gets Space once plain and once with Shift. A text field therefore ends with
        // two spaces, while the button, whose plain Space is taken for panning, is clicked once.
        QTest::keyClick(widget, Qt::Key_Space);
        QTest::keyClick(widget, Qt::Key_Space, Qt::ShiftModifier);
    }
    EXPECT_EQ(line.text(), QStringLiteral("  "));
    EXPECT_EQ(note.toPlainText(), QStringLiteral("  "));
    EXPECT_EQ(editable.currentText(), QStringLiteral("  "));
    EXPECT_EQ(clicks.count(), 1) << "Shift+space is no pan key and presses the button";
    EXPECT_EQ(m_target.mode, 7);
}

TEST_F(ApplicationKeyFilterTest, SpaceTypedIntoAFieldOfAShownWindowDoesNotPan)
{
    // The whole route of a key: the window object first, then the focused widget.
    QWidget top;
    auto *layout = new QVBoxLayout(&top);
    auto *line = new QLineEdit();
    auto *button = new QPushButton(QStringLiteral("Press"));
    layout->addWidget(line);
    layout->addWidget(button);
    top.show();
    top.activateWindow();
    // A key sent to the window object is passed to the focused widget, so the window has to be
    // active before focus is set and keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    line->setFocus();
    QTest::keyClick(top.windowHandle(), Qt::Key_Space);
    EXPECT_EQ(line->text(), QStringLiteral(" "));
    // Only the release ends an override that never began.
    EXPECT_EQ(m_target.calls, QStringList{QStringLiteral("end")});
    EXPECT_EQ(m_target.mode, 7);
    m_target.calls.clear();

    button->setFocus();
    QSignalSpy clicks(button, &QPushButton::clicked);
    QTest::keyClick(top.windowHandle(), Qt::Key_Space);
    // The filter takes the press, so the button never goes down and the release that follows makes
    // no click.
    EXPECT_EQ(clicks.count(), 0);
    // The release the button leaves goes on to its parents, each ending the override again.
    EXPECT_EQ(m_target.calls.value(0), QStringLiteral("begin"));
    // The "begin" calls are counted rather than the whole log compared, because the number of
    // "end" calls depends on how many parents the release passes through.
    EXPECT_EQ(m_target.calls.count(QStringLiteral("begin")), 1);
    EXPECT_FALSE(m_target.overriding);
    EXPECT_EQ(m_target.mode, 7);
}

// In a dialog the pan key is the dialog's: Space presses its focused button and opens its combo
// box's list as in any Qt dialog, and nothing pans.
TEST_F(ApplicationKeyFilterTest, SpaceInADialogPressesItsButton)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *button = new QPushButton(QStringLiteral("Print"));
    auto *list = new QComboBox();
    list->addItems({QStringLiteral("one"), QStringLiteral("two")});
    auto *inner = new QWidget();
    layout->addWidget(button);
    layout->addWidget(list);
    layout->addWidget(inner);
    for (QObject *widget : std::initializer_list<QObject *>{button, list, inner}) {
        SCOPED_TRACE(widget->metaObject()->className());
        EXPECT_FALSE(consumed(widget, QEvent::KeyPress, Qt::Key_Space));
    }
    QSignalSpy clicks(button, &QPushButton::clicked);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    // An unconsumed key could still have begun a pan, as it does at a plain widget outside a
    // dialog, so the log is checked too. Only "begin" is counted, which leaves room for an "end"
    // from the release.
    EXPECT_EQ(m_target.calls.count(QStringLiteral("begin")), 0);
    EXPECT_EQ(m_target.mode, 7);
}

TEST_F(ApplicationKeyFilterTest, ReturnInCropModePicksThePanTool)
{
    QAction *pan = m_window->getAction(MarletMainWindow::ePan);
    ASSERT_NE(pan, nullptr);
    QSignalSpy triggered(pan, &QAction::triggered);
    // The key is sent to a line edit because returnPressed shows whether it got past the filter,
    // for Return and Enter alike.
    QLineEdit line;
    QSignalSpy returns(&line, &QLineEdit::returnPressed);

    struct Case
    {
        const char *name;
        int mode;
        int key;
        int triggers;
    };
    const Case cases[] = {
            {"Return in crop", CursorMode::eCrop, Qt::Key_Return, 1},
            {"Enter in crop", CursorMode::eCrop, Qt::Key_Enter, 1},
            {"Return in click white", CursorMode::eClickWhite, Qt::Key_Return, 0},
            {"Return in pan", CursorMode::ePan, Qt::Key_Return, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        triggered.clear();
        returns.clear();
        // The mode is set afresh for each case, since the double's mode does not follow the pan
        // action.
        m_target.mode = c.mode;
        QTest::keyClick(&line, Qt::Key(c.key));
        EXPECT_EQ(triggered.count(), c.triggers);
        EXPECT_EQ(returns.count(), 1) << "the key passes on";
    }
}

TEST_F(ApplicationKeyFilterTest, EscapeLeavesImageOnlyModeAtTheMainWindow)
{
    QWidget plain;
    // With image-only mode off the filter still asks the window to clear it, gets false and lets
    // Escape through.
    EXPECT_FALSE(consumed(m_window, QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_EQ(m_target.calls, QStringList{QStringLiteral("clear")});
    m_target.imageOnly = true;
    EXPECT_FALSE(consumed(&plain, QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_TRUE(m_target.imageOnly) << "only the main window's Escape counts";
    EXPECT_TRUE(consumed(m_window, QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_FALSE(m_target.imageOnly);
}

TEST_F(ApplicationKeyFilterTest, NothingHappensBeforeTheWindowHasShownOrWithoutIt)
{
    QPushButton button;
    // Image-only mode and crop mode are both on, so that Escape and Return would each have
    // something to do if the window had been shown; the empty log and the zero count then rest on
    // shown alone.
    m_target.shown = false;
    m_target.imageOnly = true;
    m_target.mode = CursorMode::eCrop;
    QSignalSpy triggered(m_window->getAction(MarletMainWindow::ePan), &QAction::triggered);
    EXPECT_FALSE(consumed(&button, QEvent::KeyPress, Qt::Key_Space));
    EXPECT_FALSE(consumed(&button, QEvent::KeyRelease, Qt::Key_Space));
    EXPECT_FALSE(consumed(m_window, QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_FALSE(consumed(&button, QEvent::KeyPress, Qt::Key_Return));
    EXPECT_EQ(m_target.calls, QStringList());
    EXPECT_EQ(triggered.count(), 0);

    // Shown again, so that the missing top window is now the only thing that can stop the pan.
    m_target.shown = true;
    globals->setTopWindow(nullptr);
    EXPECT_FALSE(consumed(&button, QEvent::KeyPress, Qt::Key_Space));
    EXPECT_EQ(m_target.calls, QStringList());
}

TEST_F(ApplicationKeyFilterTest, TheUsersPanOverrideShortcutIsTheKey)
{
    QWidget plain;
    // The filter has to read the action's shortcut when the key comes: the change is made after
    // the filter was installed, and Space must stop panning at once.
    m_window->getAction(MarletMainWindow::ePanOverride)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Z));
    EXPECT_FALSE(consumed(&plain, QEvent::KeyPress, Qt::Key_Space));
    EXPECT_EQ(m_target.calls, QStringList());
    // The override begins, yet the result is false, because a plain widget's pan key is passed on,
    // as with Space.
    EXPECT_FALSE(consumed(&plain, QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier));
    EXPECT_EQ(m_target.calls, QStringList{QStringLiteral("begin")});
}
