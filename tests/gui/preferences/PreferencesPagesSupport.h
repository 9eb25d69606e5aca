#pragma once

// Test helpers of the preferences pages: the preferences read from the test's settings file as
// the start-up reads them, and the keys as they stand in that file.

#include "PreferencesTestSupport.h"

#include "StartupPreferences.h"

#include <QFile>
#include <QSettings>

#include <lcms2.h>

namespace preferencestest {

// ICC profiles made by Little CMS: an sRGB one and a grey one (gamma 2.2), which the program
// refuses as it takes only RGB profiles.
inline void writeProfile(bool rgb, const QString &path)
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = rgb ? cmsCreate_sRGBProfile() : cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(cmsSaveProfileToFile(profile, QFile::encodeName(path).constData()));
    cmsCloseProfile(profile);
}

class PagesTest : public PreferencesTest
{
protected:
    QSettings &settings() const { return *(*m_globals)->appSettings(); }

    // Writes the keys, then reads every preference as the start-up does.
    void startWith(const QList<std::pair<QString, QVariant>> &keys)
    {
        for (const auto &[key, value] : keys)
            settings().setValue(key, value);
        settings().sync();
        StartupPreferences::Sources sources;
        sources.systemMonitorProfile = [] { return MString(QStringLiteral("DefaultMonitor.icm")); };
        (*m_globals)->preferences().read(settings(), sources);
        (*m_globals)->setDateFormat((*m_globals)->preferences().dateFormat);
        (*m_globals)->setMakeImportPreviews((*m_globals)->preferences().makeImportPreviews);
    }

    // A page made and loaded as the dialog does it.
    template <typename Page>
    static std::unique_ptr<Page> loaded()
    {
        auto page = std::make_unique<Page>(nullptr, nullptr, Qt::WindowFlags());
        page->loadSettings();
        return page;
    }

    // Every key of the settings file as it is on disk now.
    QMap<QString, QVariant> storedKeys() const
    {
        settings().sync();
        QSettings file(settings().fileName(), QSettings::IniFormat);
        QMap<QString, QVariant> keys;
        for (const QString &key : file.allKeys())
            keys.insert(key, file.value(key));
        return keys;
    }

    QVariant stored(const QString &key) const
    {
        settings().sync();
        return QSettings(settings().fileName(), QSettings::IniFormat).value(key);
    }
};

} // namespace preferencestest
