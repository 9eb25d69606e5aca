#include "SettingsReceiver.h"

QString SettingsReceiver::optionName(const QObject *widget)
{
    if (!widget)
        return {};
    const QString name = widget->objectName();
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    return underscore < 0 ? QString() : name.left(underscore);
}

bool SettingsReceiver::clearOption(QObject *widget)
{
    const QString option = optionName(widget);
    if (option.isEmpty())
        return false;
    emit optionCleared(option);
    return true;
}

bool SettingsReceiver::setOption(QObject *widget, const QVariant &value)
{
    const QString option = optionName(widget);
    if (option.isEmpty())
        return false;
    emit optionSet(option, value);
    return true;
}

bool SettingsReceiver::buttonClick(QObject *widget)
{
    if (!widget)
        return false;
    emit buttonClicked(widget->objectName());
    return true;
}
