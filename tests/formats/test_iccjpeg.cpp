/*
 * Checks that ICC, IPTC, XMP and EXIF data survive being written into JPEG markers and read back.
 * The round-trip tests pass a write callback to encodeJpeg, then either copy the resulting markers
 * out with savedMarkers or run a reader inside a withSavedMarkers callback. Malformed or unusual
 * marker sequences skip the encoder: MarkerList links them by hand into a decompressor struct that
 * goes straight to the reader. Expected sizes follow from one limit, 65500 payload bytes per
 * marker, signature included.
 */
#include "iccjpeg.h"

#include "JpegTestFiles.h"
#include "MessageCapture.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct SavedMarker
{
    int code;
    QByteArray data;
};

std::vector<SavedMarker> savedMarkers(const QByteArray &jpeg)
{
    // Each payload is copied because the marker list belongs to the decompressor, while the result
    // is used after the callback has ended. Markers keep their list order, which the tests below
    // compare against.
    std::vector<SavedMarker> out;
    EXPECT_TRUE(lumoratest::withSavedMarkers(jpeg, [&](j_decompress_ptr cinfo) {
        for (jpeg_marker_struct *m = cinfo->marker_list; m; m = m->next)
            out.push_back({m->marker, QByteArray(reinterpret_cast<const char *>(m->data), qsizetype(m->data_length))});
    }));
    return out;
}

// Deterministic filler in which misplaced parts show up. The factor 7 alone would repeat every 256
// bytes; adding i / 251 shifts the phase, so byte 0 is 0 but byte 256 is 1. Index 0 gives a NUL,
// which matters to the XMP test.
QByteArray pattern(int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Borrows the array's buffer without owning it. A temporary passed here lives until the end of the
// full expression, which is long enough for a write call but not for a stored pointer.
const JOCTET *octets(const QByteArray &bytes)
{
    return reinterpret_cast<const JOCTET *>(bytes.constData());
}

// The profile read_icc_profile joins, or a null array when it finds none.
QByteArray readIcc(j_decompress_ptr cinfo)
{
    // Both outputs start with values a failed read must overwrite, so the checks below prove that
    // the reader resets them to null and 0 rather than leaving them alone.
    JOCTET *data = reinterpret_cast<JOCTET *>(1);
    unsigned int length = 1;
    if (!read_icc_profile(cinfo, &data, &length)) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
        // This path returns a null array, whereas a successful read of zero bytes into a real
        // buffer would give an empty but non-null one. Callers that must tell the two apart test
        // isNull(); comparing with QByteArray() does not.
        return {};
    }
    QByteArray profile(reinterpret_cast<const char *>(data), qsizetype(length));
    // The joined profile is a heap buffer that the caller must release with free, so it is copied
    // into the QByteArray first.
    std::free(data);
    return profile;
}

// A decompressor holding only hand-made saved markers, for the readers' checks.
struct MarkerList
{
    void add(int code, const QByteArray &data)
    {
        payloads.push_back(std::make_unique<QByteArray>(data));
        // Value initialisation leaves next null, so the newest marker always ends the list.
        auto marker = std::make_unique<jpeg_marker_struct>();
        marker->marker = static_cast<UINT8>(code);
        marker->data_length = static_cast<unsigned int>(data.size());
        marker->original_length = marker->data_length;
        // The non-const data() detaches from the caller's array, so the marker points at bytes
        // owned by payloads alone.
        marker->data = reinterpret_cast<JOCTET *>(payloads.back()->data());
        // Links at the tail, so readers meet the markers in the order they were added.
        if (!markers.empty())
            markers.back()->next = marker.get();
        else
            cinfo.marker_list = marker.get();
        markers.push_back(std::move(marker));
    }
    void addIcc(int sequence, int count, const QByteArray &part)
    {
        // The 14-byte header is the 11 letters with their NUL, then one byte each for the sequence
        // number and the count. An empty part therefore still makes a complete header.
        add(JPEG_APP0 + 2, QByteArray("ICC_PROFILE", 12) + char(sequence) + char(count) + part);
    }
    // Zeroed and never set up through libjpeg, so it has no error or memory manager. It suits only
    // readers that need nothing beyond marker_list.
    jpeg_decompress_struct cinfo{};
    std::vector<std::unique_ptr<QByteArray>> payloads;
    // Markers are held by pointer so that their addresses, stored in next and marker_list, stay
    // valid when the vector grows.
    std::vector<std::unique_ptr<jpeg_marker_struct>> markers;
};

// 28 characters of URI plus the closing NUL.
const QByteArray kXmpSignature("http://ns.adobe.com/xap/1.0/", 29);

} // namespace

TEST(IccJpeg, ProfilesSplitIntoNumberedMarkersAndJoinAgain)
{
    // A marker takes 65500 - 14 = 65486 profile bytes. One byte more spills into a second marker,
    // and 200000 leaves 200000 - 3 * 65486 = 3542 for the fourth.
    const struct
    {
        int length;
        std::vector<int> parts;
    } cases[] = {{65486, {65486}}, {65487, {65486, 1}}, {200000, {65486, 65486, 65486, 3542}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray profile = pattern(c.length);
        const QByteArray jpeg = lumoratest::encodeJpeg(
            [&](j_compress_ptr cinfo) { write_icc_profile(cinfo, octets(profile), unsigned(profile.size())); });
        std::vector<SavedMarker> icc;
        for (const SavedMarker &m : savedMarkers(jpeg))
            if (m.code == JPEG_APP0 + 2)
                icc.push_back(m);
        // Must be fatal, since the loop indexes c.parts by marker position.
        ASSERT_EQ(icc.size(), c.parts.size());
        for (size_t i = 0; i < icc.size(); ++i) {
            EXPECT_EQ(icc[i].data.left(12), QByteArray("ICC_PROFILE", 12));
            // Sequence numbers start at 1. Going through uchar keeps values above 127 from turning
            // negative.
            EXPECT_EQ(int(uchar(icc[i].data[12])), int(i) + 1);
            EXPECT_EQ(int(uchar(icc[i].data[13])), int(c.parts.size()));
            EXPECT_EQ(icc[i].data.size() - 14, c.parts[i]);
        }
        lumoratest::withSavedMarkers(jpeg, [&](j_decompress_ptr cinfo) { EXPECT_EQ(readIcc(cinfo), profile); });
    }
    // An empty profile writes nothing.
    const QByteArray none = lumoratest::encodeJpeg([](j_compress_ptr cinfo) { write_icc_profile(cinfo, nullptr, 0); });
    for (const SavedMarker &m : savedMarkers(none))
        EXPECT_NE(m.code, JPEG_APP0 + 2);
}

TEST(IccJpeg, MarkersJoinInSequenceOrderOnlyWhenTheSequenceIsWhole)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<int, int>> markers; // sequence, count
        bool found;
    } cases[] = {
        {"2 then 1", {{2, 2}, {1, 2}}, true},
        {"1 and 3 of 3", {{1, 3}, {3, 3}}, false},
        {"1 twice", {{1, 2}, {1, 2}}, false},
        {"counts differ", {{1, 2}, {2, 3}}, false},
        {"sequence 0", {{0, 1}}, false},
        {"sequence above the count", {{2, 1}}, false},
        {"count 0", {{1, 0}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MarkerList list;
        // An APP1 marker comes first, so the ICC reader also has to pass over markers that are not
        // its own.
        list.add(JPEG_APP0 + 1, QByteArray("Exif\0\0", 6));
        // The fill letter follows the sequence number: 1 gives "bbb" and 2 gives "ccc". Markers
        // added as 2 then 1 must therefore read "bbbccc".
        for (const auto &[sequence, count] : c.markers)
            list.addIcc(sequence, count, QByteArray(3, char('a' + sequence)));
        EXPECT_EQ(readIcc(&list.cinfo), c.found ? QByteArray("bbbccc") : QByteArray())
            << "parts joined by sequence number";
    }
    MarkerList empty;
    EXPECT_TRUE(readIcc(&empty.cinfo).isNull());
    MarkerList headersOnly;
    headersOnly.addIcc(1, 1, {});
    EXPECT_TRUE(readIcc(&headersOnly.cinfo).isNull()) << "a profile of no bytes";
    MarkerList tooShort;
    // 13 bytes: the signature and a sequence number, but no count byte.
    tooShort.add(JPEG_APP0 + 2, QByteArray("ICC_PROFILE\0\1", 13));
    EXPECT_TRUE(readIcc(&tooShort.cinfo).isNull());
}

TEST(IccJpeg, ALargeRealProfileComesBackAsExiftoolExtractsIt)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QByteArray profile = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/icc/iccfree_ITULab.icc"));
    // Ensures the profile needs at least seven markers, as six hold only 392916 bytes.
    ASSERT_GT(profile.size(), 400000);
    const QByteArray jpeg = lumoratest::encodeJpeg(
        [&](j_compress_ptr cinfo) { write_icc_profile(cinfo, octets(profile), unsigned(profile.size())); });
    lumoratest::withSavedMarkers(jpeg, [&](j_decompress_ptr cinfo) { EXPECT_EQ(readIcc(cinfo), profile); });
    // The round trip above has already been checked by now, so a missing exiftool skips only the
    // comparison with an independent reader.
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icc.jpg"));
    lumoratest::writeBytes(path, jpeg);
    EXPECT_EQ(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-icc_profile"), QStringLiteral("-b"), path}),
              profile);
}

TEST(IccJpeg, IptcBlocksSplitIntoSignedMarkersAndJoinAgain)
{
    const QByteArray block = pattern(70000);
    const QByteArray jpeg = lumoratest::encodeJpeg([&](j_compress_ptr cinfo) {
        write_iptc_profile(cinfo, octets(block), unsigned(block.size()));
        // An APP13 after another marker is a block of its own.
        jpeg_write_marker(cinfo, JPEG_COM, octets(QByteArray("comment")), 7);
        write_iptc_profile(cinfo, octets(QByteArray("later")), 5);
    });
    std::vector<int> sizes;
    for (const SavedMarker &m : savedMarkers(jpeg)) {
        if (m.code == JPEG_APP0 + 13) {
            EXPECT_EQ(m.data.left(14), QByteArray("Photoshop 3.0", 14));
            sizes.push_back(int(m.data.size()) - 14);
        }
    }
    // 70000 bytes split as 65486 + 4514, each after a 14-byte signature; the separate 5-byte block
    // is "later".
    EXPECT_EQ(sizes, (std::vector<int>{65486, 4514, 5}));
    lumoratest::withSavedMarkers(jpeg, [&](j_decompress_ptr cinfo) {
        QByteArray joined;
        ASSERT_TRUE(read_iptc_profile(cinfo, joined));
        // The joined result keeps the first marker's signature and drops the second's. "later" is
        // left out because the comment marker ends the run.
        EXPECT_EQ(joined, QByteArray("Photoshop 3.0", 14) + block);
    });

    const struct
    {
        const char *name;
        QByteArray data;
        bool found;
    } cases[] = {{"Photoshop 3.0", QByteArray("Photoshop 3.0\0\x38\x42", 16), true},
                 {"15 bytes", QByteArray("Photoshop 3.0\0\x38", 15), false},
                 {"another signature", QByteArray("Adobe_CM\0\0\0\0\0\0\0\0", 16), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MarkerList list;
        list.add(JPEG_APP0 + 13, c.data);
        QByteArray data("untouched");
        EXPECT_EQ(read_iptc_profile(&list.cinfo, data), c.found);
        // On failure the output array keeps its old content, unlike the ICC reader, which clears
        // its outputs.
        EXPECT_EQ(data, c.found ? c.data : QByteArray("untouched"));
    }
}

TEST(IccJpeg, XmpPacketsFitOneMarkerOrAreRefused)
{
    // With the 29-byte signature, 65471 exactly fills the 65500 bytes and 65472 is one too many.
    // Unlike ICC and IPTC data, the packet is not split.
    for (const int length : {0, 1000, 65471, 65472}) {
        SCOPED_TRACE(length);
        // The pattern begins with a NUL, which the reader would take for a stray extra one after
        // the signature, so NULs are replaced.
        const QByteArray packet = pattern(length).replace('\0', 'x');
        lumoratest::MessageCapture messages;
        bool written = false;
        const QByteArray jpeg = lumoratest::encodeJpeg(
            [&](j_compress_ptr cinfo) { written = write_xmp_profile(cinfo, octets(packet), unsigned(packet.size())); });
        EXPECT_EQ(written, length <= 65471);
        EXPECT_EQ(messages.hasLine(QStringLiteral("XMP packet is too large for one JPEG marker. No data written")),
                  length > 65471);
        int app1 = 0;
        for (const SavedMarker &m : savedMarkers(jpeg)) {
            if (m.code == JPEG_APP0 + 1) {
                ++app1;
                EXPECT_EQ(m.data, kXmpSignature + packet);
            }
        }
        // A zero-length packet still writes a marker holding just the signature, even though the
        // reader then reports nothing.
        EXPECT_EQ(app1, length <= 65471 ? 1 : 0);
        lumoratest::withSavedMarkers(jpeg, [&](j_decompress_ptr cinfo) {
            const JOCTET *data = nullptr;
            unsigned int size = 0;
            // An empty packet is no packet.
            EXPECT_EQ(read_xmp_packet(cinfo, &data, &size), length > 0 && length <= 65471);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(data), size), length <= 65471 ? packet : QByteArray());
        });
    }
}

TEST(IccJpeg, XmpIsTheFirstMarkerWithItsSignature)
{
    const QByteArray packet("<x:xmpmeta/>");
    const struct
    {
        const char *name;
        std::vector<QByteArray> app1;
        QByteArray expected;
        bool logged;
    } cases[] = {
        {"EXIF first, XMP second", {QByteArray("Exif\0\0MM", 8), kXmpSignature + packet}, packet, false},
        {"one extra NUL", {kXmpSignature + '\0' + packet}, packet, true},
        {"two extra NULs", {kXmpSignature + QByteArray(2, '\0') + packet, kXmpSignature + packet}, {}, true},
        {"extended XMP only", {QByteArray("http://ns.adobe.com/xmp/extension/\0", 35) + packet}, {}, false},
        {"signature alone", {kXmpSignature}, {}, false},
        // The URI's closing "/" and the NUL are not compared.
        {"signature without its slash", {QByteArray("http://ns.adobe.com/xap/1.0\0\0", 29) + packet}, packet, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MarkerList list;
        for (const QByteArray &data : c.app1)
            list.add(JPEG_APP0 + 1, data);
        lumoratest::MessageCapture messages;
        const JOCTET *data = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(read_xmp_packet(&list.cinfo, &data, &size), !c.expected.isEmpty());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(data), size), c.expected);
        EXPECT_EQ(messages.hasLine(QStringLiteral("Badly formed embedded xmp. Attempting to skip extra NULL")), c.logged);
    }
}

TEST(IccJpeg, MarkersLeaveTheImageAndTheCallersOwnSegmentsAsTheyAre)
{
    // A minimal little-endian TIFF block after the EXIF header: 8 header bytes pointing to offset
    // 8, then a directory with no entries and no successor.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    const QByteArray profile = pattern(70000);
    const QByteArray plain = lumoratest::encodeJpeg({});
    const QByteArray marked = lumoratest::encodeJpeg([&](j_compress_ptr cinfo) {
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, octets(exif), unsigned(exif.size()));
        write_xmp_profile(cinfo, octets(QByteArray("<x/>")), 4);
        write_icc_profile(cinfo, octets(profile), unsigned(profile.size()));
        write_iptc_profile(cinfo, octets(QByteArray("8BIM")), 4);
        jpeg_write_marker(cinfo, JPEG_COM, octets(QByteArray("kept")), 4);
    });
    // The tables and the entropy-coded data follow the markers unchanged.
    const qsizetype tables = plain.indexOf("\xFF\xDB");
    ASSERT_GT(tables, 0);
    // The search cannot stop inside the ICC payload: successive pattern bytes rise by 7 or 8, so
    // 0xFF is followed by 0x06 or 0x07, never 0xDB.
    EXPECT_EQ(marked.mid(marked.indexOf("\xFF\xDB")), plain.mid(tables));

    const std::vector<SavedMarker> saved = savedMarkers(marked);
    std::vector<int> codes;
    for (const SavedMarker &m : saved)
        codes.push_back(m.code);
    const int app1 = JPEG_APP0 + 1, app2 = JPEG_APP0 + 2, app13 = JPEG_APP0 + 13;
    // The 70000-byte profile accounts for the two APP2 entries. EXIF and XMP share APP1, so their
    // readers must tell them apart by signature.
    EXPECT_EQ(codes, (std::vector<int>{app1, app1, app2, app2, app13, JPEG_COM}));
    EXPECT_EQ(saved.front().data, exif);
    EXPECT_EQ(saved.back().data, QByteArray("kept"));
    lumoratest::withSavedMarkers(marked, [&](j_decompress_ptr cinfo) {
        const JOCTET *data = nullptr;
        unsigned int size = 0;
        ASSERT_TRUE(read_exif_block(cinfo, &data, &size));
        // The EXIF reader returns the block without its 6-byte "Exif" header, hence mid(6).
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(data), size), exif.mid(6));
        ASSERT_TRUE(read_xmp_packet(cinfo, &data, &size));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(data), size), QByteArray("<x/>"));
        EXPECT_EQ(readIcc(cinfo), profile);
    });
    lumoratest::withSavedMarkers(plain, [&](j_decompress_ptr cinfo) {
        const JOCTET *data = nullptr;
        unsigned int size = 0;
        EXPECT_FALSE(read_exif_block(cinfo, &data, &size));
    });
}
