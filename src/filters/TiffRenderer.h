#pragma once

#include "LineRingRenderer.h"

#include <QString>

#include <cstdint>
#include <memory>

class ImageMasterAsset;
class QFile;
struct tiff;

// Fills the "TiffSrc" step of a version's full-size tile stack from the master's TIFF file, read
// with libtiff one scanline at a time from the top through the line ring. It reads strip files
// of three samples of 8 or 16 bits, RGB, interleaved or in separate planes (read plane by plane
// and interleaved); anything else, a file libtiff refuses or a failed scanline ends the pass with
// 1019, a file that does not open with 1020 (and the master hears that its file is missing).
// Runs on the IO resource. It lives on the "UncompressedRawData" allocator, so live renderers are
// cached and purged with decoded raw images.
class TiffRenderer : public LineRingRenderer
{
public:
    static constexpr int kAbortError = 1018;
    static constexpr int kFileError = 1019;
    static constexpr int kMissingFileError = 1020;
    // The master has no camera reader or EXIF asset, or they failed.
    static constexpr int kNoMasterError = 1;

    // Over the stack's "TiffSrc" step.
    explicit TiffRenderer(const AssetPtr<TileStack> &stack);
    ~TiffRenderer() override;

    TMResource *resource() const override;
    QString caption() override;
    // A tile of the step was used: the renderer moves to the head of its allocator's list.
    void touched();

protected:
    int abortCode() const override { return kAbortError; }
    int sizeErrorCode() const override { return kFileError; }
    const char *sourceName() const override { return "TiffRenderer"; }
    // Woken from the reader's or the EXIF data's list with an error while opening: they failed,
    // and waiting again would only start them again.
    int wokenError() override;
    int openSource(SourceFormat &format) override;
    int readLine(int line, unsigned char *buffer) override;
    void closeSource(int error) override;
    void failSource() override;
    void pauseSource() override;

    // The master's file, its camera reader set up from its EXIF data first: 0, or the pass's
    // error. May throw a wait while the reader or the EXIF data is being made.
    virtual int locateFile(QString &path);
    // Tells the master whether its file was found.
    virtual void fileExistsHint(bool exists);

private:
    AssetPtr<ImageMasterAsset> m_master;
    AutoUser m_openUser;
    tiff *m_tiff = nullptr;
    int m_width = 0;
    int m_bytesPerSample = 1;
    bool m_separatePlanes = false;
    // A file stored in separate planes: the decoded strip of each plane that holds the line being
    // read. libtiff's scanline reader cannot go back within a compressed strip, which reading
    // the planes of one line after another would ask of it.
    struct PlaneStrip {
        std::unique_ptr<unsigned char[]> bytes;
        uint32_t index = UINT32_MAX;
        std::int64_t length = 0; // decoded bytes
    };
    PlaneStrip m_planeStrips[3];
    uint32_t m_rowsPerStrip = 0;
};
