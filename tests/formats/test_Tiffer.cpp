#include "Tiffer.h"

#include "BufferedPointer.h"
#include "MError.h"
#include "MessageCapture.h"
#include "TestSupport.h"
#include "TiffTestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using lumoratest::TestEntry;
using lumoratest::TestIfd;
using lumoratest::TiffBytes;

namespace {

// A read-only device over bytes, as the raw readers hand their files over.
struct Device
{
    explicit Device(const QByteArray &bytes) : buffer(&data)
    {
        data = bytes;
        buffer.open(QIODevice::ReadOnly);
    }
    QByteArray data;
    QBuffer buffer;
};

// The MError kind a call throws, or 0.
template <typename F>
int errorKind(F &&call)
{
    try {
        call();
    } catch (const MError &error) {
        return error.type();
    }
    return 0;
}

QByteArray header(const char *mark, const TiffBytes &b, uint16_t magic, uint32_t first)
{
    return QByteArray(mark, 2) + b.u16({magic}) + b.u32({first});
}

} // namespace

TEST(Tiffer, AnyMarkAndMagicOpensTheByteOrderOfTheMark)
{
    const struct
    {
        const char *mark;
        uint16_t magic;
        bool little;
    } cases[] = {{"MM", 42, false}, {"XY", 85, false}, {"II", 42, true}, {"II", 85, true}, {"II", 0xBEEF, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mark) + " " + std::to_string(c.magic));
        const TiffBytes b(!c.little);
        // One directory of one SHORT 7: read right only in the mark's byte order.
        Device device(header(c.mark, b, c.magic, 8) + b.u16({1}) + b.u16({259, 3}) + b.u32({1}) + b.u16({7, 0}) +
                      b.u32({0}));
        Tiffer tiffer(device.buffer, 0);
        EXPECT_EQ(tiffer.littleEndian(), c.little);
        ASSERT_EQ(tiffer.numIfds(), 1);
        tiffer.ifd(0)->parse({259}, false);
        EXPECT_EQ(tiffer.ifd(0)->value(259).toInt(), 7);
    }
}

TEST(Tiffer, ChainsEndAtZeroAtARepeatedOffsetAndOutsideTheFile)
{
    const TiffBytes b(false);
    std::vector<TestEntry> twelve;
    for (uint16_t tag = 300; tag < 312; ++tag)
        twelve.push_back(lumoratest::shortEntry(b, tag, {tag}));
    TestIfd looping{{lumoratest::shortEntry(b, 1, {1})}};
    looping.next = 1;
    TestIfd back{{lumoratest::shortEntry(b, 2, {2})}};
    back.next = 0;
    TestIfd outside{{lumoratest::shortEntry(b, 3, {3})}};
    outside.rawNext = 0x7FFFFFF0;
    const struct
    {
        const char *name;
        QByteArray file;
        int directories;
        const char *logged;
    } cases[] = {
        {"first offset 0", buildTiff(b, {}, 42, 0), 0, nullptr},
        {"12 entries, next 0", buildTiff(b, {TestIfd{twelve}}), 1, nullptr},
        {"loop back to directory 0", buildTiff(b, {looping, back}), 2, "returns to offset 8"},
        {"next offset outside", buildTiff(b, {outside}), 1, "lies outside the file"},
        {"next offset cut off", buildTiff(b, {TestIfd{twelve}}).left(8 + 2 + 12 * 12 + 2), 1, "is cut short"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lumoratest::MessageCapture messages;
        Device device(c.file);
        Tiffer tiffer(device.buffer, 0);
        EXPECT_EQ(tiffer.numIfds(), c.directories);
        EXPECT_EQ(tiffer.ifd(c.directories), nullptr);
        EXPECT_EQ(tiffer.ifd(-1), nullptr);
        if (c.logged) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.logged)));
        }
    }
}

TEST(Tiffer, AFirstDirectoryOrHeaderOutsideTheFileIsAReadError)
{
    const TiffBytes b(false);
    const struct
    {
        const char *name;
        QByteArray file;
        unsigned base;
    } cases[] = {
        {"first directory outside", header("II", b, 42, 4000), 0},
        {"first directory's count cut off", header("II", b, 42, 8) + QByteArray(1, '\1'), 0},
        {"header cut off", QByteArray("II*", 3), 0},
        {"base outside", header("II", b, 42, 8), 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Device device(c.file);
        EXPECT_EQ(errorKind([&] { Tiffer tiffer(device.buffer, c.base); }), MError::eFileRead);
    }
}

TEST(Tiffer, ADeviceThatCannotBeOpenedIsKind1035)
{
    QFile missing(QDir::temp().filePath(QStringLiteral("lumora-no-such-file.tif")));
    EXPECT_EQ(errorKind([&] { Tiffer tiffer(missing, 0); }), MError::eFileOpen);
}

TEST(Tiffer, ParseKeepsTheWantedTagsOfItsLastCallOnly)
{
    const TiffBytes b(true);
    Device device(buildTiff(b, {TestIfd{{lumoratest::shortEntry(b, 256, {10}), lumoratest::shortEntry(b, 257, {20}),
                                         lumoratest::asciiEntry(271, "Make"), lumoratest::asciiEntry(272, "")}}}));
    Tiffer tiffer(device.buffer, 0);
    Tiffer::Ifd &ifd = *tiffer.ifd(0);
    EXPECT_EQ(ifd.numTags(), 4);
    EXPECT_TRUE(ifd.tagData().isEmpty()) << "no tag is read before a parse";

    ifd.parse({}, false);
    EXPECT_TRUE(ifd.tagData().isEmpty());

    ifd.parse({256}, false);
    EXPECT_TRUE(ifd.contains(256));
    ifd.parse({257}, false);
    EXPECT_FALSE(ifd.contains(256)) << "a parse forgets the tags of the one before";
    EXPECT_EQ(ifd.value(257).toInt(), 20);

    ifd.parse({}, true);
    // A one-character text holds only its terminator and is not kept.
    EXPECT_EQ(ifd.tagData().keys(), (QList<unsigned short>{256, 257, 271}));
    QByteArray text;
    EXPECT_EQ(ifd.read(271, text, true), 5);
    EXPECT_EQ(text, QByteArray("Make", 5));

    QByteArray untouched("keep");
    EXPECT_EQ(ifd.read(272, untouched, true), -1);
    EXPECT_EQ(untouched, "keep");
    EXPECT_FALSE(ifd.contains(272));
    EXPECT_FALSE(ifd.value(999).isValid());
    EXPECT_EQ(ifd.value(999).toInt(), 0);
    EXPECT_EQ(ifd.offset(999), 0u);
    EXPECT_EQ(ifd.size(999), 0u);
}

TEST(Tiffer, SingleValuesOfEveryTypeInBothByteOrders)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const TiffBytes b(big);
        // The big-endian SHORT's value field holds 01 02 00 00.
        Device device(buildTiff(
            b, {TestIfd{{TestEntry{1, 1, QByteArray("\xFE", 1)}, TestEntry{2, 7, QByteArray("\x07", 1)},
                         TestEntry{3, 0, QByteArray("\x09", 1)}, lumoratest::shortEntry(b, 4, {258}),
                         lumoratest::longEntry(b, 5, {4000000000u}), TestEntry{6, 6, QByteArray("\xFE", 1)},
                         TestEntry{7, 8, b.u16({0xFFFE})}, TestEntry{8, 9, b.u32({0xFFFFFFFE})},
                         TestEntry{9, 11, b.u32({0x3FC00000})}, TestEntry{10, 12, b.f64(1.0)},
                         TestEntry{11, 13, b.u32({1234})}, lumoratest::rationalEntry(b, 12, {{1, 250}}),
                         TestEntry{13, 14, QByteArray(4, '\1'), 1}}}}));
        Tiffer tiffer(device.buffer, 0);
        Tiffer::Ifd &ifd = *tiffer.ifd(0);
        ifd.parse({}, true);
        const struct
        {
            unsigned short tag;
            Tiffer::eDataType type;
            QVariant value;
        } expected[] = {
            {1, Tiffer::kUByte, QVariant::fromValue<unsigned char>(0xFE)},
            {2, Tiffer::kUByte, QVariant::fromValue<unsigned char>(7)},
            {3, Tiffer::kUByte, QVariant::fromValue<unsigned char>(9)},
            {4, Tiffer::kUShort, QVariant::fromValue<unsigned short>(258)},
            {5, Tiffer::kUInt, QVariant::fromValue<unsigned int>(4000000000u)},
            {6, Tiffer::kSByte, QVariant::fromValue<signed char>(-2)},
            {7, Tiffer::kSShort, QVariant::fromValue<short>(-2)},
            {8, Tiffer::kSInt, QVariant::fromValue<int>(-2)},
            {9, Tiffer::kFloat, QVariant::fromValue<float>(1.5f)},
            {10, Tiffer::kDouble, QVariant::fromValue<double>(1.0)},
            {11, Tiffer::kUInt, QVariant::fromValue<unsigned int>(1234)},
        };
        for (const auto &e : expected) {
            SCOPED_TRACE(e.tag);
            ASSERT_TRUE(ifd.contains(e.tag));
            EXPECT_EQ(ifd.tagData()[e.tag]->type(), e.type);
            EXPECT_EQ(ifd.value(e.tag), e.value);
            EXPECT_EQ(ifd.size(e.tag), 0u);
        }
        // A single rational stays in the file; a type above 13 is not kept.
        EXPECT_EQ(ifd.size(12), 1u);
        EXPECT_FALSE(ifd.value(12).isValid());
        QByteArray rational;
        EXPECT_EQ(ifd.read(12, rational, true), 8);
        EXPECT_EQ(Tiffer::data32u(rational)[0], 1u);
        EXPECT_EQ(Tiffer::data32u(rational)[1], 250u);
        EXPECT_FALSE(ifd.contains(13));
    }
}

TEST(Tiffer, ArraysAreReadInHostOrderWhenFixed)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const TiffBytes b(big);
        Device device(buildTiff(
            b, {TestIfd{{lumoratest::shortEntry(b, 258, {8, 16}), lumoratest::longEntry(b, 273, {1, 70000, 3}),
                         TestEntry{330, 13, b.u32({100, 200})}, lumoratest::rationalEntry(b, 37380, {{-2, 3}}, true),
                         TestEntry{50000, 12, b.f64(0.5) + b.f64(-2.0)}, TestEntry{700, 7, QByteArray("\1\2\3\4\5", 5)}}}}));
        Tiffer tiffer(device.buffer, 0);
        Tiffer::Ifd &ifd = *tiffer.ifd(0);
        ifd.parse({258, 273, 330, 37380, 50000, 700}, false);

        // Two SHORTs fit in the value field: the entry records the field's own position.
        EXPECT_EQ(ifd.tagData()[258]->type(), Tiffer::kUShort);
        EXPECT_EQ(ifd.size(258), 2u);
        EXPECT_EQ(ifd.offset(258), 8u + 2 + 8);
        QByteArray data;
        EXPECT_EQ(ifd.read(258, data, true), 4);
        EXPECT_EQ(Tiffer::data16u(data)[0], 8);
        EXPECT_EQ(Tiffer::data16u(data)[1], 16);
        ifd.read(258, data, false);
        EXPECT_EQ(Tiffer::data16u(data)[0], big ? 0x0800 : 8) << "unfixed data stays in file order";

        ifd.read(273, data, true);
        EXPECT_EQ(Tiffer::data32u(data)[1], 70000u);
        // The IFD type counts 4 bytes a value.
        EXPECT_EQ(ifd.read(330, data, true), 8);
        EXPECT_EQ(Tiffer::data32u(data)[1], 200u);
        ifd.read(37380, data, true);
        EXPECT_EQ(Tiffer::data32(data)[0], -2);
        EXPECT_EQ(Tiffer::data32(data)[1], 3);
        ifd.read(50000, data, true);
        double second;
        std::memcpy(&second, data.constData() + 8, 8);
        EXPECT_EQ(second, -2.0);
        EXPECT_EQ(ifd.read(700, data, true), 5);
        EXPECT_EQ(data, QByteArray("\1\2\3\4\5", 5)) << "undefined data is never swapped";

        TBufferedPointer<unsigned char> strips;
        EXPECT_EQ(ifd.read(273, strips, 4, true), 12);
        unsigned int third;
        strips.seek(8);
        strips.copyTo(reinterpret_cast<unsigned char *>(&third), 4);
        EXPECT_EQ(third, 3u);
    }
}

TEST(Tiffer, DataOutsideTheDeviceIsAReadErrorBeforeAnyAllocation)
{
    const TiffBytes b(false);
    TestEntry huge{273, 4, QByteArray(8, '\0'), 0xFFFFFFFF};
    huge.rawOffset = 16;
    TestEntry far{270, 2, QByteArray(20, 'x')};
    far.rawOffset = 0xFFFFFF00;
    TestEntry farDouble{33, 12, QByteArray(8, '\0')};
    farDouble.rawOffset = 5000;
    TestIfd first{{huge, far}};
    first.next = 1;
    Device device(buildTiff(b, {first, TestIfd{{farDouble}}}));
    Tiffer tiffer(device.buffer, 0);
    Tiffer::Ifd &ifd = *tiffer.ifd(0);
    ifd.parse({}, true);
    EXPECT_EQ(ifd.size(273), 0xFFFFFFFFu);
    QByteArray data;
    EXPECT_EQ(errorKind([&] { ifd.read(273, data, true); }), MError::eFileRead);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(errorKind([&] { ifd.read(270, data, false); }), MError::eFileRead);
    TBufferedPointer<unsigned char> strips;
    EXPECT_EQ(errorKind([&] { ifd.read(273, strips, -1, false); }), MError::eFileRead);
    EXPECT_EQ(strips.size(), 0u);
    // A single DOUBLE is read at parse time.
    EXPECT_EQ(errorKind([&] { tiffer.ifd(1)->parse({33}, false); }), MError::eFileRead);
}

TEST(Tiffer, AnEntryTableCutShortKeepsTheEntriesBeforeTheCut)
{
    const TiffBytes b(false);
    const QByteArray whole = buildTiff(b, {TestIfd{{lumoratest::shortEntry(b, 256, {1}), lumoratest::shortEntry(b, 257, {2}),
                                                    lumoratest::shortEntry(b, 258, {3})}}});
    Device device(whole.left(8 + 2 + 12 + 12 + 5));
    Tiffer tiffer(device.buffer, 0);
    Tiffer::Ifd &ifd = *tiffer.ifd(0);
    EXPECT_EQ(errorKind([&] { ifd.parse({}, true); }), MError::eFileRead);
    EXPECT_EQ(ifd.tagData().keys(), (QList<unsigned short>{256, 257}));
    // Wanted tags found before the cut need nothing after it.
    EXPECT_EQ(errorKind([&] { ifd.parse({256}, false); }), 0);
}

TEST(Tiffer, DirectoriesAtABaseAndWithADataShift)
{
    const TiffBytes b(true);
    // The structure starts 100 bytes into the file; a maker-note directory at 300 counts its
    // data from its own start.
    const QByteArray tiff = buildTiff(b, {TestIfd{{lumoratest::asciiEntry(270, "inside")}}});
    QByteArray file = QByteArray(100, 'x') + tiff;
    file.append(QByteArray(300 - file.size(), '\0'));
    const QByteArray note = b.u16({1}) + b.u16({1, 2}) + b.u32({6}) + b.u32({18}) + b.u32({0}) + QByteArray("maker", 6);
    file += note;
    Device device(file);
    Tiffer tiffer(device.buffer, 100);
    EXPECT_EQ(tiffer.fileOffset(8), 108u);
    tiffer.ifd(0)->parse({270}, false);
    QByteArray text;
    tiffer.ifd(0)->read(270, text, false);
    EXPECT_EQ(text, QByteArray("inside", 7));

    Tiffer::Ifd maker(device.buffer, 200, 100, true, 200);
    EXPECT_EQ(maker.numTags(), 256) << "the note's count read in the wrong order";
    EXPECT_EQ(maker.rebase(200, 100, false, 200), 1);
    maker.parse({1}, false);
    maker.read(1, text, false);
    EXPECT_EQ(text, QByteArray("maker", 6));
    EXPECT_EQ(maker.dataOffset(18), 318u);

    // Read again at another base, where the bytes are no TIFF: the directories go.
    EXPECT_EQ(errorKind([&] { tiffer.rebase(0); }), MError::eFileRead);
    EXPECT_EQ(tiffer.numIfds(), 0);
}

TEST(Tiffer, MiniDirectoriesRecordDevicePositionsAndRetypedSizes)
{
    // Fuji's header records: a 32-bit count, then tag, size and data.
    const TiffBytes b(true);
    const QByteArray records = b.u32({2}) + b.u16({0x100, 8}) + b.u16({1, 2, 3, 4}) + b.u16({0x130, 2}) + b.u16({7});
    Device device(QByteArray(16, '\0') + records);
    Tiffer::MiniIfd mini(device.buffer, 16, 0, false, 0);
    EXPECT_EQ(mini.numTags(), 2);
    mini.parse({}, true);
    EXPECT_EQ(mini.offset(0x100), 16u + 4 + 4);
    EXPECT_EQ(mini.size(0x100), 8u);
    mini.setType(0x100, Tiffer::kUShort);
    EXPECT_EQ(mini.size(0x100), 4u);
    QByteArray data;
    mini.read(0x100, data, true);
    EXPECT_EQ(Tiffer::data16u(data)[3], 4);

    // A count far beyond the records ends at the device's end.
    Device truncated(b.u32({0xFFFFFFFF}) + b.u16({1, 2}) + QByteArray("ab", 2));
    Tiffer::MiniIfd huge(truncated.buffer, 0, 0, false, 0);
    EXPECT_EQ(errorKind([&] { huge.parse({}, true); }), MError::eFileRead);
    EXPECT_TRUE(huge.contains(1));
}

TEST(Tiffer, DebugTexts)
{
    const struct
    {
        Tiffer::TagData data;
        const char *text;
    } cases[] = {
        {Tiffer::TagData(static_cast<unsigned short>(258)), "type: UShort\tsize: 0\tvalue: 258"},
        {Tiffer::TagData(Tiffer::kURational, 1, 420), "type: URational\tsize: 1\toffset: 420"},
        {Tiffer::TagData(Tiffer::eDataType(13), 2, 8), "type: NoType\tsize: 2\toffset: 8"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.data.debugString(), QString::fromLatin1(c.text));

    const TiffBytes b(false);
    Device device(buildTiff(b, {TestIfd{{lumoratest::shortEntry(b, 274, {6})}}}));
    Tiffer tiffer(device.buffer, 0);
    lumoratest::MessageCapture messages;
    tiffer.print();
    EXPECT_TRUE(messages.hasLine(QString(77, u'-')));
    EXPECT_TRUE(messages.hasLine(QStringLiteral("TIFF with 1 IFDs")));
    EXPECT_TRUE(messages.hasLine(QStringLiteral("   IFD with 1 tags.")));
    EXPECT_TRUE(messages.hasLine(QStringLiteral("      ID = 274 type: UShort\tsize: 0\tvalue: 6")));
}

// --- Real files beside exiftool

namespace {

struct ExpectedEntry
{
    int type;
    qint64 count;
};

// The entries of each directory of the IFD chain as exiftool -v3 lists them ("IFD0", "IFD1", ...),
// by tag. An embedded image's structure (a raw file's preview JPEG, "--- DOC1") is listed in the
// middle of the directory that holds it: its directories' entries are skipped by their counts.
std::vector<std::map<int, ExpectedEntry>> exiftoolChain(const QString &text)
{
    static const std::map<QString, int> types = {
        {"int8u", 1},  {"string", 2},       {"int16u", 3}, {"int32u", 4}, {"rational64u", 5}, {"int8s", 6},
        {"undef", 7},  {"int16s", 8},       {"int32s", 9}, {"rational64s", 10}, {"float", 11}, {"double", 12},
        {"ifd", 13},   {"int64u", 16},      {"int64s", 17}, {"ifd64", 18}};
    static const QRegularExpression directory(QStringLiteral("^  \\+ \\[IFD(\\d+) directory with (\\d+) entries\\]"));
    static const QRegularExpression entry(QStringLiteral("^  \\|     - Tag 0x([0-9a-f]{4}) \\(\\d+ bytes, (\\w+)\\[(\\d+)\\]"));
    std::vector<std::map<int, ExpectedEntry>> chain;
    bool inChain = false;
    bool embedded = false;
    qint64 embeddedEntries = 0;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("--- DOC"))) {
            embedded = true;
        } else if (const auto m = directory.match(line); m.hasMatch()) {
            if (embedded) {
                embeddedEntries += m.captured(2).toLongLong();
            } else if (m.captured(1).toULongLong() == chain.size()) {
                chain.emplace_back();
                inChain = true;
            }
        } else if (line.startsWith(QLatin1String("  + [")) && !embedded) {
            inChain = false; // a top-level block outside the chain
        } else if (const auto m = entry.match(line); m.hasMatch()) {
            if (embeddedEntries > 0) {
                --embeddedEntries;
                continue;
            }
            embedded = false;
            if (!inChain)
                continue;
            const auto type = types.find(m.captured(2));
            chain.back()[m.captured(1).toInt(nullptr, 16)] = {type == types.end() ? 0 : type->second,
                                                              m.captured(3).toLongLong()};
        }
    }
    return chain;
}

} // namespace

TEST(Tiffer, TheChainsOfRealFilesAsExiftoolListsThem)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const char *files[] = {"tiff/Olympus_D450Z_P3110005.TIF", "tiff/exiftool/ExifTool.tif", "tiff/exiftool/GeoTiff.tif",
                           "raw/ACR_lossy_Canon_EOS_6D.dng", "raw/MagicLantern_Canon550D_colorchart.dng",
                           "raw/Canon_EOS_30D_IMG_5952.CR2", "raw/unsupported/GoPro_HERO7_GOPR8508.GPR",
                           "raw/stripped/DNG.dng", "raw/stripped/CanonRaw.cr2", "raw/stripped/Nikon.nef",
                           "raw/stripped/Panasonic.rw2", "raw/stripped/PhaseOne.iiq"};
    QStringList paths;
    for (const char *name : files)
        paths << lumoratest::testImagesDir() + u'/' + QLatin1String(name);
    // One run for all files; each file's listing follows its "======== <path>" line.
    const QString listing = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), QStringList{"-v3"} + paths));
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const qsizetype start = listing.indexOf(QStringLiteral("======== ") + path);
        ASSERT_GE(start, 0);
        const qsizetype end = listing.indexOf(QStringLiteral("\n======== "), start + 1);
        const auto expected = exiftoolChain(listing.mid(start, end < 0 ? -1 : end - start));
        ASSERT_FALSE(expected.empty());
        QFile file(path);
        Tiffer tiffer(file, 0);
        ASSERT_EQ(tiffer.numIfds(), int(expected.size()));
        for (int i = 0; i < tiffer.numIfds(); ++i) {
            SCOPED_TRACE("IFD" + std::to_string(i));
            Tiffer::Ifd &ifd = *tiffer.ifd(i);
            ifd.parse({}, true);
            int kept = 0;
            for (const auto &[tag, e] : expected[size_t(i)]) {
                SCOPED_TRACE(tag);
                // What a parse keeps of an entry of one value: its value (an undefined byte as
                // UByte), a rational's place; a lone NUL and the types above 13 nothing.
                const bool single = e.count == 1;
                if (single && (e.type == Tiffer::kAscii || e.type > 13)) {
                    EXPECT_FALSE(ifd.contains(uint16_t(tag)));
                    continue;
                }
                ++kept;
                ASSERT_TRUE(ifd.contains(uint16_t(tag)));
                const Tiffer::TagData &data = *ifd.tagData()[uint16_t(tag)];
                if (!single || e.type == Tiffer::kURational || e.type == Tiffer::kSRational) {
                    EXPECT_EQ(data.type(), e.type);
                    EXPECT_EQ(data.size(), quint64(e.count));
                    continue;
                }
                const int type = e.type == Tiffer::kNoType || e.type == Tiffer::kUndefined ? Tiffer::kUByte
                                 : e.type == 13                                             ? Tiffer::kUInt
                                                                                            : e.type;
                EXPECT_EQ(data.type(), type);
                EXPECT_EQ(data.size(), 0u);
                EXPECT_TRUE(data.value().isValid());
            }
            EXPECT_EQ(ifd.tagData().size(), kept);
        }
    }
}
