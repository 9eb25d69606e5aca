/*
 * Wraps a QProgressDialog behind the QueueingProgress interface, so that queueing code can report
 * progress and poll for a cancel without knowing the widget.
 */
#include "QueueingProgress.h"

#include <QProgressDialog>

namespace {

class DialogProgress : public QueueingProgress
{
public:
    DialogProgress(const QString &label, const QString &cancel, int maximum, QWidget *parent)
        : m_dialog(label, cancel, 0, maximum, parent)
    {
        // Modality matters to the polling: setValue on a modal QProgressDialog processes events,
        // which lets a click on cancel arrive while the queueing loop keeps the GUI thread busy.
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(2000);
    }
    void setValue(int value) override { m_dialog.setValue(value); }
    bool wasCanceled() const override { return m_dialog.wasCanceled(); }

private:
    QProgressDialog m_dialog;
};

} // namespace

std::unique_ptr<QueueingProgress> QueueingProgress::makeDialog(const QString &label, const QString &cancel, int maximum,
                                                               QWidget *parent)
{
    return std::make_unique<DialogProgress>(label, cancel, maximum, parent);
}
