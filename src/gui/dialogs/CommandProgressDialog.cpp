#include "CommandProgressDialog.h"

#include "CommanderNeighbours.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QThread>

namespace {

// Long enough for the window system to map and paint the dialog before the work blocks.
constexpr int kPaintPauseMs = 20;

} // namespace

CommandProgressDialog::CommandProgressDialog(const QString &label)
    : m_dialog(std::make_unique<QProgressDialog>())
{
    m_dialog->setLabelText(label);
    m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumDuration(0);
    m_dialog->setRange(0, 0);
    m_dialog->setValue(0);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->show();
    QCoreApplication::processEvents();
    QThread::msleep(kPaintPauseMs);
    QCoreApplication::processEvents();
}

CommandProgressDialog::~CommandProgressDialog() = default;

void CommandProgressDialog::install()
{
    CommanderNeighbours::installed().makeProgress = [](const QString &label) -> std::unique_ptr<CommandProgress> {
        return std::make_unique<CommandProgressDialog>(label);
    };
}
