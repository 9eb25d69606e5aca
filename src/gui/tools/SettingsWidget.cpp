/*
 * Relays what happens in a tool form's option widgets to the form's SettingsReceiver. A slot looks
 * the receiver up through its parent when it is called, adds the sending widget where the receiver
 * needs it, and makes the matching call. Nothing is cached, so the widget holds no state of its
 * own. At program start the class is also registered with the form loader's factory.
 */
#include "SettingsWidget.h"

#include "CustomWidgetFactory.h"
#include "SettingsForm.h"
#include "SettingsReceiver.h"

namespace {

// The form loader makes this class by name wherever a form file names it.
const bool s_registered = [] {
    // Runs while the file's statics are initialised, so the maker is known before a later form
    // load asks for it.
    CustomWidgetFactory::registerMaker(QStringLiteral("SettingsWidget"),
                                       [](QWidget *parent) { return new SettingsWidget(parent); });
    return true;
}();

} // namespace

SettingsReceiver *SettingsWidget::receiver() const
{
    // The cast gives null for no parent and for a parent of another class alike; a container
    // between the form and this widget would therefore cut off the receiver.
    auto *form = qobject_cast<SettingsForm *>(parent());
    return form ? form->receiver() : nullptr;
}

void SettingsWidget::forwardSender(void (SettingsReceiver::*call)(QObject *))
{
    // sender() is only valid while a slot invoked by a signal runs, so this must be called
    // straight from the slot and not later.
    if (SettingsReceiver *target = receiver())
        (target->*call)(sender());
}

// The sender is the widget whose signal the form file connected; its name says the option.
void SettingsWidget::setOption(int value)
{
    if (SettingsReceiver *target = receiver())
        target->setOption(value, sender(), false);
}

void SettingsWidget::setOption(const QString &value)
{
    if (SettingsReceiver *target = receiver())
        target->setOption(value, sender(), false);
}

void SettingsWidget::setOption(bool value)
{
    if (SettingsReceiver *target = receiver())
        target->setOption(value, sender(), false);
}

void SettingsWidget::setOption(const QColor &value)
{
    if (SettingsReceiver *target = receiver())
        target->setOption(value, sender(), false);
}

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

void SettingsWidget::buttonClickWhite() { forwardSender(&SettingsReceiver::buttonClickWhite); }

void SettingsWidget::slotPickProfile() { forwardSender(&SettingsReceiver::slotPickProfile); }

void SettingsWidget::slotResetLensProfile() { forwardSender(&SettingsReceiver::slotResetLensProfile); }

void SettingsWidget::slotBrowseForQuietrixProfile() { forwardSender(&SettingsReceiver::slotBrowseForQuietrixProfile); }

void SettingsWidget::slotGenerateQuietrixProfile() { forwardSender(&SettingsReceiver::slotGenerateQuietrixProfile); }

// The receiver gets the link text here and not the sender.
void SettingsWidget::slotUncalibratedLens(const QString &link)
{
    if (SettingsReceiver *target = receiver())
        target->slotUncalibratedLens(link);
}
