#include "JpegRenderer.h"

#include "FilterAssetWait.h"
#include "ImageMasterAsset.h"
#include "ImagePipeline.h"
#include "IoAsset.h"
#include "JpegSrcFilter.h"
#include "MAssert.h"
#include "MemoryManager.h"
#include "PipeFilter.h"
#include "RawDataAsset.h"
#include "TMMangler.h"
#include "TileStack.h"
#include "TilePinning.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QSet>

#include <cstring>
#include <mutex>

void rendererJpegEmit(j_common_ptr cinfo, int level);

namespace {

// The DCT scale of a master file's stack: 2 to the mip level where the stack decodes at its own
// level, else 1.
int masterScaleOf(const AssetPtr<TileStack> &stack)
{
    return stack && JpegSrcFilter::decodesAtMip(stack->pipeSettings()) ? 1 << stack->pipeSettings().mip() : 1;
}

int jpegStepOf(const AssetPtr<TileStack> &stack)
{
    const PipeFilter *filter = stack ? stack->pipe().filter(QStringLiteral("JpegSrc")) : nullptr;
    return filter ? filter->step() : 0;
}

// libjpeg's warnings go to the program's log, not to stderr.
void rendererJpegMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    qDebug("libjpeg: %s", text);
}

// libjpeg's own message routine, which rendererJpegEmit hands every message on to: read once from
// a standard error manager (renderers on several threads set theirs up at once).
void standardEmit(j_common_ptr cinfo, int level)
{
    static const auto libjpegEmit = [] {
        jpeg_error_mgr standard;
        return jpeg_std_error(&standard)->emit_message;
    }();
    libjpegEmit(cinfo, level);
}

void installJpegErrors(jpeg_decompress_struct &cinfo, my_error_mgr &jerr)
{
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    jerr.pub.output_message = rendererJpegMessage;
    jerr.pub.emit_message = rendererJpegEmit;
}

// The master files whose last whole pass ended early, by path.
std::mutex g_endedEarlyLock;
QSet<QString> g_endedEarly;

// The compressed bytes an asset holds: an IO data asset's or a master's raw data.
TBufferedPointer<unsigned char> compressedBytes(Asset *asset)
{
    if (auto *io = dynamic_cast<IoDataAsset *>(asset))
        return io->buffer();
    if (auto *raw = dynamic_cast<RawDataAsset *>(asset))
        return raw->buffer();
    return TBufferedPointer<unsigned char>();
}

// The header's size, or an invalid one. Everything with a destructor exists before the jump point.
QSize headerSize(const TBufferedPointer<unsigned char> &bytes)
{
    jpeg_decompress_struct cinfo;
    my_error_mgr jerr;
    BufferedJpegDecompressor source;
    installJpegErrors(cinfo, jerr);
    jpeg_create_decompress(&cinfo);
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_decompress(&cinfo);
        return QSize();
    }
    source.init(&cinfo, bytes);
    jpeg_read_header(&cinfo, TRUE);
    const QSize size(int(cinfo.image_width), int(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
    return size;
}

TilePinning *tilePinning()
{
    return dynamic_cast<TilePinning *>(TileStack::tileAllocator());
}

} // namespace

// libjpeg prints only the first warning of a stream; a cut is looked for in every one (a stream
// with stray bytes warns of them first).
void rendererJpegEmit(j_common_ptr cinfo, int level)
{
    if (jpegWarningMeansCut(cinfo, level) && cinfo->client_data)
        static_cast<JpegRenderer *>(cinfo->client_data)->m_endedEarly = true;
    standardEmit(cinfo, level);
}

bool JpegRenderer::masterEndedEarly(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_endedEarlyLock);
    return g_endedEarly.contains(path);
}

JpegRenderer::JpegRenderer(const AssetPtr<TileStack> &stack)
    : LineRingRenderer(stack, jpegStepOf(stack),
                       MemoryManager::instance()->getAllocatorByName(QStringLiteral("UncompressedRawData")))
    , m_givenData(false)
    , m_scale(masterScaleOf(stack))
{
    std::memset(&m_cinfo, 0, sizeof m_cinfo);
}

JpegRenderer::JpegRenderer(const AssetPtr<TileStack> &stack, int step, const AssetPtr<IoDataAsset> &data, int scale)
    : LineRingRenderer(stack, step, nullptr)
    , m_givenData(true)
    , m_scale(scale == 2 || scale == 4 || scale == 8 ? scale : 1)
    , m_data(BaseAssetPtr(data.get()))
{
    std::memset(&m_cinfo, 0, sizeof m_cinfo);
}

JpegRenderer::~JpegRenderer()
{
    if (m_created)
        jpeg_destroy_decompress(&m_cinfo);
}

QString JpegRenderer::caption()
{
    return QStringLiteral("JpegRenderer");
}

void JpegRenderer::prepareSource()
{
    if (!m_givenData) {
        AssetPtr<TileStack> tiles = stack();
        AssetPtr<VersionAsset> version(tiles ? tiles->version() : BaseAssetPtr());
        AssetPtr<ImageMasterAsset> master = version ? version->imageMaster() : AssetPtr<ImageMasterAsset>();
        m_data = master ? master->rawDataAsset() : BaseAssetPtr();
        m_masterPath = master ? master->filePathName().qstring() : QString();
    }
    m_dataUser.use(m_data);
}

int JpegRenderer::wokenError()
{
    const TMWaitList *list = wokeOn();
    if (list && m_data && list->task() == static_cast<TmTask *>(m_data.asset()) && wokeError() != 0)
        return kDataError;
    return 0;
}

int JpegRenderer::openSource(SourceFormat &format)
{
    M_ASSERT(TMMangler::instance().isGui() == false, "JPEG decoding runs on a worker");
    if (!filterassetwait::awaitAsset(m_data, m_dataUser))
        return kDataError;
    TBufferedPointer<unsigned char> bytes = compressedBytes(m_data.asset());
    if (bytes.size() == 0)
        return kDataError;

    installJpegErrors(m_cinfo, m_jerr);
    jpeg_create_decompress(&m_cinfo);
    m_cinfo.client_data = this;
    m_endedEarly = false;
    m_created = true;
    if (setjmp(m_jerr.setjmp_buffer))
        return kDecodeError;
    m_decompressor.init(&m_cinfo, bytes);
    jpeg_read_header(&m_cinfo, TRUE);
    m_cinfo.out_color_space = JCS_RGB;
    m_cinfo.scale_num = 1;
    m_cinfo.scale_denom = unsigned(m_scale);
    jpeg_start_decompress(&m_cinfo);
    format.width = int(m_cinfo.output_width);
    format.height = int(m_cinfo.output_height);
    // libjpeg rounds a scaled side up, a mip level down: a master's stack keeps the level's
    // lines and columns and drops the last one libjpeg adds.
    if (!m_givenData && m_scale > 1) {
        format.width = int(m_cinfo.image_width) / m_scale;
        format.height = int(m_cinfo.image_height) / m_scale;
    }
    m_lineWidth = format.width;
    if (int(m_cinfo.output_width) > m_lineWidth)
        m_wideLine.resize(std::size_t(m_cinfo.output_width) * 3);
    format.bytesPerSample = 1;
    touched();
    return 0;
}

int JpegRenderer::readLine(int, unsigned char *buffer)
{
    M_ASSERT(m_cinfo.output_scanline < m_cinfo.output_height, "Should not have gotten here");
    const bool wide = int(m_cinfo.output_width) > m_lineWidth;
    JSAMPROW row = wide ? m_wideLine.data() : buffer;
    // Set again for every call: a pass spans several runs, and a jump point outlives no frame.
    if (setjmp(m_jerr.setjmp_buffer))
        return kDecodeError;
    jpeg_read_scanlines(&m_cinfo, &row, 1);
    if (wide)
        std::memcpy(buffer, m_wideLine.data(), std::size_t(m_lineWidth) * 3);
    return 0;
}

void JpegRenderer::closeSource(int error)
{
    if (m_created) {
        if (error == 0 && m_cinfo.output_scanline == m_cinfo.output_height) {
            if (setjmp(m_jerr.setjmp_buffer) == 0)
                jpeg_finish_decompress(&m_cinfo);
            if (!m_masterPath.isEmpty()) {
                std::lock_guard<std::mutex> lock(g_endedEarlyLock);
                if (m_endedEarly)
                    g_endedEarly.insert(m_masterPath);
                else
                    g_endedEarly.remove(m_masterPath);
            }
        }
        jpeg_destroy_decompress(&m_cinfo);
        m_created = false;
    }
    m_decompressor.destroy();
    m_dataUser.clear();
    if (!m_givenData)
        m_data = BaseAssetPtr();
}

void JpegRenderer::pauseSource()
{
    // The decompressor holds a count on the compressed bytes; the asset that gave them may go.
    m_dataUser.clear();
    if (!m_givenData)
        m_data = BaseAssetPtr();
}

void JpegRenderer::failSource()
{
    qWarning() << "JpegReaderAsset::run() - JPEG code has signaled an error";
    m_decompressor.destroy();
}

int JpegRenderer::stepTileCount()
{
    AssetPtr<TileStack> tiles = stack();
    if (!tiles)
        return 0;
    const QSize size = tiles->size(m_step);
    const QSize tile = tiles->pipeSettings().tileSize();
    if (size.isEmpty() || tile.isEmpty())
        return 0;
    return ((size.width() + tile.width() - 1) / tile.width()) * ((size.height() + tile.height() - 1) / tile.height());
}

QList<AssetPtr<StackTile>> JpegRenderer::stepTiles()
{
    AssetPtr<TileStack> tiles = stack();
    if (!tiles)
        return {};
    return tiles->tilesIn(QRect(QPoint(0, 0), tiles->size(m_step)), m_step);
}

void JpegRenderer::touched()
{
    if (m_givenData)
        return;
    touch();
    if (m_pinned.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_pinMutex);
    if (m_pinned.load(std::memory_order_relaxed) || links().shouldPurge())
        return;
    m_pinCount = (stepTileCount() + 1) / 2;
    if (TilePinning *pinning = tilePinning())
        pinning->pin(m_pinCount);
    m_pinned.store(true, std::memory_order_release);
}

void JpegRenderer::purge()
{
    if (m_givenData || !m_pinned.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_pinMutex);
    if (!m_pinned.load(std::memory_order_relaxed))
        return;
    for (const AssetPtr<StackTile> &tile : stepTiles())
        tile->doPurge();
    m_copiedTiles.clear();
    if (TilePinning *pinning = tilePinning())
        pinning->unpin(m_pinCount);
    m_pinned.store(false, std::memory_order_release);
}

int JpegRenderer::pinCount()
{
    std::lock_guard<std::mutex> lock(m_pinMutex);
    return m_pinned.load(std::memory_order_relaxed) ? m_pinCount : 0;
}

QSize JpegRenderer::readSize(const AssetPtr<IoDataAsset> &data)
{
    if (!data)
        return QSize();
    M_ASSERT(TMMangler::instance().isGui() == false, "Reading a JPEG's size runs on a worker");
    AutoUser user;
    if (!filterassetwait::awaitAsset(BaseAssetPtr(data.get()), user))
        return QSize();
    const TBufferedPointer<unsigned char> bytes = data->buffer();
    if (bytes.size() == 0)
        return QSize();
    return headerSize(bytes);
}
