#include "DefaultsTestSupport.h"
#include "MessageCapture.h"
#include "QtPrinters.h"
#include "VersionTestSupport.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Defaults.h"

#include <gtest/gtest.h>

namespace {

using librarytest::DefaultsFiles;
using librarytest::settingsWithInt;

int kelvinOf(const Settings &settings)
{
    bool found = false;
    const int value = settings.mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found);
    return found ? value : -1;
}

class DefaultsTest : public librarytest::MasterTest
{
};

struct LoadCase
{
    const char *name;
    QByteArray bytes; // the file, or "missing"
    int result;
    int kelvin;   // of the settings afterwards, -1 for none
    int layers;   // afterwards
    const char *log;
};

// A file that holds no settings leaves the factory defaults; one that cannot be read or imported
// says so, and the caller falls back to the factory defaults.
TEST_F(DefaultsTest, LoadDefaultsReadsTheFileAndCompletesIt)
{
    DefaultsFiles files;
    auto saved = settingsWithInt("kelvin", 3100);
    saved->addLayer(librarytest::changeLayer(1));
    XQString packet;
    ASSERT_TRUE(saved->writeToString(packet));
    QByteArray later = packet.toUtf8();
    later.replace("settingsVersion=\"66\"", "settingsVersion=\"99\"");
    later.replace("<mibs:settingsVersion>66<", "<mibs:settingsVersion>99<");
    ASSERT_NE(later, packet.toUtf8()) << "the packet names its settings version";

    const QList<LoadCase> cases = {
        {"a saved file", packet.toUtf8(), 0, 3100, 2, nullptr},
        {"a file without settings gives the factory defaults",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "</rdf:RDF></x:xmpmeta>",
         0, 5000, 1, nullptr},
        {"a missing file", "missing", -1, -1, 1, "File does not exist or could not be opened: "},
        {"an empty file", "", -1, -1, 1, "Error reading default: "},
        {"a file that is no XMP", "not <xml", 1, -1, 1, "Error reading default: "},
        {"settings of a later version", later, 1, -1, 0, "Error reading default: "},
    };
    for (const LoadCase &load : cases) {
        SCOPED_TRACE(load.name);
        const QString name = QStringLiteral("Case.xmp");
        QFile::remove(DefaultsFiles::folder() + name);
        if (load.bytes != "missing")
            files.write(name, load.bytes);
        lumoratest::MessageCapture log;
        Settings settings(true);
        EXPECT_EQ(loadDefaults(&settings, MString(name)), load.result);
        EXPECT_EQ(settings.numLayers(), load.layers);
        if (settings.mainLayer()) {
            EXPECT_EQ(kelvinOf(settings), load.kelvin);
        }
        if (load.log) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(load.log))) << load.log;
        }
    }
    lumoratest::MessageCapture log;
    EXPECT_EQ(loadDefaults(nullptr, MString("Case.xmp")), -1);
    EXPECT_TRUE(log.hasLine(QStringLiteral("No settings passed into loadDefaults")));
}

TEST_F(DefaultsTest, NamesFollowTheReader)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/ACR_lossy_Canon_EOS_6D.dng"), QStringLiteral("raw.DNG"));
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Canon_EOS_RP__MG_0635.JPG"),
             QStringLiteral("rendered.JPG"));
    const AssetPtr<ImageMasterAsset> raw = importedMaster(QStringLiteral("raw.DNG"));
    const AssetPtr<ImageMasterAsset> rendered = importedMaster(QStringLiteral("rendered.JPG"));
    ASSERT_FALSE(raw.isNull());
    ASSERT_FALSE(rendered.isNull());
    // exiftool reads Make "Canon" and Model "Canon EOS 6D" from the file.
    EXPECT_EQ(defaultsName(raw->cameraReaderAsset(), true).qstring(), QStringLiteral("DefaultRawCanon_Canon_EOS_6D.xmp"));
    EXPECT_EQ(defaultsName(raw->cameraReaderAsset(), false).qstring(), QStringLiteral("DefaultRaw.xmp"));
    EXPECT_EQ(defaultsName(rendered->cameraReaderAsset(), true).qstring(), QStringLiteral("DefaultRendered.xmp"));
    EXPECT_EQ(defaultsName(rendered->cameraReaderAsset(), false).qstring(), QStringLiteral("DefaultRendered.xmp"));
    lumoratest::MessageCapture log;
    EXPECT_TRUE(defaultsName(AssetPtr<CameraReaderAsset>(), true).isEmpty());
    EXPECT_TRUE(log.hasLine(QStringLiteral("defaultsName() Couldn't get camera reader")));

    DefaultsFiles files;
    EXPECT_FALSE(defaultsExists(MString("DefaultRawCanon_Canon_EOS_6D.xmp")));
    files.write(QStringLiteral("DefaultRawCanon_Canon_EOS_6D.xmp"), *settingsWithInt("kelvin", 3100));
    EXPECT_TRUE(defaultsExists(MString("DefaultRawCanon_Canon_EOS_6D.xmp")));
}

} // namespace
