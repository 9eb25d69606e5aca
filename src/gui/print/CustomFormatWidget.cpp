/*
 * Lets the user pick a layout by position: entry i of the combo box stands for element i of
 * m_layoutFiles. setQueue fills the box and replaces a stored file name that is not listed,
 * setConfig selects the entry of the stored name, and a choice by the user stores its file name
 * through saveConfig.
 */
#include "CustomFormatWidget.h"

#include "CustomPrintFormat.h"
#include "LumoraStyle.h"
#include "PrintQueue.h"

CustomFormatWidget::CustomFormatWidget(QWidget *parent) : PrintFormatPage(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    connect(m_customCombo, &QComboBox::activated, this, &CustomFormatWidget::saveConfig);
}

void CustomFormatWidget::setQueue(PrintQueue *queue)
{
    m_queue = queue;
    m_format = queue ? queue->customFormat() : nullptr;
    updateCombo();
    if (!m_format || m_customCombo->count() == 0)
        return;
    if (!m_format->m_layoutFiles.contains(m_format->m_filename)) {
        const int index = qMax(0, m_customCombo->currentIndex());
        m_format->m_filename = m_format->m_layoutFiles.value(index);
    }
}

void CustomFormatWidget::updateCombo()
{
    if (m_queue && m_format)
        m_customCombo->addItems(m_format->m_layoutNames);
}

void CustomFormatWidget::setConfig()
{
    if (!m_queue)
        return;
    m_loading = true;
    // A name that is not listed gives -1, raised to 0. With no entries 0 is not below the count,
    // so the box is set to -1, nothing chosen.
    const int index = qMax(0, int(m_format->m_layoutFiles.indexOf(m_format->m_filename)));
    m_customCombo->setCurrentIndex(index < m_customCombo->count() ? index : -1);
    m_loading = false;
}

void CustomFormatWidget::saveConfig()
{
    if (m_loading || !m_queue)
        return;
    const int index = m_customCombo->currentIndex();
    // The two lists are of one length, so every entry has its file; nothing is chosen in an
    // empty box.
    if (index < 0 || index >= m_format->m_layoutFiles.size())
        return;
    m_format->m_filename = m_format->m_layoutFiles.at(index);
    scheduleWriteBack();
}
