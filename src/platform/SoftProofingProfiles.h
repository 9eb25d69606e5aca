#pragma once

#include <QString>
#include <QStringList>

// The user's list of soft-proofing profiles as the globals object hands it out: the list itself
// lives in the presets layer above, which src/app makes after the main window and installs here.
// GUI thread only.
class SoftProofingProfiles
{
public:
    virtual ~SoftProofingProfiles() = default;
    // The profiles' full paths, in list order.
    virtual QStringList profileList() const = 0;
    // Whether the cleaned path is one of the list's; false for an empty list.
    virtual bool containsProfile(const QString &path) const = 0;
};
