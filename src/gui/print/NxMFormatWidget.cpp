/*
 * Moves the format to the controls and back through GridPageControls: setQueue binds it, setConfig
 * shows it, and saveConfig stores it and schedules layout and save.
 */
#include "NxMFormatWidget.h"

#include "GridPrintFormat.h"
#include "LumoraStyle.h"
#include "PrintQueue.h"

NxMFormatWidget::NxMFormatWidget(QWidget *parent) : PrintFormatPage(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    controls().connectTo(this);
    connect(m_bestfitBox, &QCheckBox::toggled, this, &NxMFormatWidget::saveConfig);
}

GridPageControls NxMFormatWidget::controls() const
{
    return {m_rowsSpin, m_colsSpin, m_insetsSpin, m_bestfitBox, m_scaleCropRadio, m_scaleReduceRadio};
}

void NxMFormatWidget::setQueue(PrintQueue *queue)
{
    m_queue = queue;
    m_format = queue ? queue->nxmFormat() : nullptr;
}

void NxMFormatWidget::setConfig()
{
    if (!m_queue)
        return;
    // toggled also fires on setChecked. Best fit is set first, and without the flag saveConfig
    // would then store rows, columns and spacing before they are loaded.
    m_loading = true;
    controls().show(*m_format);
    m_loading = false;
}

void NxMFormatWidget::saveConfig()
{
    if (m_loading || !m_queue)
        return;
    controls().store(*m_format);
    scheduleWriteBack();
}
