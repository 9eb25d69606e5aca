#include "SignalCloser.h"

#include "DbManager.h"
#include "Globals.h"
#include "MSqlQueryBusyHandler.h"
#include "MarletMainWindow.h"
#include "Prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int)
{
    const char byte = 1;
    // Nothing else is safe in a signal handler; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
}

} // namespace

SignalCloser::SignalCloser()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0) {
        qWarning("Signals will end the program without its shut-down: no pipe");
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalCloser::signalled);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

SignalCloser::~SignalCloser()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
    for (int &end : s_pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

namespace {
// Boxes stacked over one another that a signal closes, at most.
constexpr int kMostOpenBoxes = 16;

} // namespace

void SignalCloser::setOnFirstSignal(std::function<void()> action)
{
    m_onFirstSignal = std::move(action);
}

void SignalCloser::armEndDeadline(std::chrono::milliseconds deadline)
{
    static std::once_flag armed;
    std::call_once(armed, [deadline] {
        std::thread([deadline] {
            std::this_thread::sleep_for(deadline);
            static const char message[] = "The end on a signal took too long: the program ends now\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(1);
        }).detach();
    });
}

void SignalCloser::signalled()
{
    char bytes[16];
    while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
    }
    qDebug("Closing on a signal");
    if (m_onFirstSignal) {
        const std::function<void()> action = std::move(m_onFirstSignal);
        m_onFirstSignal = nullptr;
        action();
    }
    // Nobody may be at the screen: from now on messages go to the log and questions take their
    // cautious answer, so no box opened later in the shut-down can keep the program from ending.
    static UnattendedPrompter unattended;
    Prompter::install(&unattended);
    // Nobody answers a busy file either: a write that waits for one gives up after its wait, as
    // the end must come.
    DbManager::busy()->setAskPastLimit(false);
    // A box left open (a report nobody reads on an unattended machine) would keep its own event
    // loop running under the main one, so the program could not end: each is closed as its
    // Escape would close it. Questions so answered take their cautious answer.
    for (int boxes = 0; boxes < kMostOpenBoxes; ++boxes) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || (globals && modal == globals->getMainWindow()))
            break;
        qDebug().noquote() << "Closing the open box" << modal->windowTitle();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    if (window && window->isVisible()) {
        // Also when the boxes just closed were the quit question of a close in progress: that
        // close then goes on without asking once its question's loop has ended.
        window->closeWithoutAsking();
        // A window without a parent that is still open (one made by a plug-in, say) would keep
        // the program from its quit on the last window closed: the closed main window ends it.
        if (window->exiting())
            QCoreApplication::quit();
    } else if (!window || !window->exiting()) {
        // Still starting up: no event loop to end yet.
        m_requested = true;
        QCoreApplication::quit();
    }
}
