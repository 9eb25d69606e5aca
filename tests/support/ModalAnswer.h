#pragma once

// Answering a modal dialog that the code under test opens and runs in its own event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace lumoratest {

// Ends a modal widget's loop: a dialog is rejected, since a message box without an escape button
// ignores a close; any other widget is closed.
inline void dismissModal(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
}

// Answers the dialog of the type once it is the active modal widget and shown, from a timer that
// the dialog's own loop runs. A zero-delay shot instead runs at the first turn of any event loop:
// one that turns before the dialog is up (a progress dialog, a wait that delivers events) finds
// no dialog, the dialog then waits for an answer that never comes, and a shot the call under test
// never turned a loop for answers the next test's dialog. Made just before the call that opens the
// dialog and kept for that call only. A dialog that has not come within the time fails the test,
// and the modal widget that is up then is closed, so that the test ends rather than hangs.
template <typename Dialog>
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(Dialog *)> answer, int withinMs = 30000)
        : m_answer(std::move(answer)), m_deadline(withinMs)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    ModalAnswer(const ModalAnswer &) = delete;
    ModalAnswer &operator=(const ModalAnswer &) = delete;

    // Whether the dialog came and was answered.
    bool answered() const { return m_answered; }

private:
    void look()
    {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            m_timer.stop();
            m_answered = true;
            m_answer(dialog);
            return;
        }
        if (!m_deadline.hasExpired())
            return;
        m_timer.stop();
        QWidget *modal = QApplication::activeModalWidget();
        ADD_FAILURE() << "no " << Dialog::staticMetaObject.className() << " came up; the modal widget up is "
                      << (modal ? modal->metaObject()->className() : "none");
        dismissModal(modal);
    }

    std::function<void(Dialog *)> m_answer;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_answered = false;
};

// Dismisses, and names, each modal widget that comes up while it lives: the check that a call
// shows no dialog. Its timer runs only in a loop that turns, so a call that shows nothing leaves
// it unfired, while a dialog that does come runs it from its own loop and is dismissed there
// rather than waiting for an answer.
class ModalWatch
{
public:
    ModalWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    ModalWatch(const ModalWatch &) = delete;
    ModalWatch &operator=(const ModalWatch &) = delete;

    // The class names of the modal widgets dismissed, in order.
    const QStringList &dismissed() const { return m_dismissed; }

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        m_dismissed << QString::fromLatin1(modal->metaObject()->className());
        dismissModal(modal);
    }

    QTimer m_timer;
    QStringList m_dismissed;
};

} // namespace lumoratest
