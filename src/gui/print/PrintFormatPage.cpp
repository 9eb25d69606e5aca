/*
 * Carries out a page's delayed write: scheduleWriteBack starts a single-shot timer, and writeBack
 * lays out and saves the queue when it fires, or earlier through flushWriteBack. The coalescing
 * switch is one static shared by the pages.
 */
#include "PrintFormatPage.h"

#include "PrintQueue.h"
#include "Prompter.h"

#include <QCoreApplication>

namespace {
bool s_coalescing = true;
}

void saveQueueOrSay(PrintQueue &queue)
{
    if (!queue.saveQueue())
        Prompter::current()->showTransientMessage(
                QCoreApplication::translate("PrintQueue", "The print settings of %1 could not be saved.").arg(queue.name()), 6);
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
    // A write already due is enough: it works on the format as it stands when the timer fires,
    // later changes included.
    if (!m_writeBack.isActive())
        m_writeBack.start();
}

void PrintFormatPage::flushWriteBack()
{
    if (m_writeBack.isActive()) {
        // Stopped first, or the timer would still fire and write a second time.
        m_writeBack.stop();
        writeBack();
    }
}

void PrintFormatPage::writeBack()
{
    if (!m_queue)
        return;
    m_queue->regenLayout();
    saveQueueOrSay(*m_queue);
}

void PrintFormatPage::hideEvent(QHideEvent *event)
{
    flushWriteBack();
    QWidget::hideEvent(event);
}
