// The key recorder with the key events a US layout delivers (key, text, modifiers), as a person
// presses and releases the keys one after the other, inside a dialog whose own keys it must keep.

#include "PreferencesTestSupport.h"

#include "CShortcutWidget.h"
#include "ShortcutSettingsEditor.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// One key going down or up, with the modifiers held after (press) or before (release) it as the
// system reports them, and the text it types.
struct Stroke
{
    bool press;
    Qt::Key key;
    const char *text;
    Qt::KeyboardModifiers modifiers;
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

class RecorderTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        m_dialog = std::make_unique<QDialog>();
        auto *layout = new QVBoxLayout(m_dialog.get());
        m_editor = new ShortcutSettingsEditor(m_dialog.get(), false);
        layout->addWidget(m_editor);
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        m_editor->setFocus();
        ASSERT_TRUE(m_editor->hasFocus());
    }
    void TearDown() override
    {
        m_dialog.reset();
        PreferencesTest::TearDown();
    }

    // The keys arrive where the system sends them: at the focused widget, through the
    // application's filters.
    void play(const QList<Stroke> &strokes)
    {
        for (const Stroke &stroke : strokes) {
            QKeyEvent event(stroke.press ? QEvent::KeyPress : QEvent::KeyRelease, stroke.key, stroke.modifiers,
                            QString::fromLatin1(stroke.text));
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        }
    }

    std::unique_ptr<QDialog> m_dialog;
    ShortcutSettingsEditor *m_editor = nullptr;
};

} // namespace

TEST_F(RecorderTest, ShowsTheCombinationPressed)
{
    struct Case
    {
        const char *what;
        QList<Stroke> strokes;
        const char *shown;
    };
    const Case cases[] = {
            {"Control, Alt, S",
             {{true, Qt::Key_Control, "", kCtrl}, {true, Qt::Key_Alt, "", kCtrlAlt}, {true, Qt::Key_S, "\x13", kCtrlAlt}},
             "Ctrl+Alt+S"},
            {"kept when the keys are released",
             {{true, Qt::Key_Control, "", kCtrl}, {true, Qt::Key_Alt, "", kCtrlAlt}, {true, Qt::Key_S, "\x13", kCtrlAlt},
              {false, Qt::Key_S, "\x13", kCtrlAlt}, {false, Qt::Key_Alt, "", kCtrlAlt}, {false, Qt::Key_Control, "", kCtrl}},
             "Ctrl+Alt+S"},
            {"releasing Alt alone", {{true, Qt::Key_Control, "", kCtrl}, {true, Qt::Key_Alt, "", kCtrlAlt}, {false, Qt::Key_Alt, "", kCtrlAlt}},
             "Ctrl+"},
            {"Control alone", {{true, Qt::Key_Control, "", kCtrl}, {false, Qt::Key_Control, "", kCtrl}}, ""},
            {"Shift, A", {{true, Qt::Key_Shift, "", kShift}, {true, Qt::Key_A, "A", kShift}}, "Shift+A"},
            {"Shift, 1 types !", {{true, Qt::Key_Shift, "", kShift}, {true, Qt::Key_Exclam, "!", kShift}}, "!"},
            {"Shift, F5", {{true, Qt::Key_Shift, "", kShift}, {true, Qt::Key_F5, "", kShift}}, "Shift+F5"},
            {"Meta is never recorded",
             {{true, Qt::Key_Meta, "", Qt::MetaModifier}, {true, Qt::Key_K, "k", Qt::MetaModifier}, {false, Qt::Key_Meta, "", Qt::MetaModifier}},
             "K"},
            {"Escape", {{true, Qt::Key_Escape, "\x1b", kNone}, {false, Qt::Key_Escape, "\x1b", kNone}}, "Esc"},
            {"Return", {{true, Qt::Key_Return, "\r", kNone}}, "Return"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh recorder for each, so that no key is still held from the case before.
        auto *editor = new ShortcutSettingsEditor(m_dialog.get(), false);
        m_dialog->layout()->addWidget(editor);
        editor->show();
        editor->setFocus();
        ASSERT_TRUE(editor->hasFocus());
        QSignalSpy rejected(m_dialog.get(), &QDialog::rejected);
        QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
        play(test.strokes);
        EXPECT_EQ(editor->text(), QString::fromLatin1(test.shown));
        // Escape and Return are recorded, not acted on by the dialog.
        EXPECT_TRUE(m_dialog->isVisible());
        EXPECT_EQ(rejected.size() + accepted.size(), 0);
        delete editor;
    }
}

// Without the focus it lets the keys pass; the shortcut editor of the tables records with it.
TEST_F(RecorderTest, OnlyTheFocusedRecorderTakesTheKeys)
{
    auto *other = new QLineEdit(m_dialog.get());
    m_dialog->layout()->addWidget(other);
    other->show();
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    play({{true, Qt::Key_X, "x", kNone}});
    EXPECT_EQ(other->text(), QStringLiteral("x"));
    EXPECT_EQ(m_editor->text(), QString());

    CShortcutWidget shortcut(m_dialog.get());
    EXPECT_NE(qobject_cast<ShortcutSettingsEditor *>(shortcut.keyEdit()), nullptr);
}
