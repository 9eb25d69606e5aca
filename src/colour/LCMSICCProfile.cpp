#include "LCMSICCProfile.h"

#include "ICCManager.h"
#include "ICCTypes.h"
#include "ProfileFileReader.h"
#include "TonnixParam.h"

#include <QDebug>
#include <QMutexLocker>

#include <lcms2.h>

namespace {

constexpr int kHeaderBytes = 128;

// The profile size of an ICC header: its first four bytes, big-endian.
uint32_t declaredSize(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

} // namespace

LCMSICCProfile::LCMSICCProfile() = default;

LCMSICCProfile::~LCMSICCProfile()
{
    if (m_hProfile)
        cmsCloseProfile(m_hProfile);
}

QByteArray LCMSICCProfile::data() const
{
    QMutexLocker engine(&m_engineMutex);
    cmsUInt32Number size = 0;
    if (!m_hProfile || !cmsSaveProfileToMem(m_hProfile, nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(m_hProfile, bytes.data(), &size))
        return {};
    bytes.truncate(qsizetype(size));
    return bytes;
}

bool LCMSICCProfile::load(const MString &name, bool)
{
    MString path;
    ICCManager::getProfileFullPathName(name, path);
    // Profile paths come from settings: the guarded reader keeps devices, FIFOs and huge files out
    // and remembers a failure, so that tiles asking again do not open the file again.
    QByteArray bytes;
    QString reason;
    if (!ProfileFileReader::read(path.qstring(), bytes, reason)) {
        qDebug("Couldn't open profile %s", path.local8Bit());
        return false;
    }
    if (!loadMem(name, bytes.constData(), int(bytes.size()))) {
        ProfileFileReader::rememberFailure(path.qstring(), ProfileFileReader::notAProfile());
        return false;
    }
    return true;
}

bool LCMSICCProfile::createDeviceLink(ICCProfile **, int)
{
    return false;
}

bool LCMSICCProfile::loadMem(const MString &name, const char *bytes, int size)
{
    // Little CMS opens a profile cut short and drops the tags beyond its end, which converts
    // with the wrong colours: the bytes must hold the size the header gives.
    const bool whole = bytes && size >= kHeaderBytes && declaredSize(bytes) <= uint32_t(size);
    cmsHPROFILE profile = whole ? cmsOpenProfileFromMem(bytes, cmsUInt32Number(size)) : nullptr;
    if (!profile) {
        qDebug("error opening LCMS profile");
        return false;
    }
    QMutexLocker engine(&m_engineMutex);
    if (m_hProfile)
        cmsCloseProfile(m_hProfile);
    m_hProfile = profile;
    m_name = name;
    return true;
}

bool LCMSICCProfile::save(const char *)
{
    return false;
}

int LCMSICCProfile::getType() const
{
    return kLittleCMS;
}

bool LCMSICCProfile::isErimm() const
{
    QMutexLocker engine(&m_engineMutex);
    return m_hProfile && cmsIsTag(m_hProfile, cmsTagSignature(kErimmTag));
}

bool LCMSICCProfile::isMatrixOnly() const
{
    QMutexLocker engine(&m_engineMutex);
    return m_hProfile && cmsIsMatrixShaper(m_hProfile) && !cmsIsCLUT(m_hProfile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
}

bool LCMSICCProfile::isRgb() const
{
    QMutexLocker engine(&m_engineMutex);
    return m_hProfile && cmsGetColorSpace(m_hProfile) == cmsSigRgbData;
}

STonnixParam *LCMSICCProfile::rgbToXyzParam()
{
    return buildParamOnce([this](STonnixParam &param) {
        QMutexLocker engine(&m_engineMutex);
        return param.Init(m_hProfile);
    });
}

bool LCMSICCProfile::initGammaToLinear()
{
    STonnixParam *param = rgbToXyzParam();
    if (!param)
        return false;
    QMutexLocker lock(&m_paramMutex);
    if (param->pInvGammaLut)
        return true;
    QMutexLocker engine(&m_engineMutex);
    return param->InitInverseGamma(m_hProfile);
}

bool LCMSICCProfile::init8bitGamma()
{
    STonnixParam *param = rgbToXyzParam();
    if (!param)
        return false;
    QMutexLocker lock(&m_paramMutex);
    if (param->p8bitGammaLut && param->p8bitInvGammaLut)
        return true;
    QMutexLocker engine(&m_engineMutex);
    return param->Init8bitGamma(m_hProfile);
}
