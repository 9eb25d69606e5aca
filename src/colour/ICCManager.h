#pragma once

class MString;
class QString;

// The colour-management service: loads and caches ICC profiles and the transforms between them.
// These static operations need no manager state: where a named profile is read, whether a file
// is an RGB profile, and the built-in working spaces by number.
class ICCManager
{
public:
    // The number of built-in working spaces; other numbers name the linear working space.
    static constexpr int kWorkingSpaceCount = 14;

    // Writes into path where the named profile is read: a name with a slash or a backslash is a
    // path already; a built-in camera profile is in the resource folder ":/profiles/cameras/";
    // any other name is in the system home's "Profiles" folder. An empty name leaves path as it
    // was.
    static void getProfileFullPathName(const MString &name, MString &path);
    // True when the file is an ICC profile of the RGB colour space.
    static bool isRgbProfile(const QString &path);
    // The profile file name of working space `index`, "Lumora Linear RGB.icc" outside 0..13.
    static MString workingSpace(int index);
};
