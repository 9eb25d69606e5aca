#pragma once

#include <QString>
#include <QUrl>

// The request that opens the learning centre in the desktop's browser: the redirect service's
// address with the query items it expects. The address and the licence number are application
// settings; their defaults name a placeholder of the project's own domain.
namespace LearningCenter {

inline constexpr char kAddressKey[] = "/LearningCenter/address";
inline constexpr char kDefaultAddress[] = "https://learn.lumora-pro.org/placeholder/redirect";
inline constexpr char kLicenceKey[] = "/LearningCenter/licenseid";
inline constexpr char kDefaultLicence[] = "0";

// The address with "_redirect", "function", "app", "lang" and "licenseid", in that order; the
// language is the interface language's code in capitals, Japanese as "JP", an unknown index "EN".
QUrl requestUrl(const QString &address, int language, const QString &licence);

} // namespace LearningCenter
