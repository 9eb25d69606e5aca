#include "ContextViewFields.h"

#include "Globals.h"

#include <QLineEdit>
#include <QSlider>

namespace contextfields {

std::optional<int> sentValue(const QObject *sender, QSlider *slider, QLineEdit *field, bool capped)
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
    int value = field->text().toInt(nullptr, 10);
    if (capped && value > slider->maximum())
        value = slider->maximum();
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
