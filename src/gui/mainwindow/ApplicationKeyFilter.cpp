#include "ApplicationKeyFilter.h"

#include "CursorMode.h"
#include "Globals.h"
#include "KeyFilterTarget.h"
#include "MarletMainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

KeyFilterTarget *shownTarget()
{
    if (!globals || !globals->getMainWindow())
        return nullptr;
    auto *target = dynamic_cast<KeyFilterTarget *>(globals->getTopWindow());
    return target && target->hasShown() ? target : nullptr;
}

bool isPanOverrideKey(const QKeyEvent &event)
{
    if (event.isAutoRepeat())
        return false;
    QAction *action = globals->getMainWindow()->getAction(MarletMainWindow::ePanOverride);
    return action && !action->shortcut().isEmpty() && QKeySequence(event.keyCombination()) == action->shortcut();
}

// Whether the object is a widget of a dialog's window.
bool inDialog(QObject *watched)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && qobject_cast<QDialog *>(widget->window()) != nullptr;
}

// A key press of the pan-override key: text fields type it, a button does not press on it.
bool pressPanOverride(KeyFilterTarget &target, QObject *watched)
{
    if (qobject_cast<QLineEdit *>(watched) || qobject_cast<QTextEdit *>(watched)
        || qobject_cast<QPlainTextEdit *>(watched))
        return false;
    if (auto *combo = qobject_cast<QComboBox *>(watched)) {
        if (combo->isEditable())
            return false;
        target.beginPanOverride();
        return true;
    }
    target.beginPanOverride();
    return qobject_cast<QPushButton *>(watched) != nullptr;
}

} // namespace

bool ApplicationKeyFilter::filterKey(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // A key event reaches the window object first and then the focus widget: only the widget
    // tells whether a text field has the key, so the window's turn is left alone.
    if (!watched || watched->isWindowType())
        return false;
    KeyFilterTarget *target = shownTarget();
    if (!target)
        return false;
    const auto &key = *static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::KeyRelease) {
        if (isPanOverrideKey(key))
            target->endPanOverride();
        return false;
    }

    const int mode = CursorMode::current();
    // The override pans the browser window's image; in a dialog the key is the dialog's, where
    // Space presses the focused button (the print settings' Print, a question's answer).
    if (isPanOverrideKey(key) && !inDialog(watched))
        return pressPanOverride(*target, watched);
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && mode == CursorMode::eCrop) {
        if (QAction *pan = globals->getMainWindow()->getAction(MarletMainWindow::ePan))
            pan->trigger();
        return false;
    }
    if (key.key() == Qt::Key_Escape && watched == globals->getMainWindow())
        return target->clearImageOnlyMode();
    return false;
}

bool ApplicationKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    return filterKey(watched, event) || QObject::eventFilter(watched, event);
}
