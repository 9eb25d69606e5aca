#include "MImage.h"

#include "CheckedSave.h"
#include "JpegFileSave.h"
#include "JpegErrorManager.h"
#include "MError.h"
#include "MImageKernels.h"
#include "MemoryManager.h"
#include "MString.h"
#include "OutsideFile.h"
#include "tif_qt.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>

// libjpeg reports errors by calling my_error_exit, which longjmps back to the codec function's
// recovery point. The functions holding a setjmp therefore keep nothing with a destructor in
// their own frame: everything that must be released after a jump lives in a job record owned
// by the caller.

namespace {

// The largest side of any buffer of the program.
constexpr JDIMENSION kMaxJpegSide = 65535;
// More scans than any encoder writes (a progressive file has about ten). Every scan may run over
// the whole frame, so a stream of thousands of tiny scans would keep a decoder busy for hours.
constexpr int kMaxJpegScans = 500;
constexpr int kJpegPad = 16;

// The memory one decode may take, its buffer and libjpeg's own arrays together: half of the
// memory size the memory manager measured, and never less than half of the 512 MB it sizes its
// smallest machines for. A stream's byte count says nothing about its frame (a flat
// arithmetic-coded picture needs a few bytes for millions of pixels, and libjpeg pads a
// truncated stream out), so the frame is held to what the machine can give instead.
std::size_t jpegDecodeBudget()
{
    const double megabytes = std::max(MemoryManager::memorySize(), 512.0) / 2;
    return std::size_t(megabytes * 1024 * 1024);
}

// About the bytes of a buffer of the output frame, pads included.
std::size_t jpegFrameBytes(JDIMENSION width, JDIMENSION height, int bytesPerChannel)
{
    return (std::size_t(width) + 2 * kJpegPad) * (std::size_t(height) + 2 * kJpegPad) * 3 * std::size_t(bytesPerChannel);
}

// libjpeg's warnings (corrupt data, a premature end) go to the program's log, not to stderr.
void jpegOutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    qDebug("libjpeg: %s", text);
}

jpeg_error_mgr *installErrorManager(my_error_mgr &jerr)
{
    jpeg_error_mgr *err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    jerr.pub.output_message = jpegOutputMessage;
    return err;
}

MImage *newImageOrNull(int strips, int width, int height, int bytesPerChannel, bool planar) noexcept
{
    try {
        auto *image = new MImage(strips, width, height, 3, bytesPerChannel, planar, kJpegPad);
        if (!image->isNull())
            return image;
        delete image;
    } catch (const std::bad_alloc &) {
    }
    return nullptr;
}

// One decoded row into row y: a grey stream (one component) fills all three channels; 16-bit
// buffers get byte x 257 (the same share of full scale).
void storeRow(MImage *image, int y, const JSAMPLE *in, int components)
{
    const int width = image->width();
    const std::ptrdiff_t np = image->nextPixel();
    // The two forms the program asks for most, colour into 8-bit chunky (the display) and 16-bit
    // planar (the batch output), take the row whole.
    if (components == 3 && image->bytesPerChannel() == 1 && !image->planer()) {
        std::memcpy(image->scanLine(y), in, std::size_t(width) * 3);
        return;
    }
    if (components == 3 && image->bytesPerChannel() == 2 && image->planer()) {
        uint16_t *row = image->scanLine16(y);
        const std::ptrdiff_t plane = image->planeWords();
        mimagekernels::chunky8ToPlanar16x3(in, row, row + plane, row + 2 * plane, width);
        return;
    }
    const int c1 = components == 3 ? 1 : 0, c2 = components == 3 ? 2 : 0;
    if (image->bytesPerChannel() == 1) {
        uint8_t *row = image->scanLine(y);
        const std::ptrdiff_t plane = image->planeBytes();
        for (int x = 0; x < width; ++x, in += components, row += np) {
            row[0] = in[0];
            row[plane] = in[c1];
            row[2 * plane] = in[c2];
        }
    } else {
        uint16_t *row = image->scanLine16(y);
        const std::ptrdiff_t plane = image->planeWords();
        for (int x = 0; x < width; ++x, in += components, row += np) {
            row[0] = mimagekernels::widen8(in[0]);
            row[plane] = mimagekernels::widen8(in[c1]);
            row[2 * plane] = mimagekernels::widen8(in[c2]);
        }
    }
}

struct DecodeJob {
    const unsigned char *data = nullptr;
    unsigned long length = 0;
    int bits = 8;
    int denominator = 0;
    int strips = 1;
    bool planar = false;
    volatile bool *cancel = nullptr;
    MImage *image = nullptr;
    bool cancelled = false;
    // The stream ended before the frame did: libjpeg filled the rest grey, with a warning.
    bool endedEarly = false;
    jpeg_decompress_struct cinfo{};
    my_error_mgr jerr{};
    jpeg_progress_mgr progress{};
};

// Called by libjpeg in its long loops, among them the reading of every scan of a progressive
// stream inside jpeg_start_decompress: a set cancel flag, or more scans than any encoder writes,
// ends the decode there through the error exit.
void decodeProgress(j_common_ptr common)
{
    auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto *job = static_cast<DecodeJob *>(cinfo->client_data);
    if (job->cancel && *job->cancel) {
        job->cancelled = true;
        (*common->err->error_exit)(common);
    }
    if (cinfo->input_scan_number > kMaxJpegScans) {
        qDebug("MImage::loadJpegMemory: more than %d scans", kMaxJpegScans);
        (*common->err->error_exit)(common);
    }
}

// libjpeg's own message routine, which decodeMessage hands every message on to: read once from a
// standard error manager (decodes on several threads set theirs up at once).
void standardEmit(j_common_ptr common, int level)
{
    static const auto libjpegEmit = [] {
        jpeg_error_mgr standard;
        return jpeg_std_error(&standard)->emit_message;
    }();
    libjpegEmit(common, level);
}

// libjpeg prints only a stream's first warning; a cut is looked for in every one.
void decodeMessage(j_common_ptr common, int level)
{
    if (jpegWarningMeansCut(common, level) && common->client_data)
        static_cast<DecodeJob *>(common->client_data)->endedEarly = true;
    standardEmit(common, level);
}

bool decode(DecodeJob &job)
{
    jpeg_decompress_struct &cinfo = job.cinfo;
    cinfo.err = installErrorManager(job.jerr);
    job.jerr.pub.emit_message = decodeMessage;
    cinfo.client_data = &job;
    if (setjmp(job.jerr.setjmp_buffer)) {
        jpeg_destroy_decompress(&cinfo);
        delete job.image;
        job.image = nullptr;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job.data, job.length);
    jpeg_read_header(&cinfo, TRUE);
    if (job.denominator > 0) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = unsigned(job.denominator);
    }
    // Tiny images are never reduced.
    if (cinfo.image_width < 32 || cinfo.image_height < 32)
        cinfo.scale_denom = 1;
    jpeg_calc_output_dimensions(&cinfo);
    // The frame is refused before anything is allocated when its buffer alone would not fit the
    // memory of one decode. libjpeg's own arrays get what the buffer leaves: a progressive or
    // multi-scan stream keeps every coefficient of the whole frame, and past that limit libjpeg
    // stops with an error rather than allocating. A short stream is no reason to refuse:
    // libjpeg ends it with a warning and decodes the missing part as grey, quickly.
    const std::size_t budget = jpegDecodeBudget();
    const std::size_t frameBytes = jpegFrameBytes(cinfo.output_width, cinfo.output_height, job.bits / 8);
    if (cinfo.output_width > kMaxJpegSide || cinfo.output_height > kMaxJpegSide || frameBytes > budget) {
        qDebug("MImage::loadJpegMemory: a frame of %u x %u pixels at %d bits does not fit the %zu MB of a decode",
               cinfo.output_width, cinfo.output_height, job.bits, budget >> 20);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.mem->max_memory_to_use = long(budget - frameBytes);
    job.progress.progress_monitor = decodeProgress;
    cinfo.progress = &job.progress;
    jpeg_start_decompress(&cinfo);

    const int components = cinfo.output_components;
    if (components != 1 && components != 3) {
        qDebug("MImage::loadJpegMemory: %d-component JPEG streams are not read", components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job.image = newImageOrNull(job.strips, int(cinfo.output_width), int(cinfo.output_height), job.bits / 8, job.planar);
    if (!job.image) {
        qDebug("MImage::loadJpegMemory: no buffer for %u x %u pixels in %d strips", cinfo.output_width,
               cinfo.output_height, job.strips);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                   cinfo.output_width * JDIMENSION(components), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, buffer, 1) != 1)
            break; // cannot happen with a memory source; finishing then reports too little data
        storeRow(job.image, y, buffer[0], components);
        if (job.cancel && *job.cancel) {
            job.cancelled = true;
            break;
        }
    }
    if (job.cancelled)
        jpeg_abort_decompress(&cinfo);
    else
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (job.cancelled) {
        delete job.image;
        job.image = nullptr;
        return false;
    }
    return true;
}

// The encoder's output block: it starts at the size the caller chose and doubles whenever the
// stream needs more, up to the largest length an int reports.
struct GrowingDestination {
    jpeg_destination_mgr pub;
    unsigned char *buffer;
    std::size_t capacity;
};

constexpr std::size_t kMaxStream = std::size_t(INT_MAX);

GrowingDestination *destinationOf(j_compress_ptr cinfo) { return reinterpret_cast<GrowingDestination *>(cinfo->dest); }

void initDestination(j_compress_ptr cinfo)
{
    GrowingDestination *dest = destinationOf(cinfo);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    GrowingDestination *dest = destinationOf(cinfo);
    const std::size_t used = dest->capacity;
    if (used >= kMaxStream)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    const std::size_t grown = std::min(used * 2, kMaxStream);
    auto *bigger = new (std::nothrow) unsigned char[grown];
    if (!bigger)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);
    std::memcpy(bigger, dest->buffer, used);
    delete[] dest->buffer;
    dest->buffer = bigger;
    dest->capacity = grown;
    dest->pub.next_output_byte = bigger + used;
    dest->pub.free_in_buffer = grown - used;
    return TRUE;
}

void termDestination(j_compress_ptr) {}

struct EncodeJob {
    const MImage *image = nullptr;
    int quality = 85;
    unsigned char *row = nullptr;
    std::size_t length = 0;
    GrowingDestination dest{};
    jpeg_compress_struct cinfo{};
    my_error_mgr jerr{};
};

// Row y as interleaved RGB bytes: the samples of 8-bit buffers, the nearest codes of 16-bit ones;
// a one-channel buffer gives grey.
void fetchRow(const MImage *image, int y, unsigned char *out)
{
    const int width = image->width();
    const std::ptrdiff_t np = image->nextPixel();
    const bool grey = image->numChannels() < 3;
    if (image->bytesPerChannel() == 1) {
        const uint8_t *in = image->scanLine(y);
        const std::ptrdiff_t plane = grey ? 0 : image->planeBytes();
        for (int x = 0; x < width; ++x, in += np, out += 3) {
            out[0] = in[0];
            out[1] = in[plane];
            out[2] = in[2 * plane];
        }
    } else {
        const uint16_t *in = image->scanLine16(y);
        const std::ptrdiff_t plane = grey ? 0 : image->planeWords();
        for (int x = 0; x < width; ++x, in += np, out += 3) {
            out[0] = mimagekernels::nearest8(in[0]);
            out[1] = mimagekernels::nearest8(in[plane]);
            out[2] = mimagekernels::nearest8(in[2 * plane]);
        }
    }
}

bool encode(EncodeJob &job)
{
    jpeg_compress_struct &cinfo = job.cinfo;
    cinfo.err = installErrorManager(job.jerr);
    cinfo.client_data = &job;
    if (setjmp(job.jerr.setjmp_buffer)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    job.dest.pub.init_destination = initDestination;
    job.dest.pub.empty_output_buffer = emptyOutputBuffer;
    job.dest.pub.term_destination = termDestination;
    cinfo.dest = &job.dest.pub;

    cinfo.image_width = JDIMENSION(job.image->width());
    cinfo.image_height = JDIMENSION(job.image->height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    // From quality 85 on the chroma keeps full resolution (4:4:4); below it the default 2 x 2
    // luminance sampling (4:2:0) stays.
    if (job.quality >= 85) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        fetchRow(job.image, int(cinfo.next_scanline), job.row);
        JSAMPROW rows[1] = {job.row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    job.length = job.dest.capacity - job.dest.pub.free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    return true;
}

// A JPEG stream decoded (at a DCT scale) and encoded again line by line, as loadJpegMemory and
// saveJpegMemory would do it through a buffer of the whole frame: the same pixels and settings,
// so the same bytes, without the frame's buffer, its pads and the copies into and out of it.
struct TranscodeJob {
    DecodeJob decode;
    EncodeJob encode;
    bool decompressing = false;
    bool compressing = false;
};

void destroyTranscode(TranscodeJob &job)
{
    if (job.compressing)
        jpeg_destroy_compress(&job.encode.cinfo);
    if (job.decompressing)
        jpeg_destroy_decompress(&job.decode.cinfo);
    job.compressing = job.decompressing = false;
}

bool transcode(TranscodeJob &job)
{
    jpeg_decompress_struct &in = job.decode.cinfo;
    jpeg_compress_struct &out = job.encode.cinfo;
    // One error manager for both: either's error jumps here.
    in.err = installErrorManager(job.decode.jerr);
    out.err = in.err;
    in.client_data = &job.decode;
    out.client_data = &job.decode;
    if (setjmp(job.decode.jerr.setjmp_buffer)) {
        destroyTranscode(job);
        return false;
    }
    jpeg_create_decompress(&in);
    job.decompressing = true;
    jpeg_mem_src(&in, job.decode.data, job.decode.length);
    jpeg_read_header(&in, TRUE);
    if (job.decode.denominator > 0) {
        in.scale_num = 1;
        in.scale_denom = unsigned(job.decode.denominator);
    }
    if (in.image_width < 32 || in.image_height < 32)
        in.scale_denom = 1;
    jpeg_calc_output_dimensions(&in);
    // Refused as loadJpegMemory refuses it, its frame counted although none is made here.
    const std::size_t budget = jpegDecodeBudget();
    const std::size_t frameBytes = jpegFrameBytes(in.output_width, in.output_height, 1);
    if (in.output_width > kMaxJpegSide || in.output_height > kMaxJpegSide || frameBytes > budget) {
        qDebug("MImage::transcodeJpegMemory: a frame of %u x %u pixels does not fit the %zu MB of a decode",
               in.output_width, in.output_height, budget >> 20);
        destroyTranscode(job);
        return false;
    }
    in.mem->max_memory_to_use = long(budget - frameBytes);
    job.decode.progress.progress_monitor = decodeProgress;
    in.progress = &job.decode.progress;
    jpeg_start_decompress(&in);
    const int components = in.output_components;
    if (components != 1 && components != 3) {
        qDebug("MImage::transcodeJpegMemory: %d-component JPEG streams are not read", components);
        destroyTranscode(job);
        return false;
    }

    jpeg_create_compress(&out);
    job.compressing = true;
    job.encode.dest.pub.init_destination = initDestination;
    job.encode.dest.pub.empty_output_buffer = emptyOutputBuffer;
    job.encode.dest.pub.term_destination = termDestination;
    out.dest = &job.encode.dest.pub;
    out.image_width = in.output_width;
    out.image_height = in.output_height;
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, job.encode.quality, TRUE);
    if (job.encode.quality >= 85) {
        out.comp_info[0].h_samp_factor = 1;
        out.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&out, TRUE);
    JSAMPARRAY decoded =
        (*in.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&in), JPOOL_IMAGE, in.output_width * JDIMENSION(components), 1);
    // A grey stream is encoded as colour, each grey sample in all three channels, as a buffer
    // that loadJpegMemory filled gives it.
    JSAMPARRAY colour = components == 1 ? (*in.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&in), JPOOL_IMAGE,
                                                                    in.output_width * 3, 1)
                                        : decoded;
    while (in.output_scanline < in.output_height) {
        if (jpeg_read_scanlines(&in, decoded, 1) != 1)
            break; // cannot happen with a memory source; the encoder's finish then reports too few lines
        if (components == 1) {
            const JSAMPLE *grey = decoded[0];
            JSAMPLE *rgb = colour[0];
            for (JDIMENSION x = 0; x < in.output_width; ++x, rgb += 3)
                rgb[0] = rgb[1] = rgb[2] = grey[x];
        }
        jpeg_write_scanlines(&out, colour, 1);
    }
    jpeg_finish_compress(&out);
    job.encode.length = job.encode.dest.capacity - job.encode.dest.pub.free_in_buffer;
    jpeg_finish_decompress(&in);
    destroyTranscode(job);
    return true;
}

struct TiffCloser {
    TIFF *tiff;
    ~TiffCloser()
    {
        if (tiff)
            TIFFClose(tiff);
    }
};

template <typename Sample>
void interleaveRow(const MImage *image, int y, Sample *out)
{
    const int width = image->width();
    const int channels = image->numChannels();
    const std::ptrdiff_t np = image->nextPixel();
    const std::ptrdiff_t plane = image->planeBytes() / std::ptrdiff_t(sizeof(Sample));
    const Sample *in = reinterpret_cast<const Sample *>(image->scanLine(y));
    for (int x = 0; x < width; ++x, in += np)
        for (int k = 0; k < channels; ++k)
            *out++ = in[k * plane];
}

} // namespace

MImage *MImage::loadJpegMemory(const unsigned char *data, int length, int bits, int denominator, int strips,
                               bool planar, volatile bool *cancel, bool *endedEarly)
{
    if (endedEarly)
        *endedEarly = false;
    if (cancel && *cancel)
        return nullptr;
    if (!data || length <= 0) {
        qDebug("MImage::loadJpegMemory: no data");
        return nullptr;
    }
    if (bits != 8 && bits != 16) {
        qDebug("MImage::loadJpegMemory: %d bits per sample are not served", bits);
        return nullptr;
    }
    DecodeJob job;
    job.data = data;
    job.length = static_cast<unsigned long>(length);
    job.bits = bits;
    job.denominator = denominator;
    job.strips = strips;
    job.planar = planar;
    job.cancel = cancel;
    if (!decode(job))
        return nullptr;
    if (endedEarly)
        *endedEarly = job.endedEarly;
    // The pads repeat the edges, so filters and the resampling see the image's own samples
    // beyond the edge rather than whatever the memory held before.
    job.image->extendEdges();
    return job.image;
}

MImage *MImage::loadJpeg(const MString &path, int bits, int denominator, int strips, bool planar, volatile bool *cancel,
                         bool *endedEarly)
{
    if (endedEarly)
        *endedEarly = false;
    if (cancel && *cancel)
        return nullptr;
    const QString name = path.qstring();
    if (name.isEmpty())
        return nullptr;
    QFile file;
    QString reason;
    if (!outsidefile::open(name, file, reason)) {
        qDebug().noquote() << "MImage::loadJpeg: cannot open" << name << reason;
        return nullptr;
    }
    const qint64 size = file.size();
    if (size <= 0 || size > INT_MAX) {
        qDebug() << "MImage::loadJpeg: unusable file size" << size << "of" << name;
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[std::size_t(size)]);
    if (!bytes)
        return nullptr;
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(reinterpret_cast<char *>(bytes.get()) + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    file.close();
    if (got < size)
        return nullptr;
    if (cancel && *cancel)
        return nullptr;
    return loadJpegMemory(bytes.get(), int(size), bits, denominator, strips, planar, cancel, endedEarly);
}

unsigned char *MImage::transcodeJpegMemory(const unsigned char *data, int length, int denominator, int quality,
                                           int &outLength)
{
    outLength = 0;
    if (!data || length <= 0)
        return nullptr;
    TranscodeJob job;
    job.decode.data = data;
    job.decode.length = static_cast<unsigned long>(length);
    job.decode.denominator = denominator;
    job.encode.quality = quality;
    // The block starts at the input's size plus room for the headers and grows when the stream
    // needs more.
    const std::size_t start = std::min<std::size_t>(std::size_t(length) + 16384, 64u << 20);
    job.encode.dest.buffer = new (std::nothrow) unsigned char[start];
    if (!job.encode.dest.buffer) {
        qDebug("MImage::transcodeJpegMemory: no memory");
        return nullptr;
    }
    job.encode.dest.capacity = start;
    if (!transcode(job) || job.encode.length > kMaxStream) {
        delete[] job.encode.dest.buffer;
        return nullptr;
    }
    outLength = int(job.encode.length);
    return job.encode.dest.buffer;
}

unsigned char *MImage::saveJpegMemory(int quality, bool unused, int &length) const
{
    (void)unused;
    length = 0;
    if (isNull() || (m_bytesPerChannel != 1 && m_bytesPerChannel != 2) || (m_numChannels != 1 && m_numChannels < 3)) {
        qDebug("MImage::saveJpegMemory: only 8- and 16-bit buffers of one or three or more channels are encoded");
        return nullptr;
    }
    // The block starts at three bytes a pixel plus room for the headers (capped, since it
    // grows when a stream needs more).
    const std::size_t start = std::min<std::size_t>(std::size_t(m_width) * std::size_t(m_height) * 3 + 16384, 64u << 20);
    EncodeJob job;
    job.image = this;
    job.quality = quality;
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[std::size_t(m_width) * 3 + 1]);
    job.dest.buffer = new (std::nothrow) unsigned char[start];
    if (!row || !job.dest.buffer) {
        delete[] job.dest.buffer;
        qDebug("MImage::saveJpegMemory: no memory");
        return nullptr;
    }
    job.dest.capacity = start;
    job.row = row.get();
    if (!encode(job) || job.length > kMaxStream) {
        delete[] job.dest.buffer;
        return nullptr;
    }
    length = int(job.length);
    return job.dest.buffer;
}

bool saveJpegFile(const MImage &image, const QString &path, int quality, QString &error)
{
    int length = 0;
    std::unique_ptr<unsigned char[]> block(image.saveJpegMemory(quality, false, length));
    if (!block) {
        error = QStringLiteral("the image could not be encoded as JPEG");
        return false;
    }
    return checkedsave::writeWhole(path, QByteArray::fromRawData(reinterpret_cast<const char *>(block.get()), length), error);
}

bool MImage::saveJpeg(const MString &path, int quality, bool unused) const
{
    (void)unused;
    QString error;
    if (saveJpegFile(*this, path.qstring(), quality, error))
        return true;
    qDebug().noquote() << QStringLiteral("The JPEG file %1 was not written: %2").arg(path.qstring(), error);
    return false;
}

bool MImage::saveTiff(const QString &pathIn) const
{
    if (isNull() || m_width < 1 || m_height < 1)
        THROW_MERROR(QStringLiteral("Error writing TIFF: the image is empty"), MError::eNullImage);
    QString path = pathIn;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("tif") && suffix != QLatin1String("tiff"))
        path += QLatin1String(".tiff");

    // Written beside the target and renamed over it once complete: a failed write leaves any
    // earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        THROW_MERROR(QStringLiteral("Error opening file for writing: %1").arg(path), MError::eFileOpen);
    TiffCloser handle{TIFFQtOpenBorrowed(&file, path.toLocal8Bit().constData(), "w")};
    if (!handle.tiff)
        THROW_MERROR(QStringLiteral("Error opening TIFF for writing: %1").arg(path), MError::eTiffOpenWrite);
    TIFF *tiff = handle.tiff;

    const int channels = m_numChannels;
    const bool colour = channels >= 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(m_width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(m_height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(m_bytesPerChannel * 8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    // RGB needs three samples; fewer channels are written as grey, and channels beyond the
    // colour ones are declared as extra samples so that readers accept the file.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    const int extra = channels - (colour ? 3 : 1);
    if (extra > 0) {
        std::vector<uint16_t> kinds(std::size_t(extra), uint16_t(EXTRASAMPLE_UNSPECIFIED));
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(extra), kinds.data());
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(m_bytesPerChannel == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));

    std::vector<uint8_t> row(std::size_t(m_width) * channels * m_bytesPerChannel);
    for (int y = 0; y < m_height; ++y) {
        switch (m_bytesPerChannel) {
        case 1: interleaveRow(this, y, row.data()); break;
        case 2: interleaveRow(this, y, reinterpret_cast<uint16_t *>(row.data())); break;
        default: interleaveRow(this, y, reinterpret_cast<float *>(row.data())); break;
        }
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1)
            THROW_MERROR(QStringLiteral("Error writing TIFF scanline."), MError::eTiffWriteScanline);
    }
    const bool flushed = TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    handle.tiff = nullptr;
    QString error;
    if (!flushed || !checkedsave::commit(file, error))
        THROW_MERROR(QStringLiteral("Error writing TIFF file: %1 %2").arg(path, error).trimmed(), MError::eTiffWriteScanline);
    return true;
}
