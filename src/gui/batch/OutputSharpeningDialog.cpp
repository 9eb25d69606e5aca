/*
 * Holds the four sharpening values in members and mirrors three of them in slider and spin box
 * pairs, the switch in a check box. A value comes in through a setter or a control's slot; both
 * store the member first and then move the other widgets with their signals blocked, so a change
 * does not bounce between twins. Showing the dialog takes a snapshot of the members, and a
 * rejected close writes it back through the setters, so callers set values before exec() and read
 * the members afterwards.
 */
#include "OutputSharpeningDialog.h"

#include "LumoraStyle.h"

#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

OutputSharpeningDialog::OutputSharpeningDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // The dialog opens on OK, its default button.
    if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok)) {
        ok->setDefault(true);
        ok->setFocus();
    }
}

void OutputSharpeningDialog::setAmount(int amount)
{
    m_amount = amount;
    // Unblocked, a control that clamps the amount to its range would report the clamped number to
    // its slot, which would overwrite m_amount with it.
    const QSignalBlocker slider(m_amountSlider);
    const QSignalBlocker spin(m_amountSpin);
    m_amountSlider->setValue(amount);
    m_amountSpin->setValue(amount);
}

void OutputSharpeningDialog::setRadius(float radius)
{
    m_radius = radius;
    const QSignalBlocker slider(m_radiusSlider);
    const QSignalBlocker spin(m_radiusSpin);
    // The slider works in tenths, truncated: a stored 0.85 sits at 8 while the spin box shows 0.9.
    m_radiusSlider->setValue(static_cast<int>(radius * 10.0f));
    m_radiusSpin->setValue(static_cast<double>(radius));
}

void OutputSharpeningDialog::setThreshold(int threshold)
{
    m_threshold = threshold;
    const QSignalBlocker slider(m_thresholdSlider);
    const QSignalBlocker spin(m_thresholdSpin);
    m_thresholdSlider->setValue(threshold);
    m_thresholdSpin->setValue(threshold);
}

void OutputSharpeningDialog::setEnabled(bool enabled)
{
    m_enabled = enabled;
    const QSignalBlocker check(m_enableCheck);
    m_enableCheck->setChecked(enabled);
}

void OutputSharpeningDialog::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, such as restoring a minimised window; a
    // snapshot taken then would make Cancel keep the edits made so far.
    if (!event->spontaneous())
        m_shownWith = Values{m_radius, m_threshold, m_amount, m_enabled};
    QDialog::showEvent(event);
}

void OutputSharpeningDialog::done(int result)
{
    // Restored before the base class closes the dialog and emits finished(), so whoever reads the
    // members from there on gets the old values.
    if (result == QDialog::Rejected)
        restore(m_shownWith);
    QDialog::done(result);
}

void OutputSharpeningDialog::restore(const Values &values)
{
    setAmount(values.amount);
    setRadius(values.radius);
    setThreshold(values.threshold);
    setEnabled(values.enabled);
}

// A control's own change updates the member and its twin only: written back into the spin box
// that is being typed in, the value would replace the text under the cursor ("2" became "2.0"
// before ".5" could follow).
void OutputSharpeningDialog::on_m_amountSlider_valueChanged(int value)
{
    m_amount = value;
    const QSignalBlocker spin(m_amountSpin);
    m_amountSpin->setValue(value);
}

void OutputSharpeningDialog::on_m_radiusSlider_valueChanged(int value)
{
    m_radius = static_cast<float>(value / 10.0);
    const QSignalBlocker spin(m_radiusSpin);
    m_radiusSpin->setValue(static_cast<double>(m_radius));
}

void OutputSharpeningDialog::on_m_thresholdSlider_valueChanged(int value)
{
    m_threshold = value;
    const QSignalBlocker spin(m_thresholdSpin);
    m_thresholdSpin->setValue(value);
}

void OutputSharpeningDialog::on_m_amountSpin_valueChanged(int value)
{
    m_amount = value;
    const QSignalBlocker slider(m_amountSlider);
    m_amountSlider->setValue(value);
}

// The slider follows in whole tenths, 1.5 putting it at 15; left unblocked, it would write its
// truncated value back into m_radius and the spin box.
void OutputSharpeningDialog::on_m_radiusSpin_valueChanged(double value)
{
    m_radius = static_cast<float>(value);
    const QSignalBlocker slider(m_radiusSlider);
    m_radiusSlider->setValue(static_cast<int>(m_radius * 10.0f));
}

void OutputSharpeningDialog::on_m_thresholdSpin_valueChanged(int value)
{
    m_threshold = value;
    const QSignalBlocker slider(m_thresholdSlider);
    m_thresholdSlider->setValue(value);
}

void OutputSharpeningDialog::on_m_enableCheck_toggled(bool on)
{
    m_enabled = on;
}
