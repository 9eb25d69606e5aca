// Both EXIF readers on the shared camera files, beside exiftool: the fields a photographer sees
// equal exiftool -n, the rational texts equal the pairs exiftool -v2 lists, and the two readers
// agree wherever both read a file, but for their known differences.
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifTestFiles.h"
#include "JpegTestFiles.h"
#include "MString.h"
#include "MetadataTestSupport.h"
#include "QtPrinters.h"
#include "iccjpeg.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

namespace {

// A file's route decides how its bytes reach a reader and which readers see it. JpegBlock cuts the
// EXIF block out of a JPEG and gives the same block to both readers, the two file routes named for
// one reader keep a file away from the other, and BothFiles gives the whole file to each.
// readLibtiff and readTiffer tell only JpegBlock apart from the rest, so the tests themselves must
// leave out a reader that the route excludes.
enum class Route { JpegBlock, LibtiffFile, TifferFile, BothFiles };

struct CorpusFile
{
    // Doubles as the key into exiftool's results, so it has to stay the very text that is passed
    // on exiftool's command line.
    QString path;
    Route route;
};

std::vector<CorpusFile> corpusFiles()
{
    std::vector<CorpusFile> files;
    const QString root = lumoratest::testImagesDir();
    // QDir matches name filters without regard to case unless told otherwise, so a .jpg in this
    // folder is taken too. A file added here or removed changes the total that
    // BothReadersBesideExiftool asserts: 30 files, of which 24 come from this folder and 6 are
    // named below.
    const QStringList jpegs = QDir(root + QStringLiteral("/jpeg/camera")).entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
    for (const QString &name : jpegs)
        files.push_back({root + QStringLiteral("/jpeg/camera/") + name, Route::JpegBlock});
    files.push_back({root + QStringLiteral("/jpeg/exiftool/GPS.jpg"), Route::JpegBlock});
    for (const char *name : {"/tiff/Olympus_D450Z_P3110005.TIF", "/raw/ACR_lossy_Canon_EOS_6D.dng",
                             "/raw/MagicLantern_Canon550D_colorchart.dng", "/raw/stripped/DNG.dng"})
        files.push_back({root + QLatin1String(name), Route::BothFiles});
    // An RW2 file carries its own number in the header where a TIFF has 42, so libtiff will not
    // open it and the program's reader alone is tested on it.
    files.push_back({root + QStringLiteral("/raw/stripped/Panasonic.rw2"), Route::TifferFile});
    return files;
}

// The EXIF block of a JPEG file.
QByteArray exifBlock(const QString &path)
{
    QByteArray block;
    lumoratest::withSavedMarkers(lumoratest::readBytes(path), [&](j_decompress_ptr cinfo) {
        const JOCTET *data = nullptr;
        unsigned int length = 0;
        // The bytes are copied while the decompressor still exists, because the callback's data
        // need not outlive it. A JPEG without an EXIF block leaves the result empty.
        if (read_exif_block(cinfo, &data, &length))
            block = QByteArray(reinterpret_cast<const char *>(data), length);
    });
    return block;
}

// The file through the libtiff reader, which answers 0 on success. A failure is recorded but does
// not stop the test, so the caller still gets a list, perhaps an empty one, and its own checks
// fail as well.
std::unique_ptr<ExifList> readLibtiff(const CorpusFile &file)
{
    auto list = std::make_unique<ExifList>();
    if (file.route == Route::JpegBlock) {
        EXPECT_EQ(list->loadExifCommon(lumoratest::openTiffBytes(exifBlock(file.path))), 0);
    } else {
        EXPECT_EQ(list->loadExif(MString(file.path)), 0);
    }
    return list;
}

// The file through the program's directory reader: the whole structure, or its first directory
// alone.
std::unique_ptr<ExifList> readTiffer(const CorpusFile &file, bool firstDirectoryOnly = false)
{
    auto list = std::make_unique<ExifList>();
    // Declared ahead of the Tiffer that reads from it, so that it is destroyed after it. The
    // buffer holds the bytes itself, and the file or the JPEG can be gone by the time the
    // structure is read.
    QBuffer device;
    if (file.route == Route::JpegBlock) {
        device.setData(exifBlock(file.path));
    } else {
        QFile in(file.path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        device.setData(in.readAll());
    }
    Tiffer structure(device, 0);
    if (!firstDirectoryOnly)
        list->loadExif(structure);
    else if (Tiffer::Ifd *first = structure.ifd(0))
        list->loadExif(*first);
    return list;
}

// --- exiftool's view

// exiftool -j -n -G1 of the fields compared, by file; those of the file itself, not of an image
// embedded in it.
std::map<QString, QJsonObject> exiftoolValues(const QStringList &paths)
{
    // One run covers all the files, as starting exiftool for each would be slow. With -n the
    // values come as plain numbers, and the groups asked for put the document and the directory in
    // front of each name.
    const QByteArray json = lumoratest::runTool(
        QStringLiteral("exiftool"),
        QStringList{"-j", "-n", "-G3:1", "-IFD0:Make", "-IFD0:Model", "-IFD0:ModifyDate", "-IFD0:Orientation",
                    "-ExifIFD:DateTimeOriginal", "-ExifIFD:CreateDate", "-ExifIFD:ExposureTime", "-ExifIFD:FNumber",
                    "-ExifIFD:ISO", "-ExifIFD:Flash", "-ExifIFD:FocalLength", "-ExifIFD:LensInfo", "-GPS:all"} +
            paths);
    std::map<QString, QJsonObject> out;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        QJsonObject fields;
        const QJsonObject object = value.toObject();
        // exiftool names the file's own document "Main:" only when the file embeds others; an
        // embedded document's fields ("Doc1:...") are not the file's.
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Cuts the five characters of "Main:", so "Main:IFD0:Make" and a plain "IFD0:Make"
            // both end up under "IFD0:Make" and the comparisons need one spelling only.
            if (it.key().startsWith(QLatin1String("Main:")))
                fields[it.key().mid(5)] = it.value();
            else if (!it.key().startsWith(QLatin1String("Doc")) && it.key() != QLatin1String("SourceFile"))
                fields[it.key()] = it.value();
        }
        out[object.value(QStringLiteral("SourceFile")).toString()] = fields;
    }
    return out;
}

// The rational pairs exiftool -v2 lists for the first directory, the EXIF and the GPS directory,
// by file, name and directory ("1/250", "47/1 30/1 1234/100").
using ExiftoolPairs = std::map<QString, std::map<QString, QString>>;
std::map<QString, ExiftoolPairs> exiftoolPairs(const QStringList &paths)
{
    const QString listing = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), QStringList{"-v2"} + paths));
    // A directory's opening line, such as "  | + [ExifIFD directory with 30 entries]". The bars in
    // front give its depth, here 1, and the word after the bracket its name.
    static const QRegularExpression header(QStringLiteral("^  ([| ]*)\\+ \\[(\\w+) directory"));
    // A numbered entry that ends in a bracket of digits, signs and slashes: "  | | 0)
    // ExposureTime = 0.004 (1/250)" gives two bars, the name ExposureTime and the pair 1/250.
    // Entries without such an ending do not match and are passed over.
    static const QRegularExpression entry(QStringLiteral("^  ([| ]*)\\d+\\)\\s+(\\w+) = .*\\(([-0-9/ ]+)\\)$"));
    std::map<QString, ExiftoolPairs> out;
    QString file;
    QStringList stack;
    bool embedded = false;
    for (const QString &line : listing.split(u'\n')) {
        // exiftool prints this line with the path only when it is given more than one file. With a
        // single path the file name would stay empty and the pairs would be stored under an empty
        // key.
        if (line.startsWith(QLatin1String("======== "))) {
            file = line.mid(9);
            stack.clear();
            embedded = false;
        } else if (line.startsWith(QLatin1String("--- DOC"))) {
            embedded = true;
        } else if (embedded && line.startsWith(QLatin1String("-----"))) {
            embedded = false; // the embedded image's listing ends
        } else if (const auto m = header.match(line); m.hasMatch()) {
            // Keeps the stack equal to the chain of open directories. IFD0 at depth 0 gives
            // [IFD0], and ExifIFD at depth 1 gives [IFD0, ExifIFD]. A sibling at depth 1, such as
            // GPS, first drops ExifIFD and then takes its place. Empty names fill levels that had
            // no header of their own, so that a directory's index is its depth.
            const int depth = int(m.captured(1).count(u'|'));
            while (stack.size() > depth)
                stack.removeLast();
            while (stack.size() < depth)
                stack.append(QString());
            stack.append(m.captured(2));
        } else if (const auto e = entry.match(line); e.hasMatch() && !embedded) {
            const int depth = int(e.captured(1).count(u'|'));
            // An entry stands one bar deeper than its directory's header, hence the index depth -
            // 1 below: two bars read stack[1], the ExifIFD of the example. This check keeps that
            // index inside the stack.
            if (depth < 1 || depth > stack.size())
                continue;
            const QString directory = stack[depth - 1];
            // Other directories are dropped, among them the thumbnail's IFD1, whose XResolution
            // would otherwise be mistaken for the main image's.
            if (directory == QLatin1String("IFD0") || directory == QLatin1String("ExifIFD") ||
                directory == QLatin1String("GPS"))
                out[file][e.captured(2)][directory] = e.captured(3);
        }
    }
    return out;
}

// Decimal degrees from a column of degrees, minutes and seconds: 47, 30 and 12.34 give 47 + 0.5 +
// 0.003428 = 47.503428. The result has no sign, like exiftool's GPS:GPSLatitude, since the
// hemisphere is a field of its own. Any other shape gives NaN, which no EXPECT_NEAR accepts.
double degrees(const QVariant &value)
{
    const float2Array a = value.value<float2Array>();
    return a.rows() == 3 ? a.get(0, 0) + a.get(0, 1) / 60 + a.get(0, 2) / 3600 : std::nan("");
}

// Seconds since midnight, so that times written with different decimals compare as numbers:
// "12:30:45.5" and "12:30:45.50" both give 45045.5. A text without three parts gives NaN and fails
// the comparison.
double seconds(const QString &time)
{
    const QStringList parts = time.split(u':');
    return parts.size() == 3 ? parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble() : std::nan("");
}

// The fields of a list beside exiftool's values.
void expectExiftoolValues(const ExifList &list, const QJsonObject &exiftool)
{
    const struct
    {
        const char *tag;
        const char *key;
    } texts[] = {{"IFD0:Make", "TIFFTAG_MAKE"},
                 {"IFD0:Model", "TIFFTAG_MODEL"},
                 {"IFD0:ModifyDate", "TIFFTAG_DATETIME"},
                 {"ExifIFD:DateTimeOriginal", "TIFFTAG_ORIGINALDATETIME"},
                 {"ExifIFD:CreateDate", "TIFFTAG_DIGITZEDDATETIME"}};
    for (const auto &t : texts) {
        SCOPED_TRACE(t.tag);
        // A field that exiftool does not list is not checked here. exiftool's JSON writes a text
        // that looks like a number as a number, so the value goes through QVariant to get its text
        // back, and both sides are trimmed because cameras pad their texts with blanks.
        if (exiftool.contains(QLatin1String(t.tag))) {
            EXPECT_EQ(lumoratest::text(list, t.key).trimmed(), exiftool.value(QLatin1String(t.tag)).toVariant().toString().trimmed());
        }
    }
    const struct
    {
        const char *tag;
        const char *key;
        bool zeroOrOneIsNone; // the libtiff reader's rule, which it may apply
    } numbers[] = {{"IFD0:Orientation", "TIFFTAG_ORIENTATION", false},
                   {"ExifIFD:ExposureTime", "TIFFTAG_EXPOSEURETIME", true},
                   {"ExifIFD:FNumber", "TIFFTAG_FNUMBER", true},
                   {"ExifIFD:ISO", "TIFFTAG_ISO", false},
                   {"ExifIFD:Flash", "TIFFTAG_FLASH", false},
                   {"ExifIFD:FocalLength", "TIFFTAG_FOCALLENGTH", true}};
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.tag);
        if (!exiftool.contains(QLatin1String(n.tag)))
            continue;
        // ISO may hold several values; the first is the field's.
        const double expected = exiftool.value(QLatin1String(n.tag)).toVariant().toString().split(u' ').first().toDouble();
        bool found = false;
        // The list has separate getters for integers and doubles, so the field's own type picks
        // the getter.
        const double actual = list.getType(QLatin1String(n.key)) == OptionTable::eInt
                                  ? list.getInt(QLatin1String(n.key), 0, found)
                                  : list.getDouble(QLatin1String(n.key), 0, found);
        // Lets a reader leave out a value of exactly 0 or 1. An exposure of 1 s may be absent from
        // the list, but one of 1/250 s, 0.004, may not. Orientation, ISO and flash get no such
        // allowance.
        if (!found && n.zeroOrOneIsNone && (expected == 0 || expected == 1))
            continue;
        EXPECT_TRUE(found);
        // The tolerance is relative, one millionth of the expected value, so an expected 0 has to
        // be met exactly.
        EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-6);
    }
    // The lens specification's focal range, when the file knows both ends.
    const QStringList lensInfo = exiftool.value(QStringLiteral("ExifIFD:LensInfo")).toString().split(u' ');
    bool haveMin = false;
    bool haveMax = false;
    const double minFocal = list.getDouble(QStringLiteral("TIFFTAG_FOCALMIN"), 0, haveMin);
    const double maxFocal = list.getDouble(QStringLiteral("TIFFTAG_FOCALMAX"), 0, haveMax);
    // A lens given as "24 105 4 4" must yield 24 and 105. An end that exiftool prints as "undef"
    // turns into 0 and fails this test, as does an absent LensInfo, which splits into a single
    // empty part. In those cases the list must hold neither end, not just one of them.
    if (lensInfo.size() == 4 && lensInfo[0].toDouble() > 0 && lensInfo[1].toDouble() >= lensInfo[0].toDouble()) {
        EXPECT_TRUE(haveMin && haveMax);
        EXPECT_NEAR(minFocal, lensInfo[0].toDouble(), lensInfo[0].toDouble() * 1e-6);
        EXPECT_NEAR(maxFocal, lensInfo[1].toDouble(), lensInfo[1].toDouble() * 1e-6);
    } else {
        EXPECT_FALSE(haveMin || haveMax) << minFocal << " to " << maxFocal;
    }
    if (exiftool.contains(QStringLiteral("GPS:GPSLatitude"))) {
        EXPECT_NEAR(degrees(list.getVariant(QStringLiteral("GPSLatitude"))), exiftool.value("GPS:GPSLatitude").toDouble(), 1e-6);
    }
    if (exiftool.contains(QStringLiteral("GPS:GPSLongitude"))) {
        EXPECT_NEAR(degrees(list.getVariant(QStringLiteral("GPSLongitude"))), exiftool.value("GPS:GPSLongitude").toDouble(), 1e-6);
    }
    if (exiftool.contains(QStringLiteral("GPS:GPSTimeStamp"))) {
        EXPECT_NEAR(seconds(lumoratest::text(list, "GPSTimeStamp")), seconds(exiftool.value("GPS:GPSTimeStamp").toString()), 0.01);
    }
    if (exiftool.contains(QStringLiteral("GPS:GPSVersionID"))) {
        // The list's text puts "4,1," before the values, so exiftool's "2 3 0 0" is expected as
        // "4,1,2,3,0,0".
        EXPECT_EQ(BaseOptionList::myVarToString(list.getVariant(QStringLiteral("GPSVersionID"))),
                  QStringLiteral("4,1,") + exiftool.value("GPS:GPSVersionID").toString().replace(u' ', u','));
    }
    for (const char *ref : {"GPSLatitudeRef", "GPSLongitudeRef", "GPSMapDatum"})
        if (exiftool.contains(QStringLiteral("GPS:") + QLatin1String(ref))) {
            EXPECT_EQ(lumoratest::text(list, ref), exiftool.value(QStringLiteral("GPS:") + QLatin1String(ref)).toString()) << ref;
        }
}

// The rational texts of a list beside exiftool's pairs. The EXIF directory's pair wins over the
// first directory's; the libtiff reader takes the resolutions from the first directory only.
void expectExiftoolPairs(const ExifList &list, const ExiftoolPairs &pairs, bool resolutionsOfFirstOnly)
{
    const struct
    {
        const char *name;
        const char *key;
        bool firstDirectoryOnly;
    } rationals[] = {{"XResolution", "TIFFTAG_XRESOLUTIONRAT", true},
                     {"YResolution", "TIFFTAG_YRESOLUTIONRAT", true},
                     {"ExposureTime", "TIFFTAG_EXPOSEURETIMERAT", false},
                     {"FNumber", "TIFFTAG_FNUMBERRAT", false},
                     {"ShutterSpeedValue", "TIFFTAG_SHUTTERRAT", false},
                     {"ApertureValue", "TIFFTAG_APERTURERAT", false},
                     {"BrightnessValue", "TIFFTAG_BRIGHTNESSRAT", false},
                     {"ExposureCompensation", "TIFFTAG_EXPOSUREBIASRAT", false},
                     {"MaxApertureValue", "TIFFTAG_MAXAPERTURERAT", false},
                     {"FocalLength", "TIFFTAG_FOCALLENGTHRAT", false},
                     {"GPSLatitude", "GPSLatitudeRAT", false},
                     {"GPSLongitude", "GPSLongitudeRAT", false},
                     {"GPSAltitude", "GPSAltitudeRAT", false}};
    for (const auto &r : rationals) {
        SCOPED_TRACE(r.name);
        std::optional<QString> pair;
        if (const auto byDirectory = pairs.find(QLatin1String(r.name)); byDirectory != pairs.end()) {
            // The order is the precedence: a later directory overwrites the pair of an earlier
            // one, so ExifIFD has to stay last.
            for (const char *directory : {"IFD0", "GPS", "ExifIFD"}) {
                if (r.firstDirectoryOnly && resolutionsOfFirstOnly && directory != std::string_view("IFD0"))
                    continue;
                if (const auto it = byDirectory->second.find(QLatin1String(directory)); it != byDirectory->second.end())
                    pair = it->second;
            }
        }
        if (lumoratest::holds(list, r.key)) {
            // The pair is dereferenced on the next line, so its absence has to leave the function.
            // The fields after this one then go unchecked for this list, while the calling test
            // goes on.
            ASSERT_TRUE(pair.has_value());
            // The list joins several pairs with commas where exiftool uses blanks: "47/1 30/1
            // 1234/100" is expected as "47/1,30/1,1234/100".
            EXPECT_EQ(lumoratest::text(list, r.key), QString(*pair).replace(u' ', u','));
        } else if (pair) {
            // Only what a reader takes as no value: 0, 1, or no number at all.
            const QStringList parts = pair->split(u'/');
            // Accepts the absence of pairs such as 0/10, 10/10 and 5/0. A coordinate of three
            // pairs is split at its slashes too, so "0/0 0/0 0/0" passes by its first part, "0".
            EXPECT_TRUE(parts[0] == QLatin1String("0") || parts[0] == parts[1] || parts[1] == QLatin1String("0"))
                << pair->toStdString();
        }
    }
}

class ExifCorpus : public ::testing::Test
{
protected:
    // The table must be in force before a list is made and must outlive it. The lists are locals
    // of the tests, so they are gone before the fixture's members are destroyed.
    lumoratest::ExifTables tables;
    lumoratest::ModulatorGlobals globals;
};

} // namespace

TEST_F(ExifCorpus, BothReadersBesideExiftool)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const std::vector<CorpusFile> files = corpusFiles();
    ASSERT_EQ(files.size(), 30u);
    QStringList paths;
    for (const CorpusFile &file : files)
        paths << file.path;
    const auto values = exiftoolValues(paths);
    const auto pairs = exiftoolPairs(paths);
    for (const CorpusFile &file : files) {
        SCOPED_TRACE(file.path.toStdString());
        // Guards the at() below, which would throw if exiftool had reported nothing under this
        // path.
        ASSERT_EQ(values.count(file.path), 1u);
        const QJsonObject &exiftool = values.at(file.path);
        // A file for which no pairs were listed has no entry. An empty set stands in, and any
        // rational text that a reader still holds then fails.
        const auto filePairs = pairs.count(file.path) ? pairs.at(file.path) : ExiftoolPairs();
        if (file.route != Route::TifferFile) {
            SCOPED_TRACE("libtiff");
            const auto list = readLibtiff(file);
            EXPECT_TRUE(lumoratest::holds(*list, "TIFFTAG_MAKE"));
            expectExiftoolValues(*list, exiftool);
            expectExiftoolPairs(*list, filePairs, true);
        }
        if (file.route != Route::LibtiffFile) {
            SCOPED_TRACE("Tiffer");
            const auto list = readTiffer(file);
            // readTiffer does not check whether anything was read, so this is the first sign that
            // the program's reader found the camera's directory at all.
            EXPECT_TRUE(lumoratest::holds(*list, "TIFFTAG_MAKE"));
            expectExiftoolValues(*list, exiftool);
            expectExiftoolPairs(*list, filePairs, false);
        }
    }
}

TEST_F(ExifCorpus, TheReadersAgreeButForTheirKnownDifferences)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    // The fields the libtiff reader takes from the first directory only; the program's reader
    // takes them from the EXIF directory as well.
    const QSet<QString> firstDirectoryOnly = {
        "TIFFTAG_IMAGEWIDTH",  "TIFFTAG_IMAGELENGTH",    "TIFFTAG_BITSPERSAMPLE",  "TIFFTAG_COMPRESSION",
        "TIFFTAG_ORIENTATION", "TIFFTAG_XRESOLUTION",    "TIFFTAG_XRESOLUTIONRAT", "TIFFTAG_YRESOLUTION",
        "TIFFTAG_YRESOLUTIONRAT", "TIFFTAG_RESOLUTIONUNIT", "TIFFTAG_SOFTWARE",   "TIFFTAG_IMAGEDESCRIPTION",
        "TIFFTAG_COPYRIGHT",   "TIFFTAG_DATETIME",       "TIFFTAG_EXPOSUREINDEX"};
    // Works on the texts that heldFields makes, so it knows both forms of a value: "0" and "1" as
    // numbers, "0/10" and "10/10" as pairs. A coordinate's three pairs split into four parts and
    // do not count.
    auto isZeroOrOne = [](const QString &value) {
        const QStringList parts = value.split(u'/');
        return value == QLatin1String("0") || value == QLatin1String("1") ||
               (parts.size() == 2 && (parts[0] == QLatin1String("0") || parts[0] == parts[1]));
    };
    // Holds no values and is asked only for the type of a field.
    const ExifList types;
    for (const CorpusFile &file : corpusFiles()) {
        if (file.route == Route::TifferFile)
            continue;
        SCOPED_TRACE(file.path.toStdString());
        const auto libtiff = lumoratest::heldFields(*readLibtiff(file));
        const auto tiffer = lumoratest::heldFields(*readTiffer(file));
        // A third reading, of the first directory alone. A key that is in the full reading but not
        // in this one came from a directory further in, which is what excuses the libtiff reader
        // for lacking it.
        const auto tifferFirst = lumoratest::heldFields(*readTiffer(file, true));
        for (const auto &[key, value] : tiffer) {
            SCOPED_TRACE(key.toStdString());
            const auto other = libtiff.find(key);
            if (other == libtiff.end()) {
                // The libtiff reader takes 0 and 1 as no value, reads no measure mode of two
                // characters, and reads the first directory's own fields there alone.
                const bool onlyInExifDirectory = firstDirectoryOnly.contains(key) && !tifferFirst.count(key);
                EXPECT_TRUE(isZeroOrOne(value) || key == QLatin1String("GPSMeasureMode") || onlyInExifDirectory)
                    << value.toStdString();
                continue;
            }
            // The texts carry 17 digits, enough to restore a double exactly, so the two readings
            // are narrowed to float before they are compared. A 0.1 kept as a float in one list
            // and as a double in the other thus counts as equal.
            if (types.getType(key) == OptionTable::eDouble) {
                EXPECT_FLOAT_EQ(float(value.toDouble()), float(other->second.toDouble()));
            } else if (value != other->second) {
                // An integer tag of several values is 0 here, its first value there.
                EXPECT_EQ(value, QStringLiteral("0")) << "libtiff: " << other->second.toStdString();
            }
        }
        // The loop above visits only what the program's reader holds, so the keys that libtiff
        // alone holds are looked at here. Values present on both sides have been compared already.
        for (const auto &[key, value] : libtiff) {
            SCOPED_TRACE(key.toStdString());
            // Only the libtiff reader reads the thumbnail's position and the second scene
            // capture field, and keeps a text of a lone NUL (an empty text).
            if (!tiffer.count(key)) {
                EXPECT_TRUE(key == QLatin1String("TIFFTAG_JPEGIFOFFSET") || key == QLatin1String("TIFFTAG_JPEGIFBYTECOUNT") ||
                            key == QLatin1String("TIFFTAG_CAPT") || value.isEmpty())
                    << value.toStdString();
            }
        }
    }
}
