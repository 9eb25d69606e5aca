// The readers of JPEG metadata markers over the markers libjpeg saved: the input is a run of
// markers, each a code byte, a 16-bit big-endian length and that many bytes (cut at the input's
// end), laid out as libjpeg's saved-marker list.
#include "FuzzSupport.h"
#include "iccjpeg.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 22))
        return 0;
    std::vector<jpeg_marker_struct> markers;
    markers.reserve(size / 3 + 1);
    for (size_t at = 0; at + 3 <= size;) {
        const unsigned length = unsigned(data[at + 1]) << 8 | data[at + 2];
        const size_t available = std::min<size_t>(length, size - at - 3);
        jpeg_marker_struct marker{};
        // Only the codes the program saves, so that every reader meets its own.
        static const UINT8 codes[] = {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13, JPEG_COM};
        marker.marker = codes[data[at] % 4];
        marker.original_length = length;
        marker.data_length = unsigned(available);
        marker.data = const_cast<JOCTET *>(data + at + 3);
        markers.push_back(marker);
        at += 3 + available;
    }
    for (size_t i = 0; i + 1 < markers.size(); ++i)
        markers[i].next = &markers[i + 1];
    jpeg_decompress_struct cinfo{};
    cinfo.marker_list = markers.empty() ? nullptr : markers.data();

    JOCTET *profile = nullptr;
    unsigned int profileLength = 0;
    if (read_icc_profile(&cinfo, &profile, &profileLength))
        std::free(profile);
    QByteArray iptc;
    read_iptc_profile(&cinfo, iptc);
    const JOCTET *packet = nullptr;
    unsigned int packetLength = 0;
    read_xmp_packet(&cinfo, &packet, &packetLength);
    const JOCTET *exif = nullptr;
    unsigned int exifLength = 0;
    read_exif_block(&cinfo, &exif, &exifLength);
    return 0;
}
