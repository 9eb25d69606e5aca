#include "ContextViewFields.h"

#include "Globals.h"

#include <QLineEdit>
#include <QSlider>

#include <algorithm>

namespace contextfields {

std::optional<int> sentValue(const QObject *sender, QSlider *slider, QLineEdit *field)
{
    if (!sender)
        return std::nullopt;
    if (sender == slider) {
        const int value = slider->value();
        field->setText(QString::number(value));
        return value;
    }
    if (sender != field)
        return std::nullopt;
    bool number = false;
    const qlonglong typed = field->text().trimmed().toLongLong(&number, 10);
    // Whatever is typed ends in the field as the value taken, so the field never shows a value
    // the region does not hold.
    const bool fieldBlocked = field->blockSignals(true);
    if (!number) {
        field->setText(QString::number(slider->value()));
        field->blockSignals(fieldBlocked);
        return std::nullopt;
    }
    const int value = int(std::clamp<qlonglong>(typed, slider->minimum(), slider->maximum()));
    field->setText(QString::number(value));
    field->blockSignals(fieldBlocked);
    // Moved quietly: its own report would post a second change, after which the layer the
    // caller looked up is gone.
    const bool blocked = slider->blockSignals(true);
    slider->setValue(value);
    slider->blockSignals(blocked);
    return value;
}

QString imagesFolder()
{
    return (globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/images/");
}

} // namespace contextfields
