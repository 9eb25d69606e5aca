// What the JPEG and TIFF outputs embed of a real file's metadata and a version's options, as
// exiftool and libtiff read it back; the shared EXIF list stays as it was.

#include "OutputTestSupport.h"

#include "ColourTestSupport.h"
#include "ExifAsset.h"
#include "ExifList.h"

#include <gtest/gtest.h>

#include <QJsonValue>
#include <QThread>

using namespace outputtest;

namespace {

// Fixture that gives each test a loaded master and its EXIF asset, plus a builder that hangs both
// on an output. The EXIF asset is shared by the outputs a test makes, so a test takes
// sharedFields() before the first output and compares it again after the last.
class OutputMetadataTest : public librarytest::MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be looked for here before its set-up is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        if (!lumoratest::haveTool(QStringLiteral("exiftool")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
            GTEST_SKIP() << "exiftool or djpeg not installed";
        pipetest::fillStackCache();
        copyInto(librarytest::corpusJpeg(), QStringLiteral("source.jpg"));
        m_master = masterOf(QStringLiteral("source.jpg"));
        ASSERT_FALSE(m_master.isNull());
        // The master is waited for before it is asked for its EXIF asset, and that asset before
        // its list is read. The list must exist, since sharedFields() dereferences it unchecked.
        ASSERT_EQ(waitFor(m_master), 0);
        m_exif = m_master->exifAsset();
        ASSERT_EQ(waitFor(m_exif), 0);
        ASSERT_NE(m_exif->exifList(), nullptr);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped or failed SetUp too, so both pointers may
        // still be null here. They are let go before the base class takes down what its own SetUp
        // made.
        m_exif.clear();
        m_master.clear();
        MasterTest::TearDown();
    }

    // An output of the pattern with every kind of metadata embedded.
    template <typename Output>
    AssetPtr<Output> outputOf(DoublePipe &pipe, const QString &name, int dpi,
                              const std::vector<std::pair<QString, QString>> &options)
    {
        // Sets up the output but does not wait for it: the caller can still change the quality,
        // the bit depth or the profile, and then waits. The template needs only the setters used
        // below, which the JPEG and the TIFF output both have.
        AssetPtr<Output> output(new Output(BaseAssetPtr()));
        output->setImage(stackOver(pipe));
        // Each output gets the same EXIF asset, not a copy, so anything an output wrote into the
        // list itself would show up in sharedFields().
        output->setExifAsset(m_exif);
        output->setSettingsAsset(AssetPtr<SettingsAsset>(new SettingsDouble(options)));
        output->setOutputDPI(dpi);
        output->setEmbedProfile(true);
        output->setEmbedExif(true);
        output->setEmbedXMP(true);
        output->setEmbedIPTC(true);
        output->setEmbedCopyright(true);
        output->setOutputProfilePath(MString(colourtest::shippedProfile(QStringLiteral("srgb.icm"))));
        output->setFilename(MString(pathOf(name)));
        return output;
    }

    static std::vector<std::pair<QString, QString>> versionOptions()
    {
        // The rights carry a language before the bar, and the tests expect only "(c) 2026 Jane
        // Doe" to reach the file. The keywords are one comma-separated text, which must come back
        // as an array of two.
        return {{QStringLiteral("rights"), QStringLiteral("x-default|(c) 2026 Jane Doe")},
                {QStringLiteral("keywordlist"), QStringLiteral("alpha,beta")}};
    }

    // The fields the shared list must keep: what the outputs write into their own copies.
    QStringList sharedFields() const
    {
        const ExifList *list = m_exif->exifList();
        QStringList fields;
        // Each entry joins the key, whether the list contains it and its displayed value. Noting
        // the presence as well tells a missing field from an empty one, so a field added by an
        // output is noticed even when it displays as nothing.
        for (const char *key : {"TIFFTAG_XRESOLUTION", "TIFFTAG_XRESOLUTIONRAT", "TIFFTAG_COPYRIGHT", "subject"})
            fields << QStringLiteral("%1=%2:%3").arg(QLatin1String(key)).arg(list->contains(QLatin1String(key), 0))
                          .arg(list->getDisplayValue(QLatin1String(key)));
        return fields;
    }

    AssetPtr<ImageMasterAsset> m_master;
    AssetPtr<ExifAsset> m_exif;
    // Small tiles make even these small patterns cross tile borders: 150 x 100 pixels in tiles of
    // 64 x 32 take 3 columns and 4 rows. As a member it is in force before SetUp runs and lasts
    // until after TearDown.
    pipetest::ScopedTileSize m_tiles{64, 32, 4};
};

// Reads the description from the profile file itself, so the tests compare an embedded profile
// with the shipped one and need no fixed text.
QString profileDescription(const QString &path)
{
    return exiftool(path, {QStringLiteral("-ICC_Profile:ProfileDescription")})
        .value(QStringLiteral("ProfileDescription")).toString();
}

} // namespace

// The JPEG carries Make, Model, Software, the resolution, the copyright without its language,
// an XMP packet, the profile and the IPTC keywords, and exiftool's validation finds nothing.
TEST_F(OutputMetadataTest, JpegCarriesTheMetadata)
{
    const QStringList before = sharedFields();
    DoublePipe pipe = patternPipe(150, 100);
    AssetPtr<JpegOutputAsset> output = outputOf<JpegOutputAsset>(pipe, QStringLiteral("meta.jpg"), 300, versionOptions());
    output->setQuality(90);
    ASSERT_EQ(waitFor(output), 0);
    const QString path = pathOf(QStringLiteral("meta.jpg"));
    // With -G the keys carry their group, with -n the values are numbers instead of words, and -a
    // keeps tags of the same name, so that EXIF:Make and XMP:Make can both be looked up.
    const QJsonObject info = exiftool(path, {QStringLiteral("-G"), QStringLiteral("-n"), QStringLiteral("-a")});
    const QJsonObject source = exiftool(pathOf(QStringLiteral("source.jpg")), {QStringLiteral("-G"), QStringLiteral("-n")});
    EXPECT_EQ(info.value(QStringLiteral("EXIF:Make")), source.value(QStringLiteral("EXIF:Make")));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:Model")), source.value(QStringLiteral("EXIF:Model")));
    EXPECT_TRUE(info.value(QStringLiteral("EXIF:Software")).toString().startsWith(QStringLiteral("Lumora Pro")));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:XResolution")).toDouble(), 300.0);
    // In EXIF, unit 2 is the inch, so the 300 above is read as dots per inch.
    EXPECT_EQ(info.value(QStringLiteral("EXIF:ResolutionUnit")).toInt(), 2);
    EXPECT_EQ(info.value(QStringLiteral("EXIF:Copyright")).toString(), QStringLiteral("(c) 2026 Jane Doe"));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:ExposureTime")), source.value(QStringLiteral("EXIF:ExposureTime")));
    // The XMP packet is compared with the source's EXIF field: the camera's make has to reach both
    // blocks of the output.
    EXPECT_EQ(info.value(QStringLiteral("XMP:Make")), source.value(QStringLiteral("EXIF:Make")));
    EXPECT_EQ(info.value(QStringLiteral("IPTC:Keywords")).toArray(),
              QJsonArray({QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(info.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(),
              profileDescription(colourtest::shippedProfile(QStringLiteral("srgb.icm"))));
    // JFIF and Exif each want their own segment first in the file, so a JPEG with an Exif block is
    // expected to have no JFIF header.
    EXPECT_FALSE(info.contains(QStringLiteral("JFIF:JFIFVersion")));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:ColorSpace")).toInt(), 1) << "sRGB beside the sRGB profile";
    // No -n here: the result of the validation is wanted as the word "OK", where -n would give
    // counts.
    const QJsonObject validation = exiftool(path, {QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a")});
    EXPECT_EQ(validation.value(QStringLiteral("Validate")).toString(), QStringLiteral("OK"))
        << QJsonDocument(validation).toJson().toStdString();
    EXPECT_EQ(sharedFields(), before);
}

// An EXIF block too large for one marker is left out; the JPEG stays whole and readable.
TEST_F(OutputMetadataTest, OversizedExifIsLeftOut)
{
    DoublePipe pipe = patternPipe(40, 30);
    // A JPEG marker stores its length in two bytes, which caps a segment at 65535 bytes. A
    // description of 70000 characters is over that by itself, whatever else the EXIF block holds.
    AssetPtr<JpegOutputAsset> output = outputOf<JpegOutputAsset>(
        pipe, QStringLiteral("big.jpg"), 72, {{QStringLiteral("description"), QString(70000, u'a')}});
    ASSERT_EQ(waitFor(output), 0);
    const QString path = pathOf(QStringLiteral("big.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ppm = djpegPpm(file.readAll());
    // The header of the decoded picture shows the full 40 x 30 size at 8 bits a sample.
    EXPECT_TRUE(ppm.startsWith("P6\n40 30\n255\n"));
    const QJsonObject info = exiftool(path, {QStringLiteral("-G"), QStringLiteral("-a")});
    // Make is short and would fit, so its absence shows that the whole block was dropped and not
    // just the long text. The profile travels in a marker of its own and must still be there.
    EXPECT_FALSE(info.contains(QStringLiteral("EXIF:Make")));
    EXPECT_TRUE(info.contains(QStringLiteral("ICC_Profile:ProfileDescription")));
}

// The TIFF carries Make, Model, the EXIF directory, the copyright, the IPTC keywords, the XMP
// packet and the profile's exact bytes.
TEST_F(OutputMetadataTest, TiffCarriesTheMetadata)
{
    const QStringList before = sharedFields();
    DoublePipe pipe = patternPipe(90, 70);
    AssetPtr<TiffOutputAsset> output = outputOf<TiffOutputAsset>(pipe, QStringLiteral("meta.tif"), 240, versionOptions());
    output->set16Bit(true);
    ASSERT_EQ(waitFor(output), 0);
    const QString path = pathOf(QStringLiteral("meta.tif"));
    const QJsonObject info = exiftool(path, {QStringLiteral("-G"), QStringLiteral("-n"), QStringLiteral("-a")});
    const QJsonObject source = exiftool(pathOf(QStringLiteral("source.jpg")), {QStringLiteral("-G"), QStringLiteral("-n")});
    // exiftool reports the tags of a TIFF's main directory under the EXIF group too, so the keys
    // are those of the JPEG test.
    EXPECT_EQ(info.value(QStringLiteral("EXIF:Make")), source.value(QStringLiteral("EXIF:Make")));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:Model")), source.value(QStringLiteral("EXIF:Model")));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:ExposureTime")), source.value(QStringLiteral("EXIF:ExposureTime")));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:Copyright")).toString(), QStringLiteral("(c) 2026 Jane Doe"));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:XResolution")).toDouble(), 240.0);
    EXPECT_EQ(info.value(QStringLiteral("IPTC:Keywords")).toArray(),
              QJsonArray({QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(info.value(QStringLiteral("XMP:Make")), source.value(QStringLiteral("EXIF:Make")));
    EXPECT_EQ(info.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(),
              profileDescription(colourtest::shippedProfile(QStringLiteral("srgb.icm"))));
    EXPECT_EQ(info.value(QStringLiteral("EXIF:ColorSpace")).toInt(), 1);
    EXPECT_EQ(sharedFields(), before);

    // Colours of another space are left to their profile.
    AssetPtr<TiffOutputAsset> adobe = outputOf<TiffOutputAsset>(pipe, QStringLiteral("adobe.tif"), 240, versionOptions());
    // Replaces the sRGB path set by outputOf(), and so has to come before the wait.
    adobe->setOutputProfilePath(MString(colourtest::shippedProfile(QStringLiteral("Adobe.icm"))));
    ASSERT_EQ(waitFor(adobe), 0);
    // 65535 is the EXIF value for "uncalibrated": the reader is to take the colours from the
    // embedded profile.
    EXPECT_EQ(exiftool(pathOf(QStringLiteral("adobe.tif")), {QStringLiteral("-n"), QStringLiteral("-ColorSpace")})
                  .value(QStringLiteral("ColorSpace")).toInt(),
              65535);
}

// Two outputs of one version at once, at other resolutions: each file has its own, and the
// shared list keeps what it had.
TEST_F(OutputMetadataTest, TwoOutputsOfOneVersionAtOnce)
{
    const QStringList before = sharedFields();
    DoublePipe pipe = patternPipe(200, 120);
    AssetPtr<JpegOutputAsset> first = outputOf<JpegOutputAsset>(pipe, QStringLiteral("a.jpg"), 300, versionOptions());
    AssetPtr<TiffOutputAsset> second = outputOf<TiffOutputAsset>(pipe, QStringLiteral("b.tif"), 150, versionOptions());
    // Starting at -1, a result that was never stored cannot pass for success.
    int errors[2] = {-1, -1};
    // Each thread waits with a user of its own and writes only its own element of errors. The two
    // outputs share the pipe and the EXIF asset, which is what this test puts under load.
    std::thread one([&] {
        AutoUser user;
        errors[0] = first->waitBlock(user);
    });
    std::thread two([&] {
        AutoUser user;
        errors[1] = second->waitBlock(user);
    });
    // Both joins come before the results and the files are read, so neither is looked at while a
    // thread may still be writing.
    one.join();
    two.join();
    EXPECT_EQ(errors[0], 0);
    EXPECT_EQ(errors[1], 0);
    EXPECT_EQ(exiftool(pathOf(QStringLiteral("a.jpg")), {QStringLiteral("-n"), QStringLiteral("-XResolution")})
                  .value(QStringLiteral("XResolution")).toDouble(), 300.0);
    EXPECT_EQ(exiftool(pathOf(QStringLiteral("b.tif")), {QStringLiteral("-n"), QStringLiteral("-XResolution")})
                  .value(QStringLiteral("XResolution")).toDouble(), 150.0);
    EXPECT_EQ(sharedFields(), before);
}

// Captions, creators and copyrights in Greek, accented Latin, CJK and an emoji: exiftool reads
// every EXIF text of a JPEG and a TIFF output as UTF-8 equal to the XMP's (never "?"), and the
// program's own EXIF reader reads the texts back whole.
TEST_F(OutputMetadataTest, NonAsciiTextsAreTheSameInExifAndXmp)
{
    // None of these texts may contain a question mark, since the check further down takes one as a
    // sign of a character that was lost.
    const struct
    {
        const char *name;
        QString caption;
        QString creator;
        QString rights;
    } cases[] = {
        {"greek", QStringLiteral("Ακρόπολη at dawn"), QStringLiteral("Νίκος Παπαδόπουλος"), QStringLiteral("© 2026 Νίκος")},
        {"accents", QStringLiteral("café crème, Zürich"), QStringLiteral("Jérôme Dupré"), QStringLiteral("© Jérôme Dupré")},
        {"cjk", QStringLiteral("東京の朝 夜明け"), QStringLiteral("山田太郎"), QStringLiteral("著作権 山田太郎")},
        {"emoji", QStringLiteral("Sunrise 🌅 over the sea"), QStringLiteral("Ana 📷"), QStringLiteral("(c) Ana 🙂")},
    };
    // One pipe serves all eight outputs, four sets of texts in two formats each.
    DoublePipe pipe = patternPipe(40, 30);
    for (const auto &row : cases)
        for (const bool jpeg : {true, false}) {
            const QString name = QLatin1String(row.name) + (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".tif"));
            SCOPED_TRACE(name.toStdString());
            // Caption and rights are given with a language, the creator without one. All three
            // must read back as the bare text of the row.
            const std::vector<std::pair<QString, QString>> options = {
                {QStringLiteral("description"), QStringLiteral("x-default|") + row.caption},
                {QStringLiteral("creator"), row.creator},
                {QStringLiteral("rights"), QStringLiteral("x-default|") + row.rights}};
            if (jpeg) {
                AssetPtr<JpegOutputAsset> output = outputOf<JpegOutputAsset>(pipe, name, 72, options);
                ASSERT_EQ(waitFor(output), 0);
            } else {
                AssetPtr<TiffOutputAsset> output = outputOf<TiffOutputAsset>(pipe, name, 72, options);
                ASSERT_EQ(waitFor(output), 0);
            }
            const QString path = pathOf(name);
            const QJsonObject info = exiftool(path, {QStringLiteral("-G"), QStringLiteral("-a")});
            EXPECT_EQ(info.value(QStringLiteral("XMP:Description")).toString(), row.caption);
            EXPECT_EQ(info.value(QStringLiteral("XMP:Creator")).toString(), row.creator);
            EXPECT_EQ(info.value(QStringLiteral("XMP:Rights")).toString(), row.rights);
            const struct
            {
                const char *exif;
                const char *xmp;
            } pairs[] = {{"EXIF:ImageDescription", "XMP:Description"}, {"EXIF:Copyright", "XMP:Rights"},
                         {"EXIF:Artist", "XMP:Creator"}, {"EXIF:UserComment", "XMP:UserComment"}};
            for (const auto &pair : pairs) {
                SCOPED_TRACE(pair.exif);
                if (info.contains(QLatin1String(pair.exif))) {
                    EXPECT_EQ(info.value(QLatin1String(pair.exif)).toString(),
                              info.value(QLatin1String(pair.xmp)).toString());
                }
            }
            EXPECT_TRUE(info.contains(QStringLiteral("EXIF:ImageDescription")));
            EXPECT_TRUE(info.contains(QStringLiteral("EXIF:Copyright")));
            // Goes over all the EXIF texts, those taken from the source picture included; numbers
            // are skipped.
            for (auto it = info.constBegin(); it != info.constEnd(); ++it)
                if (it.key().startsWith(QStringLiteral("EXIF:")) && it.value().isString()) {
                    EXPECT_FALSE(it.value().toString().contains(u'?')) << it.key().toStdString();
                }

            // The reading back with ExifList is done for the TIFF only.
            if (jpeg)
                continue;
            // A fresh list loaded from the written file, so the texts come from its bytes and not
            // from the shared list in memory.
            ExifList back;
            ASSERT_EQ(back.loadExif(MString(path)), 0);
            EXPECT_EQ(back.getString(QStringLiteral("TIFFTAG_IMAGEDESCRIPTION")).qstring(), row.caption);
            EXPECT_EQ(back.getString(QStringLiteral("TIFFTAG_COPYRIGHT")).qstring(), row.rights);
        }
}
