// The values of the tokens: the master file's name and folders, jobs, queues and formats, names
// no step knows, the capture date (beside GNU date) and the metadata of the version and image.

#include "RenameImagesSupport.h"

#include "MessageCapture.h"
#include "OptionIds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

using renametest::RenameTest;

namespace {

class RenameTokensTest : public RenameTest
{
protected:
    static RenameInputs at(const QString &path)
    {
        RenameInputs inputs;
        inputs.masterPath = path;
        return inputs;
    }
};

} // namespace

TEST_F(RenameTokensTest, FileAndFolderTokens)
{
    expectCases({{"[ofullname]", "IMG_0012.CR2"},
                 {"[oname]", "IMG_0012"},
                 {"[ONAME]", "IMG_0012"},
                 {"[OName]", "IMG_0012"},
                 {"[onum]", "0012"},
                 {"[oext]", ".CR2"},
                 {"[opath]", "/Photos/2011/Trip"},
                 {"[opath-1]", "Trip"},
                 {"[opath-2]", "2011"},
                 {"[opath-3]", "Photos"},
                 {"[opath-9]", ""},
                 {"[opath2]", "/Photos/2011/Trip"},
                 {"[opath-x]", "/Photos/2011/Trip"}},
                example());
    expectCases({{"[onum]", "holiday"}, {"[oname]", "holiday"}, {"[oext]", ".jpg"}}, at(QStringLiteral("/p/holiday.jpg")));
    expectCases({{"[oext]", "."}, {"[oname]", "README"}, {"[onum]", "README"}}, at(QStringLiteral("/p/README")));
    expectCases({{"[oname]", "archive.tar"}, {"[oext]", ".gz"}}, at(QStringLiteral("/p/archive.tar.gz")));
    // The folder tokens lose every ":" (not a folder name on every disk a file may be written to).
    expectCases({{"[opath]", "/Cards/EOS_01/DCIM"}, {"[opath-2]", "EOS_01"}},
                at(QStringLiteral("/Cards/EOS_01:/DCIM:/x.jpg")));
}

// The version name gives its last path component; without one [vname] is [oname].
TEST_F(RenameTokensTest, VersionName)
{
    RenameInputs inputs = example();
    inputs.versionName = QStringLiteral("IMG_0012_v2.CR2");
    EXPECT_EQ(expand(QStringLiteral("[vname]"), inputs), QStringLiteral("IMG_0012_v2.CR2"));
    inputs.versionName = QStringLiteral("edits/IMG_0012 b");
    EXPECT_EQ(expand(QStringLiteral("[vname]"), inputs), QStringLiteral("IMG_0012 b"));
    EXPECT_EQ(expand(QStringLiteral("[vname]")), QStringLiteral("IMG_0012"));
}

// A name that no step knows, and a date token of a version without a date: bracketed (and its
// marks applied) without a capture date, bare (and unmodified) with one.
TEST_F(RenameTokensTest, UnknownNamesByCaptureDate)
{
    const auto dated = renametest::settingsWith({{126, renametest::kCaptureDate}});
    RenameInputs withDate = example();
    withDate.settings = dated.get();
    const auto undated = renametest::settingsWith({});
    RenameInputs withoutDate = example();
    withoutDate.settings = undated.get();
    const auto unreadable = renametest::settingsWith({{126, QStringLiteral("yesterday")}});
    RenameInputs badDate = example();
    badDate.settings = unreadable.get();

    expectCases({{"[foo]", "[foo]"},
                 {"[>foo]", "[FOO]"},
                 {"[date]", "[date]"},
                 {"[queuename]", "[queuename]"},
                 {"[queseq]", "[queseq]"},
                 {"[ext]", "[ext]"},
                 {"[a/b]", "[a-b]"}},
                withoutDate);
    expectCases({{"[foo]", "[foo]"}, {"[year]", "[year]"}}, badDate);
    expectCases({{"[foo]", "[foo]"}, {"[year]", "[year]"}}, example());
    expectCases({{"[foo]", "foo"},
                 {"[>foo]", "foo"},
                 {"[4Foo2]", "Foo"},
                 {"[queuename]", "queuename"},
                 {"[queseq]", "queseq"},
                 {"[ext]", "ext"},
                 {"[a/b]", "a-b"}},
                withDate);
}

// Jobs, queues and the extension with a batch item and without.
TEST_F(RenameTokensTest, JobQueueAndExtensionTokens)
{
    m_renamer->setJobname(QStringLiteral("Wedding"));
    RenameInputs alone = example();
    expectCases({{"[jobname]", "Wedding"}, {"[jobseq]", "1"}, {"[JOBNAME]", "Wedding"}}, alone);
    alone.extension = QStringLiteral(".dng");
    expectCases({{"[ext]", ".dng"}}, alone);
    alone.extension = QString();
    expectCases({{"[ext]", ""}}, alone);

    BatchItem item;
    item.m_jobName = MString(QStringLiteral("Party/2011"));
    item.m_queueName = MString(QStringLiteral("Web"));
    for (int format = OutputFormat::Jpeg; format <= OutputFormat::Preview; ++format) {
        auto *output = new FileOutputFormat;
        output->m_fileFormat = format;
        item.m_outputs.append(output);
    }
    RenameInputs batch = example();
    batch.batchItem = &item;
    // The job name's "/" would split the name into folders.
    expectCases({{"[jobname]", "Party-2011"},
                 {"[queuename]", "Web"},
                 {"[jobseq]", "1"},
                 {"[queseq]", "1"},
                 {"[queueseq]", "1"}},
                batch);
    const char *extensions[] = {".jpg", ".tif", ".tif", ".png", ".png", ""};
    for (int index = 0; index < item.m_outputs.size(); ++index) {
        SCOPED_TRACE(index);
        batch.outputIndex = index;
        EXPECT_EQ(expand(QStringLiteral("[ext]"), batch), QString::fromLatin1(extensions[index]));
    }
    batch.extension = QStringLiteral(".mov");
    EXPECT_EQ(expand(QStringLiteral("[ext]"), batch), QStringLiteral(".mov"));
}

// Every date token for the example capture date agrees with GNU date given the same instant and
// format, in the pinned C.UTF-8 locale (the renamer's QLocale is American English).
TEST_F(RenameTokensTest, DateTokensAgreeWithGnuDate)
{
    if (!lumoratest::haveTool(QStringLiteral("date")))
        GTEST_SKIP() << "date not installed";
    const auto dated = renametest::settingsWith({{126, renametest::kCaptureDate}});
    RenameInputs inputs = example();
    inputs.settings = dated.get();
    const struct
    {
        const char *token;
        const char *format;
    } cases[] = {
        {"datetime", "%Y-%m-%d %H-%M-%S.%3N"},
        {"date", "%Y-%m-%d"},
        {"time", "%H-%M-%S"},
        {"hour", "%H"},
        {"minute", "%M"},
        {"second", "%S"},
        {"subsec", "%3N"},
        {"year", "%Y"},
        {"month", "%m"},
        {"day", "%d"},
        {"dayname", "%A"},
        {"dayshort", "%a"},
        {"monthname", "%B"},
        {"monthshort", "%b"},
        {"datetext", "%a %b %-d %H:%M:%S %Y"},
        {"dateiso", "%Y-%m-%dT%H:%M:%S"},
        {"timeap", "%P"},
    };
    QProcess date;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    date.setProcessEnvironment(environment);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        date.start(QStringLiteral("date"), {QStringLiteral("-d"), QStringLiteral("2011-06-01 14:30:05.120"),
                                            QStringLiteral("+") + QString::fromLatin1(c.format)});
        ASSERT_TRUE(date.waitForFinished(10000));
        const QString expected = QString::fromUtf8(date.readAllStandardOutput()).trimmed();
        const QString value = expand(u'[' + QString::fromLatin1(c.token) + u']', inputs);
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(expand(QStringLiteral("[datetime]"), inputs), QStringLiteral("2011-06-01 14-30-05.120"));
    EXPECT_EQ(expand(QStringLiteral("[time]"), inputs), QStringLiteral("14-30-05"));
}

// The version's metadata options: a caption's "/" becomes "-", [tag] is [flag], and settings
// without a main layer or its options have no capture date and no metadata (with a log line).
TEST_F(RenameTokensTest, VersionMetadataTokens)
{
    const auto settings = renametest::settingsWith({{136, QStringLiteral("Ferry to Hydra/Poros")},
                                                    {138, QStringLiteral("Piraeus")}});
    ASSERT_TRUE(settings->mainLayer()->options()->setInt(optionid::tag, 0, 1, false));
    RenameInputs inputs = example();
    inputs.settings = settings.get();
    EXPECT_EQ(expand(QStringLiteral("[caption]"), inputs), QStringLiteral("Ferry to Hydra-Poros"));
    EXPECT_EQ(expand(QStringLiteral("[CITY]_[3city]"), inputs), QStringLiteral("Piraeus_Pir"));
    const QString tag = expand(QStringLiteral("[tag]"), inputs);
    EXPECT_FALSE(tag.isEmpty());
    EXPECT_EQ(expand(QStringLiteral("[flag]"), inputs), tag);
    const MModulator *modulator = globals->modulator();
    EXPECT_EQ(tag, modulator->displayString(QVariant(1), QStringLiteral("tag")));

    // A version that holds no caption shows the option's default.
    const auto bare = renametest::settingsWith({});
    inputs.settings = bare.get();
    EXPECT_EQ(expand(QStringLiteral("x[caption]x"), inputs), QStringLiteral("xx"));

    Settings layerless;
    const ProcessingSettings noLayer(&layerless);
    inputs.settings = &noLayer;
    lumoratest::MessageCapture log;
    EXPECT_EQ(expand(QStringLiteral("[caption]"), inputs), QStringLiteral("[caption]"));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Rename::replaceWithSetting() - no layer 0 in the settings")));
}

// The image's metadata: display texts cleaned for a file name, so 1/250 sec gives 1_250 sec.
TEST_F(RenameTokensTest, ImageMetadataTokens)
{
    ExifList exif;
    ASSERT_TRUE(exif.setDouble(15, 0, 0.004, false));
    ASSERT_TRUE(exif.setString(0, 0, QStringLiteral("Canon"), false));
    RenameInputs inputs = example();
    inputs.exif = &exif;
    EXPECT_EQ(expand(QStringLiteral("[exposure]"), inputs), QStringLiteral("1_250 sec"));
    EXPECT_EQ(expand(QStringLiteral("[>make]"), inputs), QStringLiteral("CANON"));
    // [subsec] and [date] are date tokens, though the tag tables name them.
    EXPECT_EQ(expand(QStringLiteral("[subsec]_[date]"), inputs), QStringLiteral("[subsec]_[date]"));
    // Without a metadata list the image's tokens are unknown names.
    EXPECT_EQ(expand(QStringLiteral("[make]")), QStringLiteral("[make]"));
}

// The tables hold their rows; no token name is in both.
TEST_F(RenameTokensTest, TagTables)
{
    EXPECT_EQ(m_renamer->exifTags().size(), 15);
    EXPECT_EQ(m_renamer->iptcTags().size(), 31);
    for (auto it = m_renamer->exifTags().begin(); it != m_renamer->exifTags().end(); ++it)
        EXPECT_FALSE(m_renamer->iptcTags().contains(it.key())) << it.key().toStdString();
    EXPECT_EQ(ExifList::exifIdFromName(QStringLiteral("TIFFTAG_EXPOSEURETIME")), m_renamer->exifTags().value(QStringLiteral("exposure")));
    EXPECT_EQ(ExifList::exifIdFromName(QStringLiteral("TIFFTAG_FOCALLENGTH")), m_renamer->exifTags().value(QStringLiteral("focallength")));
}

namespace {

using RenameTokensOnImagesTest = renametest::RenameOnImagesTest;

} // namespace

// [make], [model], [iso], [fnumber] and [focallength] of camera JPEGs give exiftool's values in
// the display texts of the modulator, cleaned for a file name ("PENTAX *ist DL" loses its "*").
TEST_F(RenameTokensOnImagesTest, MetadataTokensAgreeWithExiftool)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const struct
    {
        const char *token;
        const char *tag;
        const char *key;
    } fields[] = {
        {"make", "Make", "TIFFTAG_MAKE"},
        {"model", "Model", "TIFFTAG_MODEL"},
        {"iso", "ISO", "TIFFTAG_ISO"},
        {"fnumber", "FNumber", "TIFFTAG_FNUMBER"},
        {"focallength", "FocalLength", "TIFFTAG_FOCALLENGTH"},
    };
    const QStringList files = {QStringLiteral("jpeg/camera/Canon_EOS5D-MIII__K6A7946.JPG"),
                               QStringLiteral("jpeg/camera/Pentax_ist_DL_IMGP6668.JPG"),
                               QStringLiteral("jpeg/camera/Olympus_C-3000_PA250004.JPG"),
                               QStringLiteral("jpeg/camera/Canon_PowerShot_S40_IMG_0108.JPG"),
                               QStringLiteral("jpeg/camera/Apple_iPhone_13_Pro_IMG_8568.JPG")};
    const MModulator *modulator = globals->modulator();
    for (int index = 0; index < files.size(); ++index) {
        SCOPED_TRACE(files[index].toStdString());
        const QString name = QStringLiteral("IMG_%1.JPG").arg(index);
        const AssetPtr<VersionAsset> version = loadedVersion(files[index], name);
        ASSERT_FALSE(version.isNull());
        const QJsonObject expected =
            QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                        {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-EXIF:all"), pathOf(name)}))
                .array()
                .at(0)
                .toObject();
        RenameSession session(*m_renamer, true);
        for (const auto &field : fields) {
            SCOPED_TRACE(field.token);
            const QJsonValue value = expected.value(QLatin1String(field.tag));
            if (value.isUndefined())
                continue; // this camera wrote no such field
            const QVariant variant = value.isString() ? QVariant(value.toString())
                                     : field.key == QLatin1String("TIFFTAG_ISO") ? QVariant(value.toInt())
                                                                                 : QVariant(value.toDouble());
            const QString text =
                MModulator::quoteForFileName(modulator->displayString(variant, QString::fromLatin1(field.key))).qstring();
            EXPECT_FALSE(text.isEmpty());
            EXPECT_EQ(m_renamer->tokenize(masterOf(name), version, false, nullptr, 0, std::nullopt,
                                          u'[' + QString::fromLatin1(field.token) + u']'),
                      text);
        }
    }
}
