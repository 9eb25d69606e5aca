#include "ICCManager.h"

#include "Globals.h"
#include "MAssert.h"
#include "MString.h"

#include <QDir>
#include <QString>

#include <lcms2.h>

namespace {

const char *const kWorkingProfiles[ICCManager::kWorkingSpaceCount] = {
    "Adobe.icm",     "srgb.icm", "ProPhotoRGB.icm", "LStar-RGB.icc", "Apple.icm",     "CIE.icm",          "ColorMatch.icm",
    "NTSC.icm",      "PAL.icm",  "SMPTE-C.icm",     "WideGamut.icm", "bruce.icm",     "EktaSpacePS5.icm", "rimm.icm",
};

const char *const kLinearWorkingProfile = "Lumora Linear RGB.icc";
const char *const kCameraProfileFolder = ":/profiles/cameras/";

} // namespace

void ICCManager::getProfileFullPathName(const MString &name, MString &path)
{
    const QString text = name.qstring();
    if (text.isEmpty())
        return;
    if (text.contains(u'/') || text.contains(u'\\')) {
        path = name;
        return;
    }
    const QString camera = QLatin1String(kCameraProfileFolder);
    if (QDir(camera).exists(text)) {
        path = camera + text;
        return;
    }
    M_ASSERT(globals, "The globals must exist before profiles are looked up.");
    path = globals->getSystemHome().qstring() + QStringLiteral("/Profiles/") + text;
}

bool ICCManager::isRgbProfile(const QString &path)
{
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
    if (!profile)
        return false;
    const bool rgb = cmsGetColorSpace(profile) == cmsSigRgbData;
    cmsCloseProfile(profile);
    return rgb;
}

MString ICCManager::workingSpace(int index)
{
    if (index < 0 || index >= kWorkingSpaceCount)
        return MString(kLinearWorkingProfile);
    return MString(kWorkingProfiles[index]);
}
