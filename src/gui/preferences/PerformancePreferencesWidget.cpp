/*
 * Edits three limits on parallel work through spin boxes whose ranges and defaults are fixed in
 * the constructor from one thread count. Loading and saving translate between the shown number and
 * the stored one, where 0 stands for the default thread count. The reset buttons change the spin
 * boxes and leave storing to saveSettings().
 */
#include "PerformancePreferencesWidget.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "ResourceManager.h"

PerformancePreferencesWidget::PerformancePreferencesWidget(QWidget *parent, int idealThreads)
    : PreferencesPage(parent),
      m_defaultCpu(ResourceManager::defaultCpuThreadsFor(idealThreads)),
      m_defaultIo(1),
      m_defaultBatch(ResourceManager::defaultBatchItemsFor(idealThreads))
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    const QString icon = (globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/images/close16.svg");
    for (CIconButton *button : {btnResetCPU, btnResetIO, btnResetBatch})
        button->setIconFile(icon, QSize(24, 24));
    // The sheet overrides fonts and palettes set in code, so the warning's colour and weight and
    // the notes' smaller size are declarations of their own.
    label_5->setStyleSheet(QStringLiteral("QLabel { color: rgb(203, 0, 0); font-weight: bold; }"
                                          " QLabel:disabled { color: rgb(69, 69, 69); }"));
    // A font sized in points reports a pixel size of -1, so the unit follows the way the font was
    // set. An 11 pt font gives 9 pt notes, and the size never drops below 1.
    const QFont font = lblCpuInfo->font();
    const QString smaller = font.pixelSize() > 0 ? QStringLiteral("QLabel { font-size: %1px; }").arg(std::max(1, font.pixelSize() - 2))
                                                 : QStringLiteral("QLabel { font-size: %1pt; }").arg(std::max(1.0, font.pointSizeF() - 2));
    for (QLabel *note : {lblCpuInfo, lblIoInfo, lblBatchInfo})
        note->setStyleSheet(smaller);
    // The page can only lower the CPU threads below the machine's own count.
    cpu_spinbox->setRange(1, m_defaultCpu);
    io_spinbox->setRange(1, ResourceManager::maxIoThreadsFor(idealThreads));
    // Unlike the CPU count, the batch may exceed its default by two: a default of 4 allows 1 to 6.
    batch_spinbox->setRange(1, m_defaultBatch + 2);
}

void PerformancePreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    batch_spinbox->setValue(globals->batchFlight());
    // The spin box clamps to its range. With a default of 8, a stored 12 shows as 8 and is saved
    // as 0.
    cpu_spinbox->setValue(globals->maxCPU() != 0 ? globals->maxCPU() : m_defaultCpu);
    io_spinbox->setValue(globals->maxIO() != 0 ? globals->maxIO() : m_defaultIo);
}

void PerformancePreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    // Stored as shown, even at its default; the batch count has no 0 marker.
    globals->setBatchFlight(batch_spinbox->value());
    // With a default of 8, choosing 8 stores 0 and choosing 6 stores 6. loadSettings() must keep
    // reading 0 the same way.
    globals->setMaxCPU(cpu_spinbox->value() == m_defaultCpu ? 0 : cpu_spinbox->value());
    globals->setMaxIO(io_spinbox->value() == m_defaultIo ? 0 : io_spinbox->value());
}

void PerformancePreferencesWidget::on_btnResetCPU_clicked()
{
    cpu_spinbox->setValue(m_defaultCpu);
}

void PerformancePreferencesWidget::on_btnResetIO_clicked()
{
    io_spinbox->setValue(m_defaultIo);
}

void PerformancePreferencesWidget::on_btnResetBatch_clicked()
{
    batch_spinbox->setValue(m_defaultBatch);
}

void PerformancePreferencesWidget::on_btnResetAll_clicked()
{
    on_btnResetCPU_clicked();
    on_btnResetIO_clicked();
    on_btnResetBatch_clicked();
}
