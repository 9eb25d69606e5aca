#include "ICCManager.h"

#include "Globals.h"
#include "ICCTransform.h"
#include "LCMSICCProfile.h"
#include "LCMSICCTransform.h"
#include "MAssert.h"
#include "MError.h"
#include "MString.h"
#include "MarletIccTransform.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QString>

#include <lcms2_plugin.h>

#include <climits>
#include <cmath>

namespace {

const char *const kWorkingProfiles[ICCManager::kWorkingSpaceCount] = {
    "Adobe.icm",     "srgb.icm", "ProPhotoRGB.icm", "LStar-RGB.icc", "Apple.icm",     "CIE.icm",          "ColorMatch.icm",
    "NTSC.icm",      "PAL.icm",  "SMPTE-C.icm",     "WideGamut.icm", "bruce.icm",     "EktaSpacePS5.icm", "rimm.icm",
};

const char *const kCameraProfileFolder = ":/profiles/cameras/";

// Teaches Little CMS to read the ERIMM profile's private K063 tag as a 16-bit lookup table, which
// the ERIMM chain's pipeline starts with. Little CMS keeps a pointer to it.
cmsPluginTag erimmTagPlugin = {
    {cmsPluginMagicNumber, 2000, cmsPluginTagSig, nullptr},
    cmsTagSignature(kErimmTag),
    {1, 1, {cmsSigLut16Type}, nullptr},
};

} // namespace

ICCManager ICCManager::s_manager;

ICCManager::ICCManager()
{
    if (!cmsPlugin(&erimmTagPlugin))
        qDebug("LCMS: Unable to register ERIMM plugin.");
}

ICCManager::~ICCManager()
{
    cleanUp();
    cmsUnregisterPlugins();
}

ICCManager *ICCManager::instance()
{
    return &s_manager;
}

QSharedPointer<ICCProfile> ICCManager::getProfile(const MString &name, const QByteArray *bytes,
                                                  color_managers engine)
{
    if (name.isEmpty())
        return {};
    // The digest of an embedded profile is made before the lock: every tile of a file with a
    // profile of its own asks for it, and hashing under the lock made the tiles of all the
    // outputs in flight wait on each other.
    const bool fromBytes = bytes && !bytes->isEmpty();
    const QByteArray digest = fromBytes ? QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256) : QByteArray();
    QMutexLocker lock(&m_profileLock);
    const int kind = engine == kDefaultColorManager ? m_colorManager : engine;
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        const CachedProfile &entry = m_profiles[i];
        if (entry.profile->name() == name && entry.profile->getType() == kind && (!fromBytes || entry.digest == digest)) {
            m_profiles.move(i, 0);
            return m_profiles.front().profile;
        }
    }
    if (kind != kLittleCMS)
        THROW_MERROR(QStringLiteral("Unknown color management -  %1").arg(kind), MError::eExternal);

    QSharedPointer<ICCProfile> profile(new LCMSICCProfile);
    bool loaded;
    if (fromBytes)
        loaded = bytes->size() <= INT_MAX && profile->loadMem(name, bytes->constData(), int(bytes->size()));
    else
        loaded = profile->load(name, false);
    if (!loaded) {
        qDebug("Load profile fails");
        return {};
    }
    m_profiles.prepend(CachedProfile{profile, digest});
    if (m_profiles.size() > kProfileCacheSize)
        m_profiles.removeLast();
    return profile;
}

QSharedPointer<ICCTransform> ICCManager::getTransform(int count, const MString *names, bool, int flags, const bool *)
{
    // The slots of a chain end with a null one.
    if (count <= 0 || count >= kMaxChainProfiles || !names)
        return {};
    QSharedPointer<ICCProfile> chain[kMaxChainProfiles];
    for (int i = 0; i < count; ++i) {
        chain[i] = getProfile(names[i], nullptr, kDefaultColorManager);
        if (!chain[i])
            return {};
    }
    return getTransform(count, chain, true, flags, nullptr);
}

QSharedPointer<ICCTransform> ICCManager::getTransform(int count, const QSharedPointer<ICCProfile> *chain, bool,
                                                      int flags, const bool *)
{
    QMutexLocker lock(&m_transformLock);
    if (count <= 0 || count > kMaxChainProfiles || !chain)
        return {};
    // A chain with a missing profile would convert between the wrong spaces.
    for (int i = 0; i < count; ++i)
        if (!chain[i])
            return {};

    for (qsizetype i = 0; i < m_transforms.size(); ++i) {
        ICCTransform &cached = *m_transforms[i];
        if (cached.m_count != count || cached.m_flags != flags
            || (cached.getType() != m_colorManager && cached.getType() != kOwnMatrixTransform))
            continue;
        bool sameChain = true;
        for (int k = 0; k < count && sameChain; ++k)
            sameChain = cached.m_chain[k].data() == chain[k].data();
        // Only ever tested, never waited for: a copy in use makes room for another.
        if (!sameChain || (!cached.sharedTransforms() && cached.m_inUse.exchange(true, std::memory_order_acquire)))
            continue;
        m_transforms.move(i, 0);
        return m_transforms.front();
    }

    QSharedPointer<ICCTransform> transform;
    try {
        transform.reset(new MarletIccTransform(chain, count, flags));
    } catch (const MError &) {
        // Refused: the engine serves the request.
    }
    if (!transform) {
        if (m_colorManager != kLittleCMS)
            THROW_MERROR(QStringLiteral("Unknown color management -  %1").arg(int(m_colorManager)), MError::eExternal);
        auto engine = QSharedPointer<LCMSICCTransform>::create(chain, count, flags);
        if (!engine->build())
            return {};
        transform = engine;
    }
    transform->m_identity = count == 2 && sameColorimetry(*chain[0], *chain[1]);
    if (!transform->sharedTransforms())
        transform->m_inUse.store(true, std::memory_order_relaxed);
    m_transforms.prepend(transform);
    if (m_transforms.size() > kTransformCacheSize)
        m_transforms.removeLast();
    return transform;
}

void ICCManager::cleanUp()
{
    // The entries go after the locks are released: a last reference runs the engine's clean-up.
    QList<CachedProfile> profiles;
    QList<QSharedPointer<ICCTransform>> transforms;
    {
        QMutexLocker lock(&m_profileLock);
        profiles.swap(m_profiles);
    }
    {
        QMutexLocker lock(&m_transformLock);
        transforms.swap(m_transforms);
    }
}

int ICCManager::cachedProfileCount() const
{
    QMutexLocker lock(&m_profileLock);
    return int(m_profiles.size());
}

int ICCManager::cachedTransformCount() const
{
    QMutexLocker lock(&m_transformLock);
    return int(m_transforms.size());
}

bool ICCManager::validProfiles(const MString names[2])
{
    const QSharedPointer<ICCTransform> transform = instance()->getTransform(2, names, true, iccflags::kQImage, nullptr);
    if (!transform)
        return false;
    transform->releaseTransform();
    return true;
}

bool ICCManager::validInputProfile(const QString &path)
{
    const MString names[2] = {MString(path), MString(kLinearWorkingProfileName)};
    return isRgbProfile(path) && validProfiles(names);
}

bool ICCManager::validOutputProfile(const QString &path)
{
    const MString names[2] = {MString(kLinearWorkingProfileName), MString(path)};
    return isRgbProfile(path) && validProfiles(names);
}

bool ICCManager::validMonitorProfile(const QString &path)
{
    return validOutputProfile(path);
}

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

bool ICCManager::isSrgbProfile(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile)
        return false;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    bool same = srgb && cmsGetColorSpace(profile) == cmsSigRgbData && cmsIsMatrixShaper(profile);
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (cmsTagSignature tag : colorants) {
        if (!same)
            break;
        const auto *ours = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, tag));
        const auto *theirs = static_cast<const cmsCIEXYZ *>(cmsReadTag(srgb, tag));
        // Profiles round the colorants to 16 fractional bits, and makers adapt them slightly
        // differently: a few thousandths tell sRGB from every other common RGB space.
        same = ours && theirs && std::abs(ours->X - theirs->X) < 0.003 && std::abs(ours->Y - theirs->Y) < 0.003
               && std::abs(ours->Z - theirs->Z) < 0.003;
    }
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (cmsTagSignature tag : curves) {
        if (!same)
            break;
        const auto *ours = static_cast<const cmsToneCurve *>(cmsReadTag(profile, tag));
        const auto *theirs = static_cast<const cmsToneCurve *>(cmsReadTag(srgb, tag));
        for (float x = 0.0f; same && x <= 1.0f; x += 1.0f / 16)
            same = ours && theirs && std::abs(cmsEvalToneCurveFloat(ours, x) - cmsEvalToneCurveFloat(theirs, x)) < 0.004f;
    }
    if (srgb)
        cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
    return same;
}

namespace {

// The tags that define a matrix-shaper profile's conversion, compared byte for byte; a tag
// missing from both compares equal.
constexpr cmsTagSignature kColorimetricTags[] = {
    cmsSigMediaWhitePointTag, cmsSigChromaticAdaptationTag, cmsSigMediaBlackPointTag,
    cmsSigRedColorantTag,     cmsSigGreenColorantTag,       cmsSigBlueColorantTag,
    cmsSigRedTRCTag,          cmsSigGreenTRCTag,            cmsSigBlueTRCTag,
};
// Any of these makes the conversion a table's, which the comparison does not look into.
constexpr cmsTagSignature kTableTags[] = {
    cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag,
    cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag, cmsSigBToD0Tag, cmsSigBToD1Tag,
    cmsSigBToD2Tag, cmsSigBToD3Tag,
};

QByteArray rawTag(cmsHPROFILE profile, cmsTagSignature tag)
{
    if (!cmsIsTag(profile, tag))
        return {};
    const cmsUInt32Number size = cmsReadRawTag(profile, tag, nullptr, 0);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (size == 0 || cmsReadRawTag(profile, tag, bytes.data(), size) != size)
        return QByteArray("unreadable");
    return bytes;
}

} // namespace

bool ICCManager::sameColorimetry(ICCProfile &a, ICCProfile &b)
{
    // The same object is no shortcut: a table profile's two directions need not undo each other.
    const QByteArray first = a.data();
    const QByteArray second = b.data();
    if (first.isEmpty() || second.isEmpty())
        return false;
    cmsHPROFILE one = cmsOpenProfileFromMem(first.constData(), cmsUInt32Number(first.size()));
    cmsHPROFILE other = cmsOpenProfileFromMem(second.constData(), cmsUInt32Number(second.size()));
    bool same = one && other;
    for (cmsHPROFILE profile : {one, other}) {
        if (!same)
            break;
        // The ERIMM profile's private table is read through the tag plug-in.
        same = cmsGetColorSpace(profile) == cmsSigRgbData && cmsIsMatrixShaper(profile)
               && !cmsIsTag(profile, cmsTagSignature(kErimmTag));
        for (cmsTagSignature tag : kTableTags)
            same = same && !cmsIsTag(profile, tag);
    }
    same = same && cmsGetPCS(one) == cmsGetPCS(other)
           && (cmsGetEncodedICCversion(one) >> 24) == (cmsGetEncodedICCversion(other) >> 24);
    for (cmsTagSignature tag : kColorimetricTags) {
        if (!same)
            break;
        same = rawTag(one, tag) == rawTag(other, tag);
    }
    if (one)
        cmsCloseProfile(one);
    if (other)
        cmsCloseProfile(other);
    return same;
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
        return MString(kLinearWorkingProfileName);
    return MString(kWorkingProfiles[index]);
}
