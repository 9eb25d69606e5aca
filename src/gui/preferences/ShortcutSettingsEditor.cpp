#include "ShortcutSettingsEditor.h"

#include "CShortcutWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QRegularExpression>

namespace {

bool isTrackedModifier(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Shift;
}

// Keys that are never part of a recorded combination: Meta and the keys the system uses beside it.
bool isIgnored(int key)
{
    return key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_Hyper_L ||
           key == Qt::Key_Hyper_R || key == Qt::Key_AltGr || key == Qt::Key_unknown || key == 0;
}

// The shortcut editors of the tables record with this recorder from the moment this layer is in
// the process.
[[maybe_unused]] const bool s_recorderInstalled = [] {
    CShortcutWidget::setKeyEditMaker([](QWidget *parent) -> QLineEdit * { return new ShortcutSettingsEditor(parent, false); });
    return true;
}();

} // namespace

ShortcutSettingsEditor::ShortcutSettingsEditor(QWidget *parent, bool alwaysCapture)
    : QLineEdit(parent), m_alwaysCapture(alwaysCapture)
{
    qApp->installEventFilter(this);
}

ShortcutSettingsEditor::~ShortcutSettingsEditor()
{
    qApp->removeEventFilter(this);
}

bool ShortcutSettingsEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (!hasFocus() && !m_alwaysCapture)
        return QLineEdit::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QLineEdit::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Tab and Backtab keep moving the focus, so that the editor can be left without a mouse.
    const bool focusKey = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (focusKey)
        return QLineEdit::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Accepted, the key reaches us as a press instead of firing a menu shortcut.
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress)
        keyPressEvent(key);
    else
        keyReleaseEvent(key);
    return true;
}

QString ShortcutSettingsEditor::modifierPrefix() const
{
    static const QRegularExpression capitals(QStringLiteral("^[A-Z]+$"));
    QString prefix;
    if (m_control)
        prefix += QStringLiteral("Ctrl+");
    if (m_alt)
        prefix += QStringLiteral("Alt+");
    if (m_shift && (m_alt || m_control || m_lastText.isEmpty() || capitals.match(m_lastText).hasMatch()))
        prefix += QStringLiteral("Shift+");
    return prefix;
}

void ShortcutSettingsEditor::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    event->accept();
    if (isIgnored(key))
        return;
    if (key == Qt::Key_Alt)
        m_alt = true;
    else if (key == Qt::Key_Shift)
        m_shift = true;
    else if (key == Qt::Key_Control)
        m_control = true;
    m_lastText = event->text();
    m_lastWasKey = !isTrackedModifier(key);
    QString combination = modifierPrefix();
    if (m_lastWasKey)
        combination += QKeySequence(key).toString(QKeySequence::PortableText);
    setText(QKeySequence(combination, QKeySequence::PortableText).toString(QKeySequence::PortableText));
}

void ShortcutSettingsEditor::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    event->accept();
    if (isIgnored(key))
        return;
    if (key == Qt::Key_Alt)
        m_alt = false;
    else if (key == Qt::Key_Shift)
        m_shift = false;
    else if (key == Qt::Key_Control)
        m_control = false;
    m_lastText = event->text();
    // After a modifier alone the display says what is still held; after a key it keeps the
    // combination pressed.
    if (!m_lastWasKey)
        setText(modifierPrefix());
}
