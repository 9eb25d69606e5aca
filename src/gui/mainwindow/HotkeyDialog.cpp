#include "HotkeyDialog.h"

#include "Globals.h"

#include <QKeyEvent>
#include <QShortcut>

HotkeyDialog::HotkeyDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    clearButtonShortcuts();
    setModal(modal);
    // The buttons take no focus, so every key reaches the dialog.
    setFocusPolicy(Qt::StrongFocus);
    init();
}

void HotkeyDialog::clearButtonShortcuts()
{
    // Setting the texts gives the buttons Alt mnemonics, which would take Alt+O and Alt+C away
    // from the capture.
    m_okButton->setShortcut(QKeySequence());
    m_cancelButton->setShortcut(QKeySequence());
}

void HotkeyDialog::init()
{
    m_shiftHeld = false;
    m_altHeld = false;
    m_controlHeld = false;
    m_complete = false;
    m_sequence = QKeySequence();
    m_unique = true;
    m_okButton->setEnabled(true);
    m_hotkeyLabel->setText(tr("none"));
}

void HotkeyDialog::languageChange()
{
    retranslateUi(this);
    clearButtonShortcuts();
}

QKeySequence HotkeyDialog::sequence() const
{
    return m_complete && m_unique ? m_sequence : QKeySequence();
}

bool HotkeyDialog::isUnique(const QKeySequence &sequence) const
{
    QWidget *window = globals ? globals->getMainWindow() : nullptr;
    if (!window)
        return true;
    const QList<QShortcut *> shortcuts = window->findChildren<QShortcut *>(Qt::FindDirectChildrenOnly);
    for (const QShortcut *shortcut : shortcuts) {
        if (shortcut->key().matches(sequence) == QKeySequence::ExactMatch)
            return false;
    }
    return true;
}

QString HotkeyDialog::buildModifierString() const
{
    QString text;
    if (m_controlHeld)
        text += tr("Ctrl+");
    if (m_altHeld)
        text += tr("Alt+");
    if (m_shiftHeld)
        text += tr("Shift+");
    return text;
}

void HotkeyDialog::setModifierHeld(int key, bool held)
{
    // Meta is no modifier here: it is captured as a key of its own.
    if (key == Qt::Key_Alt)
        m_altHeld = held;
    else if (key == Qt::Key_Shift)
        m_shiftHeld = held;
    else if (key == Qt::Key_Control)
        m_controlHeld = held;
}

bool HotkeyDialog::event(QEvent *event)
{
    // Shortcuts of the application (and the buttons' default handling) would otherwise take some
    // combinations before they reach the capture.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void HotkeyDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    setModifierHeld(key, true);
    m_complete = key != Qt::Key_Alt && key != Qt::Key_Shift && key != Qt::Key_Control;
    QString text = buildModifierString();
    if (m_complete) {
        text += QKeySequence(key).toString(QKeySequence::NativeText);
        // Built from the held keys rather than parsed back from the label, whose modifier names
        // may be translated.
        Qt::KeyboardModifiers modifiers;
        if (m_controlHeld)
            modifiers |= Qt::ControlModifier;
        if (m_altHeld)
            modifiers |= Qt::AltModifier;
        if (m_shiftHeld)
            modifiers |= Qt::ShiftModifier;
        m_sequence = QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
        m_unique = isUnique(m_sequence);
        if (!m_unique)
            text += tr(" (already in use)");
    }
    m_okButton->setEnabled(m_unique);
    m_hotkeyLabel->setText(text);
    event->accept();
}

void HotkeyDialog::keyReleaseEvent(QKeyEvent *event)
{
    setModifierHeld(event->key(), false);
    if (!m_complete)
        m_hotkeyLabel->setText(buildModifierString());
    event->accept();
}
