#pragma once

#include "ICCTypes.h"
#include "MString.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSharedPointer>

#include <functional>

class ICCProfile;
class ICCTransform;
class QString;

// The colour-management service: loads and caches ICC profiles and builds and caches the
// transforms between them. Exactly one exists, s_manager, from the program's load to its exit.
//
// Both caches hand out shared pointers to the objects they hold, never copies: every user works
// on the same object, which lives until its last holder lets it go, so an entry leaving a cache
// never invalidates a caller's object. They are short lists, most recently used first; a hit
// moves its entry to the front, and an insertion beyond the limit drops the last entry.
//
// Locks: m_profileLock guards the profile cache for a whole profile request (loading included),
// m_transformLock the transform cache for a whole chain request (building included; inside it
// each profile's engine lock is taken in chain order). The two are never held together: the
// request by names gets its profiles before it enters the chain form.
//
// A transform that is not shared (Little CMS) comes back marked in use for the caller alone;
// the caller applies it and then calls releaseTransform(). A cached one still in use is passed
// over, and an identical one is built, marked and cached beside it. The own transform is shared.
class ICCManager
{
public:
    // The number of built-in working spaces; other numbers name the linear working space.
    static constexpr int kWorkingSpaceCount = 14;
    static constexpr int kProfileCacheSize = 10;
    static constexpr int kTransformCacheSize = 40;

    // Empties both caches and removes the ERIMM tag plug-in from Little CMS.
    virtual ~ICCManager();
    ICCManager(const ICCManager &) = delete;
    ICCManager &operator=(const ICCManager &) = delete;

    static ICCManager *instance();

    // The profile of that name for the engine (kDefaultColorManager is Little CMS). With bytes
    // (not empty) the profile is opened from them and cached under the name and a digest of the
    // bytes, so one name with other bytes gives another profile; without bytes the name alone
    // matches any cached profile, else the named file is read. Null for an empty name or a
    // profile that does not load ("Load profile fails" in the debug log; nothing is cached).
    // Throws MError -1 "Unknown color management -  <engine>" for another engine.
    QSharedPointer<ICCProfile> getProfile(const MString &name, const QByteArray *bytes, color_managers engine);
    // The transform along the named profiles (at most six, each loaded as by getProfile without
    // bytes); null when count is 0, names is null or a profile does not load. The bools have no
    // effect.
    QSharedPointer<ICCTransform> getTransform(int count, const MString *names, bool, int flags, const bool *);
    // The transform along the chain (count profiles, then a null entry): the same profile objects
    // and flags word give the cached transform. The own transform is tried first; Little CMS
    // serves what it refuses. Null when count is 0, chain is null or nothing can be built.
    QSharedPointer<ICCTransform> getTransform(int count, const QSharedPointer<ICCProfile> *chain, bool, int flags,
                                              const bool *);
    // Empties the profile cache, then the transform cache; holders keep their objects.
    void cleanUp();

    int cachedProfileCount() const;
    int cachedTransformCount() const;

    // Whether a transform from the first profile to the second can be built (QImage pixels,
    // perceptual); the checking transform is released at once and stays cached.
    static bool validProfiles(const MString names[2]);
    // RGB profiles that chain with the linear working space, into it or out of it; any other
    // profile is refused without a transform being built.
    static bool validInputProfile(const QString &path);
    static bool validOutputProfile(const QString &path);
    static bool validMonitorProfile(const QString &path);

    // The monitor-profile preference's profile and name; else "DefaultMonitor.icm" and that
    // name; else null and an empty name. The int has no effect.
    QSharedPointer<ICCProfile> getMonitorProfile(MString &name, int);
    // The system's display profile: the bytes of the display's X11 _ICC_PROFILE atom, saved once
    // into the user's cache folder, and that file's path; else colord's profile file for the
    // display; else "DefaultMonitor.icm" (the generated sRGB).
    static MString getDefaultMonitorProfileName();

    // Where the system's display profile comes from; each answers empty when it knows none. The
    // program reads the X11 root window and asks colord over D-Bus; tests install their own.
    struct DisplayProfileSources
    {
        std::function<QByteArray()> x11Atom;
        std::function<QString()> colordFile;
    };
    // Installs sources; empty members take the program's own again.
    static void setDisplayProfileSources(DisplayProfileSources sources);

    // Writes into path where the named profile is read: a name with a slash or a backslash is a
    // path already; a built-in camera profile is in the resource folder ":/profiles/cameras/";
    // any other name is in the system home's "Profiles" folder. An empty name leaves path as it
    // was.
    static void getProfileFullPathName(const MString &name, MString &path);
    // True when the file is an ICC profile of the RGB colour space.
    static bool isRgbProfile(const QString &path);
    // Whether the profile's bytes describe sRGB: an RGB matrix-shaper profile with sRGB's
    // colorants (D50-adapted) and tone curve, whatever its name.
    static bool isSrgbProfile(const QByteArray &bytes);
    // Whether the two profiles convert to and from the connection space alike, so that a
    // transform from one to the other is the identity: two RGB matrix-shaper profiles (neither
    // with a lookup-table tag or the ERIMM tag; the same object too) of the same major version and
    // connection space whose white point, adaptation, black point, colorants and tone curves are
    // the same bytes. Names and descriptions are not compared: the shipped "srgb.icm" and
    // "DefaultMonitor.icm" differ in their descriptions alone (and so in their IDs).
    static bool sameColorimetry(ICCProfile &a, ICCProfile &b);
    // The profile file name of working space `index`, "Lumora Linear RGB.icc" outside 0..13.
    static MString workingSpace(int index);

private:
    // Registers the ERIMM tag plug-in ("LCMS: Unable to register ERIMM plugin." when Little CMS
    // refuses it; everything else works on).
    ICCManager();

    struct CachedProfile
    {
        QSharedPointer<ICCProfile> profile;
        // Of the bytes it was given; empty for a profile read from its file.
        QByteArray digest;
    };

    static ICCManager s_manager;

    mutable QMutex m_profileLock;
    mutable QMutex m_transformLock;
    QList<CachedProfile> m_profiles;
    QList<QSharedPointer<ICCTransform>> m_transforms;
    const color_managers m_colorManager = kLittleCMS;
};
