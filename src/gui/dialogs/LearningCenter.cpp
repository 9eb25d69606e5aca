/*
 * Turns the settings of the redirect service into request addresses and tells whether the service
 * is set up. Service holds the settings as plain text and trims them when they are used, while
 * commandUrl() is the common base of the requests and takes the function's name as a parameter.
 */
#include "LearningCenter.h"

#include "Globals.h"

#include <QSettings>
#include <QUrlQuery>

QString LearningCenter::languageCode(int language)
{
    QString lang = Globals::nameForLanguage(language).qstring().toUpper();
    if (lang == QLatin1String("JA"))
        lang = QStringLiteral("JP");
    return lang;
}

QUrl LearningCenter::commandUrl(const QString &address, const QString &function, int language, const QString &licence)
{
    QUrl url(address);
    // The query starts from the one the address already has, so an address ending in "?x=1" keeps
    // that item in front of the added ones.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("_redirect"), QStringLiteral("command"));
    query.addQueryItem(QStringLiteral("function"), function);
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("Lumora"));
    query.addQueryItem(QStringLiteral("lang"), languageCode(language));
    query.addQueryItem(QStringLiteral("licenseid"), licence);
    url.setQuery(query);
    return url;
}

QUrl LearningCenter::requestUrl(const QString &address, int language, const QString &licence)
{
    return commandUrl(address, QStringLiteral("learn"), language, licence);
}

bool LearningCenter::Service::configured() const
{
    const QString trimmed = address.trimmed();
    // Trimming comes first, so blanks alone count as empty and a padded placeholder is still
    // recognised.
    return !trimmed.isEmpty() && trimmed != QLatin1String(kDefaultAddress) && QUrl(trimmed).isValid();
}

QUrl LearningCenter::Service::probeUrl() const
{
    return QUrl(helpProbe.trimmed().isEmpty() ? address.trimmed() : helpProbe.trimmed());
}

LearningCenter::Service LearningCenter::Service::fromSettings(const QSettings *settings)
{
    Service service;
    if (!settings)
        return service;
    // The member's initial value serves as the fallback, so a missing key keeps the default, while
    // a key stored empty gives an empty address and configured() then says no.
    service.address = settings->value(QLatin1String(kAddressKey), service.address).toString();
    service.licence = settings->value(QLatin1String(kLicenceKey), service.licence).toString();
    service.helpProbe = settings->value(QLatin1String(kHelpProbeKey), QString()).toString();
    return service;
}

LearningCenter::Service LearningCenter::Service::current()
{
    return fromSettings(globals ? globals->appSettings() : nullptr);
}
