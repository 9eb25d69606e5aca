#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QCloseEvent;
class QLabel;

namespace Ui {
class WaitForShutDownDialog;
}

// Shown while quitting with work still running: pauses the batch queues, empties the print
// queues of their waiting items (a page being printed finishes), then tries every half
// second to halt the compute resources, and closes as soon as they halted or after its last try
// (about twenty seconds; two once hurried, when the program ends on a signal). Import jobs are left recorded, not cancelled, so that an interrupted
// import resumes at the next start instead of being lost. The user cannot close it: exec()
// returns exactly when the wait is over. GUI thread.
class WaitForShutDownDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 500;
    static constexpr int kPolls = 40;
    // A hurried wait gives up after this many tries (two seconds): the program ends on a signal,
    // nobody may be at the screen, and a session's end or a kill gives it only a few seconds.
    static constexpr int kHurriedPolls = 4;

    explicit WaitForShutDownDialog(QWidget *parent = nullptr);
    ~WaitForShutDownDialog() override;

    // Whether the resources halted (false when the wait gave up).
    bool halted() const { return m_halted; }
    bool done() const { return m_done; }
    // How many tries were made.
    int polls() const { return m_polls; }

    // Whether a wait of this process halted the resources: they stay halted for good, and
    // trying again would fail on the slots the first halt holds.
    static bool resourcesHalted();
    // From now on every wait, the one under way too, is hurried (tests take it back with false).
    static void hurry(bool hurried = true);
    static bool hurried();
    // Whether a wait of this process gave up without the resources halted.
    static bool gaveUp();

    // Test seams: what halting means (ResourceManager::haltAll by default; an empty function
    // restores it) and the time between tries.
    static void setHaltFunction(std::function<bool()> halt);
    static void setPollInterval(int milliseconds);

public slots:
    void timerExpired();
    // Escape does nothing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void pauseBatchQueues();
    void emptyPrintQueues();

    std::unique_ptr<Ui::WaitForShutDownDialog> m_ui;

    QLabel *m_label = nullptr;
    bool m_done = false;
    bool m_halted = false;
    int m_pollsLeft = kPolls;
    int m_polls = 0;
};
