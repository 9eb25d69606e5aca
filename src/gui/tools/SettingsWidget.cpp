#include "SettingsWidget.h"

#include "CustomWidgetFactory.h"
#include "SettingsForm.h"
#include "SettingsReceiver.h"

namespace {

// The form loader makes this class by name wherever a form file names it.
const bool s_registered = [] {
    CustomWidgetFactory::registerMaker(QStringLiteral("SettingsWidget"),
                                       [](QWidget *parent) { return new SettingsWidget(parent); });
    return true;
}();

} // namespace

SettingsReceiver *SettingsWidget::receiver() const
{
    auto *form = qobject_cast<SettingsForm *>(parent());
    return form ? form->receiver() : nullptr;
}

void SettingsWidget::forward(const QVariant &value)
{
    if (SettingsReceiver *target = receiver())
        target->setOption(sender(), value);
}

void SettingsWidget::setOption(int value) { forward(value); }
void SettingsWidget::setOption(const QString &value) { forward(value); }
void SettingsWidget::setOption(bool value) { forward(value); }
void SettingsWidget::setOption(const QColor &value) { forward(value); }

void SettingsWidget::clearOption()
{
    if (SettingsReceiver *target = receiver())
        target->clearOption(sender());
}

void SettingsWidget::buttonClick()
{
    if (SettingsReceiver *target = receiver())
        target->buttonClick(sender());
}

void SettingsWidget::buttonClickWhite()
{
    if (SettingsReceiver *target = receiver())
        target->buttonClickWhite(sender());
}

void SettingsWidget::slotPickProfile()
{
    if (SettingsReceiver *target = receiver())
        target->slotPickProfile(sender());
}

void SettingsWidget::slotResetLensProfile()
{
    if (SettingsReceiver *target = receiver())
        target->slotResetLensProfile(sender());
}

void SettingsWidget::slotBrowseForQuietrixProfile()
{
    if (SettingsReceiver *target = receiver())
        target->slotBrowseForQuietrixProfile(sender());
}

void SettingsWidget::slotGenerateQuietrixProfile()
{
    if (SettingsReceiver *target = receiver())
        target->slotGenerateQuietrixProfile(sender());
}

void SettingsWidget::slotUncalibratedLens(const QString &link)
{
    if (SettingsReceiver *target = receiver())
        target->slotUncalibratedLens(link);
}
