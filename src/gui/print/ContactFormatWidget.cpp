/*
 * Keeps the controls and the queue's contact format in step. setConfig fills the controls with
 * m_loading raised, so the signals this sets off change nothing; after that an edit runs
 * saveConfig, which copies all the fields, not just the changed one, and leaves layout and file to
 * scheduleWriteBack. setQueue has to come before setConfig, which does nothing while no queue is
 * bound.
 */
#include "ContactFormatWidget.h"

#include "CaptionEditDialog.h"
#include "GridPrintFormat.h"
#include "LumoraStyle.h"
#include "PrintQueue.h"

ContactFormatWidget::ContactFormatWidget(QWidget *parent) : PrintFormatPage(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    controls().connectTo(this);
    for (QSpinBox *spin : {m_percentSpin, m_fontSpin})
        connect(spin, &QSpinBox::valueChanged, this, &ContactFormatWidget::saveConfig);
    connect(m_sideCombo, &QComboBox::activated, this, &ContactFormatWidget::saveConfig);
    connect(m_captionEdit, &QLineEdit::textChanged, this, &ContactFormatWidget::saveConfig);
    connect(m_editCaptionButton, &QPushButton::clicked, this, &ContactFormatWidget::editCaption);
    connect(m_bestfitBox, &QCheckBox::clicked, this, &ContactFormatWidget::saveConfig);
}

GridPageControls ContactFormatWidget::controls() const
{
    return {m_rowsSpin, m_colsSpin, m_insetsSpin, m_bestfitBox, m_scaleCropRadio, m_scaleReduceRadio};
}

// Queue and format are bound or cleared together: setConfig and saveConfig test only m_queue
// before they dereference m_format, so a bound queue has to have a contact format.
void ContactFormatWidget::setQueue(PrintQueue *queue)
{
    m_queue = queue;
    m_format = queue ? queue->contactFormat() : nullptr;
}

void ContactFormatWidget::setConfig()
{
    if (!m_queue)
        return;
    m_loading = true;
    controls().show(*m_format);
    // A stored side out of range shows the nearest entry: with four entries, 7 becomes 3 and -1
    // becomes 0.
    m_sideCombo->setCurrentIndex(qBound(0, m_format->m_position, m_sideCombo->count() - 1));
    m_percentSpin->setValue(m_format->m_percentCaption);
    m_captionEdit->setText(m_format->m_caption);
    m_fontSpin->setValue(m_format->m_fontSize);
    m_loading = false;
}

void ContactFormatWidget::saveConfig()
{
    if (m_loading || !m_queue)
        return;
    controls().store(*m_format);
    m_format->m_position = m_sideCombo->currentIndex();
    m_format->m_percentCaption = m_percentSpin->value();
    m_format->m_caption = m_captionEdit->text();
    m_format->m_fontSize = m_fontSpin->value();
    scheduleWriteBack();
}

void ContactFormatWidget::editCaption()
{
    CaptionEditDialog dialog;
    dialog.m_edit->setPlainText(m_captionEdit->text());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString caption = dialog.m_edit->toPlainText();
    // The field's change signal writes the caption back; the same text changes nothing.
    if (caption != m_captionEdit->text())
        m_captionEdit->setText(caption);
}
