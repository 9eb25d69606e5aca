/*
 * Saves settings that hold one kelvin value through saveDefaults, then checks the result on disk,
 * either by loading it back or by comparing raw bytes. The two helpers turn a failed read into a
 * value that no check expects, so a missing file shows as an ordinary mismatch. One test moves the
 * whole defaults folder aside and back, so these tests must not run at the same time on the same
 * folder.
 */
#include "DefaultsTestSupport.h"
#include "MasterTestSupport.h"
#include "LockedFolder.h"
#include "MessageCapture.h"

#include "Defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using librarytest::DefaultsFiles;
using librarytest::settingsWithInt;

class SaveDefaultsTest : public librarytest::MasterTest
{
};

int savedKelvin(const QString &name)
{
    Settings loaded(true);
    if (loadDefaults(&loaded, MString(name)) != 0)
        return -1;
    bool found = false;
    const int kelvin = loaded.mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found);
    return found ? kelvin : -1;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

} // namespace

// What is saved loads back; a second save replaces the file whole.
TEST_F(SaveDefaultsTest, SavedSettingsLoadBack)
{
    DefaultsFiles files;
    const QString name = QStringLiteral("DefaultRawSaveTest.xmp");
    files.write(name, QByteArray("older"));
    // The first round replaces foreign bytes, the second a file that saveDefaults wrote itself;
    // 6100 is what remains for the byte comparison below.
    for (int kelvin : {3200, 6100}) {
        SCOPED_TRACE(kelvin);
        const auto settings = settingsWithInt("kelvin", kelvin);
        ASSERT_EQ(saveDefaults(settings.get(), MString(name)), 0);
        EXPECT_EQ(savedKelvin(name), kelvin);
    }
    XQString packet;
    ASSERT_TRUE(settingsWithInt("kelvin", 6100)->writeToString(packet));
    EXPECT_EQ(fileBytes(DefaultsFiles::folder() + name), packet.toUtf8()) << "the file is the packet text";
}

// No settings, settings without a layer and a folder that cannot be written answer -1 and leave
// an older file as it was.
TEST_F(SaveDefaultsTest, FailuresKeepTheOlderFile)
{
    DefaultsFiles files;
    const QString name = QStringLiteral("DefaultRenderedSaveTest.xmp");
    files.write(name, QByteArray("older"));
    {
        lumoratest::MessageCapture log;
        EXPECT_EQ(saveDefaults(nullptr, MString(name)), -1);
        EXPECT_TRUE(log.hasLine(QStringLiteral("NULL settings passed into saveDefaults")));
    }
    {
        lumoratest::MessageCapture log;
        Settings empty(false);
        EXPECT_EQ(saveDefaults(&empty, MString(name)), -1);
        EXPECT_TRUE(log.hasLine(QStringLiteral("saveDefaults couldn't write the settings to a string")));
    }
    EXPECT_EQ(fileBytes(DefaultsFiles::folder() + name), QByteArray("older"));
    // Destroyed before files, since locals go in reverse order of declaration.
    const lumoratest::LockedFolder locked(DefaultsFiles::folder());
    // Without a working lock the save below would succeed and its expected -1 would fail.
    if (!locked.locked())
        GTEST_SKIP() << "the defaults folder cannot be locked here";
    lumoratest::MessageCapture log;
    EXPECT_EQ(saveDefaults(settingsWithInt("kelvin", 4000).get(), MString(name)), -1);
    EXPECT_TRUE(log.contains(QStringLiteral("Error saving defaults: ")));
    EXPECT_EQ(fileBytes(DefaultsFiles::folder() + name), QByteArray("older"));
}

// A fresh installation has no defaults folder yet: the save makes it and writes the file.
TEST_F(SaveDefaultsTest, TheFirstSaveMakesTheDefaultsFolder)
{
    QString folder = DefaultsFiles::folder();
    // With a trailing slash, "x/" would give "x/.aside", a path inside the folder being renamed.
    while (folder.endsWith(u'/'))
        folder.chop(1);
    const QString aside = folder + QStringLiteral(".aside");
    const bool existed = QFileInfo(folder).isDir();
    if (existed) {
        // Must stop the test on failure, because removeRecursively below would otherwise delete
        // the folder that was there before.
        ASSERT_TRUE(QDir().rename(folder, aside));
    }
    const QString name = QStringLiteral("DefaultRendered.xmp");
    // From here on failures do not end the test, so the original folder is still put back.
    EXPECT_EQ(saveDefaults(settingsWithInt("kelvin", 5100).get(), MString(name)), 0);
    EXPECT_EQ(savedKelvin(name), 5100);
    // The new folder has to go first, as the rename back needs its name free.
    EXPECT_TRUE(QDir(folder).removeRecursively());
    if (existed) {
        ASSERT_TRUE(QDir().rename(aside, folder));
    }
}
