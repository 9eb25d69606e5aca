#pragma once

#include "ui_HotkeyDialog.h"

#include <QDialog>
#include <QKeySequence>

// The small modal dialog in which the user presses the key combination that becomes a queue's or
// a favourite folder's hot key. It shows the modifiers while they are held and the whole
// combination once another key is pressed, and says at once when a queue already has that
// combination (OK is then off). Every key is captured, Escape and Return included: only the
// buttons close it. The caller runs it with exec() and, when it was accepted, hands sequence() to
// MarletMainWindow::setQueueHotkey, which also checks the copy sets and menu shortcuts. GUI
// thread.
class HotkeyDialog : public QDialog, public Ui::HotkeyDialog
{
    Q_OBJECT

public:
    explicit HotkeyDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                          Qt::WindowFlags flags = {});

    // No modifiers, nothing captured, OK on, label "none".
    void init();
    // The combination captured last when it was complete and no queue has it; else empty.
    virtual QKeySequence sequence() const;
    // Whether no queue shortcut of the main window has exactly this combination.
    virtual bool isUnique(const QKeySequence &sequence) const;
    // "Ctrl+", "Alt+", "Shift+" for the modifiers held, in this order.
    virtual QString buildModifierString() const;

public slots:
    virtual void languageChange();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void clearButtonShortcuts();
    void setModifierHeld(int key, bool held);

    bool m_shiftHeld = false;
    bool m_altHeld = false;
    bool m_controlHeld = false;
    bool m_complete = false;
    QKeySequence m_sequence;
    bool m_unique = true;
};
