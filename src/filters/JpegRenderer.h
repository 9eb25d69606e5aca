#pragma once

#include "BufferedJpegDecompressor.h"
#include "JpegErrorManager.h"
#include "LineRingRenderer.h"

#include <QSize>

#include <atomic>
#include <mutex>
#include <vector>

class IoDataAsset;

// Fills a "JpegSrc" step by decoding a JPEG stream with libjpeg, at full size or a DCT scale,
// through the line ring. Two settings: on a master file (the stacks of a "GenericJpeg" master at
// mip 0 to kDeepestJpegDctMip, at their levels' scales; the bytes are
// the master's raw data asset, fetched anew every pass and let go at its end) or on given bytes
// (a cached preview or thumbnail in an IO data asset, kept for the renderer's life).
//
// Codes: 1015 when the pass stops for want of priority, 1016 when libjpeg fails (a corrupt or
// truncated header, a colour space it cannot turn into RGB) or the image is not the step's size,
// 1017 when the bytes could not be had. A libjpeg warning is no error: a stream that ends early
// decodes as far as it goes, the rest grey, which a preview may show; a master file whose stream
// ended so is remembered by its path until a later pass over it ends whole (masterEndedEarly), so
// that an output of it, which would put out the grey as the picture, fails naming the file.
//
// Pinning: while a renderer on a master file is in use, half of its step's tiles stay pinned in
// the "StackTile" allocator, so the decoded tiles are not purged under it; the pin is taken at the
// first touched() and given back by purge(). m_pinMutex guards the pin fields.
//
// libjpeg errors jump back with longjmp; every frame that sets the jump point holds no object
// whose lifetime starts after it.
class JpegRenderer : public LineRingRenderer
{
public:
    static constexpr int kAbortError = 1015;
    static constexpr int kDecodeError = 1016;
    static constexpr int kDataError = 1017;

    // On the master's file, over the stack's "JpegSrc" step: at full size, or at the DCT scale of
    // the stack's mip level where the stack decodes at its own level (JpegSrcFilter::decodesAtMip),
    // each side then rounded down to the level's.
    explicit JpegRenderer(const AssetPtr<TileStack> &stack);
    // On given bytes, over the step; decoded at 1 / scale (1, 2, 4 or 8) of the JPEG's size in
    // libjpeg's DCT, which the step's size must then be (each side rounded up).
    JpegRenderer(const AssetPtr<TileStack> &stack, int step, const AssetPtr<IoDataAsset> &data, int scale = 1);
    ~JpegRenderer() override;

    QString caption() override;
    void purge() override;
    // A tile of the step was used: refreshes the renderer in its allocator and pins tiles once.
    void touched();

    // The pixel size in the header of the JPEG the asset holds, waiting for the asset (a wait is
    // thrown to the calling task); invalid for an empty pointer or bytes that are not a JPEG.
    static QSize readSize(const AssetPtr<IoDataAsset> &data);
    // Whether the last whole pass of a master's renderer over that file (its path as the master
    // names it) met the end of its JPEG stream before the picture's last line. Any thread.
    static bool masterEndedEarly(const QString &path);

    bool isPinned() const { return m_pinned.load(std::memory_order_acquire); }
    int pinCount();

protected:
    int abortCode() const override { return kAbortError; }
    int sizeErrorCode() const override { return kDecodeError; }
    const char *sourceName() const override { return "JpegRenderer"; }
    void prepareSource() override;
    int wokenError() override;
    int openSource(SourceFormat &format) override;
    int readLine(int line, unsigned char *buffer) override;
    void closeSource(int error) override;
    void failSource() override;
    void pauseSource() override;

private:
    // The tiles of the step's whole image.
    QList<AssetPtr<StackTile>> stepTiles();
    int stepTileCount();

    // Told by libjpeg's warnings: the stream ended before the picture did.
    friend void rendererJpegEmit(j_common_ptr cinfo, int level);

    const bool m_givenData;
    const int m_scale;
    // The master's file (empty on given bytes) and whether this pass met the stream's end early.
    QString m_masterPath;
    bool m_endedEarly = false;
    // The columns of a line as the step takes it, and libjpeg's wider line cut to them.
    int m_lineWidth = 0;
    std::vector<unsigned char> m_wideLine;
    BaseAssetPtr m_data;
    AutoUser m_dataUser;
    jpeg_decompress_struct m_cinfo;
    bool m_created = false;
    BufferedJpegDecompressor m_decompressor;
    my_error_mgr m_jerr;
    std::mutex m_pinMutex;
    std::atomic<bool> m_pinned{false};
    int m_pinCount = 0;
};
