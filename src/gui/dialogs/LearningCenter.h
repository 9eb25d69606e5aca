#pragma once

#include <QString>
#include <QUrl>

class QSettings;

// The maker's redirect service as this program reaches it: the learning centre, the update check
// and the online help all send their requests to one address with the query items it expects.
// The address, the licence number and the address the help probes are application settings;
// their defaults name a placeholder of the project's own domain, and while the address is that
// placeholder (or empty) nothing is sent anywhere.
namespace LearningCenter {

inline constexpr char kAddressKey[] = "/LearningCenter/address";
inline constexpr char kDefaultAddress[] = "https://learn.lumora-pro.org/placeholder/redirect";
inline constexpr char kLicenceKey[] = "/LearningCenter/licenseid";
inline constexpr char kDefaultLicence[] = "0";
// The address the help asks to learn whether the service can be reached; empty: the service's
// own address.
inline constexpr char kHelpProbeKey[] = "/LearningCenter/helpprobe";

// The interface language's code in capitals, Japanese as "JP", an unknown index "EN".
QString languageCode(int language);

// The address with "_redirect" = "command", "function", "app" = "Lumora", "lang" and
// "licenseid", in that order.
QUrl commandUrl(const QString &address, const QString &function, int language, const QString &licence);

// The learning centre's request: commandUrl with the function "learn".
QUrl requestUrl(const QString &address, int language, const QString &licence);

// The service's settings as they stand.
struct Service
{
    QString address = QString::fromLatin1(kDefaultAddress);
    QString licence = QString::fromLatin1(kDefaultLicence);
    QString helpProbe;

    // Whether an address of the user's own is set: the default placeholder and an empty address
    // are not, and nothing goes out for them.
    bool configured() const;
    // The address the help probes: the probe setting, else the service's address.
    QUrl probeUrl() const;

    // From the settings given; the defaults without any.
    static Service fromSettings(const QSettings *settings);
    // From the program's settings (the defaults while there are none).
    static Service current();
};

} // namespace LearningCenter
