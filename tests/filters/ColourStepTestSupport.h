#pragma once

// The colour steps' tests: a camera reader whose profiles the test sets, an ERIMM profile, tiles of
// a stand-in stack (256 x 256 inside the image, padding 4) with the shipped profiles in a system
// home of the test's own, and transicc's answers for comparison.

#include "ColourTestSupport.h"
#include "FilterTileTestSupport.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ICCTestSupport.h"
#include "ICCTypes.h"
#include "OptionIds.h"
#include "ReaderDoubles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <vector>

namespace filtertest {

// A camera reader whose profiles the test sets; it notes the tone curve asked for.
class ProfileReader : public ReaderDouble
{
public:
    MString profileName() const override { return name; }
    QByteArray profileData() const override { return bytes; }
    MString defaultProfile() const override { return defaultName; }
    MString getCameraProfileNew(int variant) override { return variant == 0 ? cameraProfile : chainProfile; }
    bool hasTone() const override { return tones; }
    MString gettoneProfile(int index) const override
    {
        toneAsked = index;
        return toneProfile;
    }

    MString name, defaultName, cameraProfile, chainProfile, toneProfile;
    QByteArray bytes;
    bool tones = false;
    mutable int toneAsked = -1;
};

// An RGB profile carrying the ERIMM tag (the K063 lookup table, here the identity).
inline QByteArray erimmProfileBytes()
{
    ICCManager::instance(); // registers the tag's plug-in
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve *curves[3] = {linear, linear, linear};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsSetProfileVersion(profile, 2.1);
    cmsPipeline *table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    EXPECT_TRUE(cmsWriteTag(profile, cmsTagSignature(kErimmTag), table));
    cmsPipelineFree(table);
    cmsFreeToneCurve(linear);
    const QByteArray bytes = icctest::bytesOf(profile);
    cmsCloseProfile(profile);
    return bytes;
}

// An RGB profile of the given gamma (sRGB primaries, D65 white) written into the folder.
inline QString gammaProfile(const QTemporaryDir &folder, const QString &name, double gamma)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(icctest::bytesOf(profile));
    cmsCloseProfile(profile);
    return path;
}

// A tile of the stand-in stack (256 x 256 inside the image, padding 4) with the pipe settings of
// a version whose reader the test sets.
class LabFilterTest : public FilterTileTest
{
protected:
    void SetUp() override
    {
        FilterTileTest::SetUp();
        // A system home of its own, so a test may take a profile away.
        ASSERT_TRUE(m_home.isValid());
        QDir().mkpath(m_home.filePath(QStringLiteral("system/Profiles")));
        const QDir shipped(colourtest::systemHome() + QStringLiteral("/Profiles"));
        for (const QString &name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), profilePath(name));
        m_globals = std::make_unique<Globals>(
            std::make_unique<QSettings>(m_home.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        m_globals->setFolders(MString(m_home.filePath(QStringLiteral("user"))),
                              MString(m_home.filePath(QStringLiteral("system"))));
        m_saved = globals;
        globals = m_globals.get();
        ICCManager::instance()->cleanUp();
        m_reader = new ProfileReader;
        auto *version = new pipetest::TestVersion;
        version->reader = BaseAssetPtr(new ReaderAssetDouble(m_reader));
        m_version = BaseAssetPtr(version);
        options().setInt(optionid::colormode, 0, 1, false);
    }

    void TearDown() override
    {
        ICCManager::instance()->cleanUp();
        globals = m_saved;
        FilterTileTest::TearDown();
    }
    QString profilePath(const QString &name) const
    {
        return m_home.filePath(QStringLiteral("system/Profiles/") + name);
    }
    std::unique_ptr<PipeSettings> pipeFor(const char *camera) const
    {
        return std::make_unique<PipeSettings>(0, false, QSize(256, 256), 4, m_version, MString(camera), nullptr);
    }
    OptionList &options() const { return *mainLayer()->options(); }
    AssetPtr<StackTile> tileOf(const std::vector<std::array<quint16, 3>> &pixels, unsigned seed = 3)
    {
        AssetPtr<StackTile> tile = tileWithImage(1, 1, seed);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 3; ++c)
                at(*tile->image(), int(i), 0, c) = pixels[i][c];
        return tile;
    }

    QTemporaryDir m_home;
    std::unique_ptr<Globals> m_globals;
    Globals *m_saved = nullptr;
    ProfileReader *m_reader = nullptr; // owned by its asset
    BaseAssetPtr m_version;
};

// transicc's floating-point answers for 16-bit codes in and out, through named profiles.
inline std::vector<std::array<double, 3>> transicc(const QString &from, const QString &to,
                                            const std::vector<std::array<double, 3>> &values)
{
    QByteArray input;
    for (const auto &v : values)
        input += QByteArray::number(v[0], 'f', 6) + ' ' + QByteArray::number(v[1], 'f', 6) + ' '
                 + QByteArray::number(v[2], 'f', 6) + '\n';
    const QByteArray output = lumoratest::runTool(
        QStringLiteral("transicc"), {QStringLiteral("-t0"), QStringLiteral("-n"), QStringLiteral("-i") + from,
                                      QStringLiteral("-o") + to},
        input);
    std::vector<std::array<double, 3>> result;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3)
            result.push_back({fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()});
    }
    return result;
}

} // namespace filtertest
