#include "CommandProgressDialog.h"

#include "CommanderNeighbours.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QThread>

namespace {

// Long enough for the window system to map and paint the dialog before the work blocks.
constexpr int kPaintPauseMs = 20;

// Over the window the command came from, wide enough for a command's name beside its bar, and
// modal: the work runs on the GUI thread between two steps.
std::unique_ptr<QProgressDialog> makeDialog(const QString &label)
{
    auto dialog = std::make_unique<QProgressDialog>(QApplication::activeWindow());
    dialog->setWindowTitle(QCoreApplication::applicationName());
    dialog->setLabelText(label);
    dialog->setMinimumWidth(360);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

} // namespace

CommandProgressDialog::CommandProgressDialog(const QString &label)
    : m_dialog(makeDialog(label))
{
    m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumDuration(0);
    m_dialog->setRange(0, 0);
    m_dialog->setValue(0);
    m_dialog->show();
    QCoreApplication::processEvents();
    QThread::msleep(kPaintPauseMs);
    QCoreApplication::processEvents();
}

CommandProgressDialog::CommandProgressDialog(const QString &label, int steps, bool cancellable)
    : m_dialog(makeDialog(label)), m_steps(true)
{
    if (!cancellable)
        m_dialog->setCancelButton(nullptr);
    // Not shown at once: a modal dialog's setValue shows it once the work has lasted the minimum
    // duration, and lets the events through, so Cancel is heard between two records.
    m_dialog->setMinimumDuration(kStepsShownAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setRange(0, steps);
    m_dialog->setValue(0);
    QCoreApplication::processEvents();
}

CommandProgressDialog::~CommandProgressDialog() = default;

void CommandProgressDialog::setMaximum(int steps)
{
    if (m_steps)
        m_dialog->setMaximum(steps);
}

void CommandProgressDialog::setValue(int step)
{
    if (m_steps)
        m_dialog->setValue(step);
}

int CommandProgressDialog::value() const
{
    return m_steps ? m_dialog->value() : 0;
}

bool CommandProgressDialog::cancelled() const
{
    return m_steps && m_dialog->wasCanceled();
}

void CommandProgressDialog::install()
{
    CommanderNeighbours &neighbours = CommanderNeighbours::installed();
    neighbours.makeProgress = [](const QString &label) -> std::unique_ptr<CommandProgress> {
        return std::make_unique<CommandProgressDialog>(label);
    };
    neighbours.makeStepProgress = [](const QString &label, int steps,
                                     bool cancellable) -> std::unique_ptr<CommandProgress> {
        return std::make_unique<CommandProgressDialog>(label, steps, cancellable);
    };
}
