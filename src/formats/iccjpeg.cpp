/*
 * Moves ICC, IPTC and XMP data into JPEG APPn markers and reads them, and Exif blocks, back
 * through libjpeg. The writers belong between jpeg_start_compress and the first scanline. The
 * readers walk cinfo->marker_list, which holds just the marker types requested with
 * jpeg_save_markers before jpeg_read_header; setup_read_icc_profile requests the ICC type alone,
 * so APP1 and APP13 need their own request. The ICC result is a malloc block for the caller to
 * free and the IPTC result a copied array, while XMP and Exif results point into libjpeg's marker
 * memory and end with it.
 */
#include "iccjpeg.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr int kIptcMarker = JPEG_APP0 + 13;
constexpr int kApp1Marker = JPEG_APP0 + 1;

constexpr unsigned int kIccOverhead = 14;
constexpr unsigned int kIptcOverhead = 14;
// With 14 bytes of overhead a full marker holds 65500 bytes, under the 65533 that the 16-bit
// length field allows after counting its own two bytes.
constexpr unsigned int kMaxMarkerPayload = 65486;
constexpr int kMaxIccMarkers = 255;

constexpr char kIccSignature[] = "ICC_PROFILE"; // and its NUL: 12 bytes
constexpr char kIptcSignature[] = "Photoshop 3.0"; // and its NUL: 14 bytes
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // and its NUL: 29 bytes
constexpr unsigned int kXmpOverhead = sizeof kXmpSignature;
constexpr unsigned int kMaxXmpPacket = 65500 - kXmpOverhead;
constexpr char kExifSignature[] = "Exif\0"; // and its NUL: 6 bytes
constexpr unsigned int kExifOverhead = sizeof kExifSignature;

bool marker_is_icc(const jpeg_marker_struct *marker)
{
    return marker->marker == kIccMarker && marker->data_length >= kIccOverhead &&
           std::memcmp(marker->data, kIccSignature, sizeof kIccSignature) == 0;
}

bool marker_is_iptc(const jpeg_marker_struct *marker)
{
    // Compares up to the dot, so the digit after it may differ. The minimum of 16 also keeps
    // data_length - kIptcOverhead from going below zero in read_iptc_profile.
    return marker->marker == kIptcMarker && marker->data_length >= 16 &&
           std::memcmp(marker->data, kIptcSignature, 12) == 0;
}

bool marker_is_xmp(const jpeg_marker_struct *marker)
{
    // APP1 also carries Exif, so the signature decides. The comparison stops before the final
    // slash and NUL, yet the length check still demands room for all 29 bytes.
    return marker->marker == kApp1Marker && marker->data_length >= kXmpOverhead &&
           std::memcmp(marker->data, kXmpSignature, 27) == 0;
}

bool marker_is_exif(const jpeg_marker_struct *marker)
{
    return marker->marker == kApp1Marker && marker->data_length > kExifOverhead &&
           std::memcmp(marker->data, kExifSignature, kExifOverhead) == 0;
}

void writeMarkerBytes(j_compress_ptr cinfo, const JOCTET *bytes, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        jpeg_write_m_byte(cinfo, bytes[i]);
}

void writeSignature(j_compress_ptr cinfo, const char *signature, unsigned int bytesWithNul)
{
    writeMarkerBytes(cinfo, reinterpret_cast<const JOCTET *>(signature), bytesWithNul);
}

} // namespace

void write_icc_profile(j_compress_ptr cinfo, const JOCTET *icc_data_ptr, unsigned int icc_data_len)
{
    // Rounded up: 150000 bytes need 3 markers, of 65486, 65486 and 19028 bytes. Empty data needs
    // none, and nothing is written.
    const unsigned int markers = icc_data_len / kMaxMarkerPayload + (icc_data_len % kMaxMarkerPayload ? 1 : 0);
    // The sequence number and the count are one byte each.
    if (markers > unsigned(kMaxIccMarkers)) {
        qDebug().noquote() << QStringLiteral("ICC profile of %1 bytes is too large for JPEG markers. No data written")
                                  .arg(icc_data_len);
        return;
    }
    unsigned int sequence = 0;
    while (icc_data_len > 0) {
        const unsigned int length = std::min(icc_data_len, kMaxMarkerPayload);
        // libjpeg expects exactly the announced number of bytes after the header: 12 for the
        // signature, 2 for number and count, then the data.
        jpeg_write_m_header(cinfo, kIccMarker, length + kIccOverhead);
        writeSignature(cinfo, kIccSignature, sizeof kIccSignature);
        jpeg_write_m_byte(cinfo, int(++sequence));
        jpeg_write_m_byte(cinfo, int(markers));
        writeMarkerBytes(cinfo, icc_data_ptr, length);
        icc_data_ptr += length;
        icc_data_len -= length;
    }
}

void setup_read_icc_profile(j_decompress_ptr cinfo)
{
    jpeg_save_markers(cinfo, kIccMarker, 0xFFFF);
}

bool read_icc_profile(j_decompress_ptr cinfo, JOCTET **icc_data_ptr, unsigned int *icc_data_len)
{
    *icc_data_ptr = nullptr;
    *icc_data_len = 0;
    int expected = 0;
    bool seen[kMaxIccMarkers + 1] = {};
    unsigned int lengths[kMaxIccMarkers + 1] = {};
    // The first pass checks that the markers agree on the count and that no number is out of range
    // or repeated, and notes the lengths. Nothing is allocated until the set is known to be
    // complete. A count of 0 fails here, since every number is then out of range.
    for (const jpeg_marker_struct *marker = cinfo->marker_list; marker; marker = marker->next) {
        if (!marker_is_icc(marker))
            continue;
        const int count = marker->data[13];
        if (expected == 0)
            expected = count;
        else if (count != expected)
            return false;
        const int sequence = marker->data[12];
        if (sequence < 1 || sequence > expected || seen[sequence])
            return false;
        seen[sequence] = true;
        lengths[sequence] = marker->data_length - kIccOverhead;
    }
    if (expected == 0)
        return false;
    // Markers may appear in any order, so places are computed by number: lengths 65486, 65486 and
    // 19028 give offsets 0, 65486 and 130972, total 150000.
    unsigned int offsets[kMaxIccMarkers + 1] = {};
    unsigned long total = 0;
    for (int sequence = 1; sequence <= expected; ++sequence) {
        if (!seen[sequence])
            return false;
        offsets[sequence] = unsigned(total);
        total += lengths[sequence];
    }
    if (total == 0)
        return false;
    auto *profile = static_cast<JOCTET *>(std::malloc(total));
    if (!profile)
        return false;
    for (const jpeg_marker_struct *marker = cinfo->marker_list; marker; marker = marker->next) {
        if (marker_is_icc(marker)) {
            const int sequence = marker->data[12];
            std::memcpy(profile + offsets[sequence], marker->data + kIccOverhead, lengths[sequence]);
        }
    }
    *icc_data_ptr = profile;
    *icc_data_len = unsigned(total);
    return true;
}

void write_iptc_profile(j_compress_ptr cinfo, const JOCTET *iptc_data_ptr, unsigned int iptc_data_len)
{
    while (iptc_data_len > 0) {
        const unsigned int length = std::min(iptc_data_len, kMaxMarkerPayload);
        jpeg_write_m_header(cinfo, kIptcMarker, length + kIptcOverhead);
        writeSignature(cinfo, kIptcSignature, sizeof kIptcSignature);
        writeMarkerBytes(cinfo, iptc_data_ptr, length);
        iptc_data_ptr += length;
        iptc_data_len -= length;
    }
}

bool read_iptc_profile(j_decompress_ptr cinfo, QByteArray &iptc_data)
{
    const jpeg_marker_struct *marker = cinfo->marker_list;
    while (marker && !marker_is_iptc(marker))
        marker = marker->next;
    if (!marker)
        return false;
    // The first marker is kept whole, with its 14 signature bytes; the continuation markers
    // directly after it lose theirs. Another saved marker in between ends the block.
    iptc_data = QByteArray(reinterpret_cast<const char *>(marker->data), qsizetype(marker->data_length));
    for (marker = marker->next; marker && marker_is_iptc(marker); marker = marker->next)
        iptc_data.append(reinterpret_cast<const char *>(marker->data) + kIptcOverhead,
                         qsizetype(marker->data_length - kIptcOverhead));
    return true;
}

bool write_xmp_profile(j_compress_ptr cinfo, const JOCTET *xmp_data_ptr, unsigned int xmp_data_len)
{
    // A packet is not split over markers here, so the limit is 65500 - 29 = 65471 bytes.
    if (xmp_data_len > kMaxXmpPacket) {
        qDebug().noquote() << QStringLiteral("XMP packet is too large for one JPEG marker. No data written");
        return false;
    }
    jpeg_write_m_header(cinfo, kApp1Marker, xmp_data_len + kXmpOverhead);
    writeSignature(cinfo, kXmpSignature, kXmpOverhead);
    writeMarkerBytes(cinfo, xmp_data_ptr, xmp_data_len);
    return true;
}

bool read_xmp_packet(j_decompress_ptr cinfo, const JOCTET **xmp_data_ptr, unsigned int *xmp_data_len)
{
    *xmp_data_ptr = nullptr;
    *xmp_data_len = 0;
    const jpeg_marker_struct *marker = cinfo->marker_list;
    while (marker && !marker_is_xmp(marker))
        marker = marker->next;
    if (!marker || marker->data_length <= kXmpOverhead)
        return false;
    unsigned int start = kXmpOverhead;
    // One extra NUL after the signature is skipped, so the packet begins at byte 30; a second one,
    // or nothing after the first, makes the read fail.
    if (marker->data[start] == 0) {
        qDebug().noquote() << QStringLiteral("Badly formed embedded xmp. Attempting to skip extra NULL");
        ++start;
        if (marker->data_length <= start || marker->data[start] == 0)
            return false;
    }
    *xmp_data_ptr = marker->data + start;
    *xmp_data_len = marker->data_length - start;
    return true;
}

bool read_exif_block(j_decompress_ptr cinfo, const JOCTET **exif_data_ptr, unsigned int *exif_data_len)
{
    // The first Exif marker wins. Without one, both outputs keep whatever the caller put there.
    for (const jpeg_marker_struct *marker = cinfo->marker_list; marker; marker = marker->next) {
        if (marker_is_exif(marker)) {
            *exif_data_ptr = marker->data + kExifOverhead;
            *exif_data_len = marker->data_length - kExifOverhead;
            return true;
        }
    }
    return false;
}
