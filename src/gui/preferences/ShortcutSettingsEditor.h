#pragma once

#include <QLineEdit>

// The key recorder of the shortcut editors: a line edit that shows the combination being pressed
// as key-sequence text in the portable form ("Ctrl+Alt+S"). While it has the focus (or always,
// when made to capture always) it takes every key press and release of the program before anyone
// else sees them, so Escape, Return and the menu shortcuts are recorded rather than acted on; only
// Tab and Backtab without modifiers still move the focus, so the editor can be left from the
// keyboard. It tracks Control, Alt and Shift itself; Meta is never recorded. CShortcutWidget makes
// one as its key edit (this layer installs the maker as it loads). GUI thread.
class ShortcutSettingsEditor : public QLineEdit
{
    Q_OBJECT

public:
    ShortcutSettingsEditor(QWidget *parent, bool alwaysCapture);
    ~ShortcutSettingsEditor() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // "Ctrl+", "Alt+" and "Shift+" as held. Shift counts only beside another modifier, for a
    // capital letter or for a key that types nothing: Shift with 1 typing "!" is the "!" key.
    QString modifierPrefix() const;

    bool m_shift = false;
    bool m_alt = false;
    bool m_control = false;
    bool m_lastWasKey = false;
    bool m_alwaysCapture = false;
    QString m_lastText;
};
