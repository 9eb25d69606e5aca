#pragma once

// Helpers of the profile, transform and manager tests: a globals object over the shipped
// profiles with empty manager caches, and profiles generated with Little CMS as bytes.

#include "ColourTestSupport.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTransform.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace icctest {

// A globals object whose system home holds the shipped profiles and whose user home is a
// temporary folder; the manager's caches are empty before and after each test.
class IccTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_globals = std::make_unique<Globals>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        m_globals->setFolders(MString(m_dir.filePath(QStringLiteral("user"))), MString(colourtest::systemHome()));
        m_saved = globals;
        globals = m_globals.get();
        manager()->cleanUp();
    }
    void TearDown() override
    {
        manager()->cleanUp();
        globals = m_saved;
    }

    static ICCManager *manager() { return ICCManager::instance(); }
    static QSharedPointer<ICCProfile> profile(const char *name)
    {
        return manager()->getProfile(MString(name), nullptr, kDefaultColorManager);
    }
    static QSharedPointer<ICCProfile> profile(const QString &name, const QByteArray &bytes)
    {
        return manager()->getProfile(MString(name), &bytes, kDefaultColorManager);
    }
    // The chain form over the profiles, with its null end.
    static QSharedPointer<ICCTransform> transform(std::initializer_list<QSharedPointer<ICCProfile>> profiles, int flags)
    {
        std::vector<QSharedPointer<ICCProfile>> chain(profiles);
        chain.emplace_back();
        return manager()->getTransform(int(profiles.size()), chain.data(), true, flags, nullptr);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
    Globals *m_saved = nullptr;
};

inline QByteArray bytesOf(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    QByteArray bytes(qsizetype(size), '\0');
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    return bytes;
}

// A matrix-and-curve RGB profile with a gamma per channel (D50 white), as bytes.
inline QByteArray gammaProfileBytes(double red, double green, double blue,
                                    const cmsCIExyYTRIPLE &primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}})
{
    cmsToneCurve *curves[3] = {cmsBuildGamma(nullptr, red), cmsBuildGamma(nullptr, green), cmsBuildGamma(nullptr, blue)};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    for (cmsToneCurve *curve : curves)
        cmsFreeToneCurve(curve);
    const QByteArray bytes = bytesOf(profile);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace icctest
