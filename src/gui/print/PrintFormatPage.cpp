#include "PrintFormatPage.h"

#include "PrintQueue.h"

namespace {
bool s_coalescing = true;
}

PrintFormatPage::PrintFormatPage(QWidget *parent) : QWidget(parent)
{
    m_writeBack.setSingleShot(true);
    m_writeBack.setInterval(0);
    connect(&m_writeBack, &QTimer::timeout, this, &PrintFormatPage::writeBack);
}

PrintFormatPage::~PrintFormatPage() = default;

void PrintFormatPage::setCoalescing(bool coalesce)
{
    s_coalescing = coalesce;
}

void PrintFormatPage::scaleModeToggle(bool checked)
{
    if (checked)
        saveConfig();
}

void PrintFormatPage::scheduleWriteBack()
{
    if (!m_queue)
        return;
    if (!s_coalescing) {
        writeBack();
        return;
    }
    if (!m_writeBack.isActive())
        m_writeBack.start();
}

void PrintFormatPage::flushWriteBack()
{
    if (m_writeBack.isActive()) {
        m_writeBack.stop();
        writeBack();
    }
}

void PrintFormatPage::writeBack()
{
    if (!m_queue)
        return;
    m_queue->regenLayout();
    // A save that fails keeps the old file and is logged by the queue; the page has no one to
    // tell, and the next change writes again.
    m_queue->saveQueue();
}

void PrintFormatPage::hideEvent(QHideEvent *event)
{
    flushWriteBack();
    QWidget::hideEvent(event);
}
