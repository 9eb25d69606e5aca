#pragma once

#include "PreferencesPage.h"
#include "ui_PerformancePreferencesWidget.h"

#include <QThread>

// The Performance page: the worker threads of the scheduler's CPU and IO resources and the
// images a batch run processes at once. The defaults and maxima follow the processor's ideal
// thread count as the resource manager works them out; a thread count left at its default is
// stored as 0, so that it follows the machine. The thread counts take effect at the next start,
// the batch count at the next batch run. GUI thread.
class PerformancePreferencesWidget : public PreferencesPage, private Ui::PerformancePreferencesWidget
{
    Q_OBJECT

public:
    // idealThreads: the processor's ideal thread count the defaults and maxima are worked out
    // for (tests give others).
    explicit PerformancePreferencesWidget(QWidget *parent, int idealThreads = QThread::idealThreadCount());

    void loadSettings() override;
    void saveSettings() override;

    int defaultCpuThreads() const { return m_defaultCpu; }
    int defaultIoThreads() const { return m_defaultIo; }
    int defaultBatchItems() const { return m_defaultBatch; }

    QSpinBox *cpuSpin() const { return cpu_spinbox; }
    QSpinBox *ioSpin() const { return io_spinbox; }
    QSpinBox *batchSpin() const { return batch_spinbox; }
    QPushButton *resetAllButton() const { return btnResetAll; }

public slots:
    void on_btnResetCPU_clicked();
    void on_btnResetIO_clicked();
    void on_btnResetBatch_clicked();
    void on_btnResetAll_clicked();

private:
    int m_defaultCpu;
    int m_defaultIo;
    int m_defaultBatch;
};
