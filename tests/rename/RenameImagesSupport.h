#pragma once

// The renamer over masters and versions of corpus files in a test catalog.

#include "RenameTestSupport.h"

#include "VersionTestSupport.h"

#include "VersionAsset.h"

namespace renametest {

// Masters and versions of corpus files in a test catalog (skipped without the corpus), with a
// renamer over a temporary user home and the locale pinned.
class RenameOnImagesTest : public librarytest::VersionOnImagesTest
{
protected:
    void SetUp() override
    {
        librarytest::VersionOnImagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(m_home.isValid());
        m_renamer = std::make_unique<Rename>(m_home.path());
    }
    void TearDown() override
    {
        QLocale::setDefault(m_previousLocale);
        librarytest::VersionOnImagesTest::TearDown();
    }

    // A loaded version of the corpus file, copied in under the name, with its master's EXIF.
    AssetPtr<VersionAsset> loadedVersion(const QString &corpusFile, const QString &name)
    {
        const AssetPtr<VersionAsset> version = versionOf(name, lumoratest::testImagesDir() + u'/' + corpusFile);
        EXPECT_FALSE(version.isNull());
        if (version.isNull())
            return version;
        EXPECT_EQ(waitFor(BaseAssetPtr(version.get())), 0);
        EXPECT_EQ(waitFor(BaseAssetPtr(masterOf(name)->exifAsset().get())), 0);
        return version;
    }

    QTemporaryDir m_home;
    std::unique_ptr<Rename> m_renamer;
    QLocale m_previousLocale;
};

} // namespace renametest
