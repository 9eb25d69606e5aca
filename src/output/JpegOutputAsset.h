#pragma once

#include "OutputAsset.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class LinearBlockMeans;
class QDataStream;

// Encodes the output lines as a baseline JPEG of 8-bit RGB in memory, with the version's
// metadata: an EXIF APP1 (built as its own TIFF block, left out with a log line when it does not
// fit one marker; it replaces the JFIF APP0), an XMP APP1, the output ICC profile in APP2 and
// the IPTC block in APP13, coded as its JpegEncoding says.
//
// When the tile bands' height is a multiple of 8 lines (16 with 4:2:0), bands of whole MCU rows
// (a tile band's lines, or as many whole MCU rows as fit in about 2 MB, whichever is fewer) are
// encoded side by side, each as a JPEG of its own with a restart marker after every MCU row; the
// stream is then the first band's headers (its height made the image's) followed by the bands'
// entropy-coded data, the restart markers numbered on across them. The pixels decode as those of
// one sequential encoding. Smaller images, other band heights and optimised coding are encoded
// line by line. An output told to keep its bands on its own thread encodes such an image line by
// line too, with the same restart marker after every MCU row: the same bytes as side by side.
//
// With a file name the output writer stores the stream; without one the creator takes it from
// data() / size() or writeOutput(QDataStream &) once the asset is valid. A libjpeg error anywhere
// ends the asset with error 1 and nothing written.
// How an output's JPEG is coded: quality 85 and above samples every component 1 x 1 unless the
// chroma is asked to be subsampled (4:2:0 then, as below 85); optimised coding makes Huffman
// tables for the image itself (the same pixels in fewer bytes, the whole image one encoding);
// preset tables code it with tables made beforehand for photographs at quality 90
// (JpegPresetTables.h: nearly as few bytes in one pass, and bands still side by side). Without
// either, the standard tables.
struct JpegEncoding
{
    int quality = 90;
    bool subsampleChroma = false;
    bool optimizeCoding = false;
    bool presetTables = false;

    bool fullChroma() const { return quality >= 85 && !subsampleChroma; }
};

class JpegOutputAsset : public OutputAsset
{
public:
    explicit JpegOutputAsset(const BaseAssetPtr &parent);
    ~JpegOutputAsset() override;

    void setQuality(int quality) { m_quality = quality; }
    int quality() const { return m_quality; }
    // 4:2:0 chroma whatever the quality.
    void setSubsampleChroma(bool subsample) { m_subsampleChroma = subsample; }
    // Huffman tables made for the image; the bands are then not encoded side by side.
    void setOptimizeCoding(bool optimize) { m_optimizeCoding = optimize; }
    // The preset Huffman tables of the sampling (JpegPresetTables.h); optimised coding, when
    // asked too, makes its own instead.
    void setPresetTables(bool preset) { m_presetTables = preset; }
    // Whether bands are encoded on threads beside the output's (the default) or on the output's
    // own thread as it takes the lines, one thread start and join fewer a band, and no band's
    // lines gathered: for outputs made many at once, each on a worker of its own already. The
    // stream is the same bytes either way. Set before the output runs.
    void setBandsAside(bool aside) { m_bandsAside = aside; }
    bool bandsAside() const { return m_bandsAside; }
    JpegEncoding encoding() const { return {m_quality, m_subsampleChroma, m_optimizeCoding, m_presetTables}; }

    // The stream joined into one buffer on the first call (the blocks are then freed); later
    // calls answer the same buffer.
    unsigned char *data() override;
    std::size_t size() override;
    bool writeOutput(PendingOutputFile &file, QString &reason) override;
    virtual bool writeOutput(QDataStream &stream);

    // Keeps, as the lines are encoded, a copy of the image reduced 2^shift times in each
    // direction (each pixel the mean of its 2^shift x 2^shift block in linear light, through the
    // output profile's tone curves, LinearBlockMeans; the lines and columns past the last whole
    // block dropped, as a mip level's size rounds down), coded as the encoding says with the same
    // profile once the output's own stream is complete, on the output's worker.
    // A shift of 0, the default, keeps none, and so does one above 4. Set before the output runs.
    void setReducedCopy(int shift, const JpegEncoding &encoding)
    {
        m_reduceShift = shift;
        m_reducedEncoding = encoding;
    }
    // The encoded reduced copy once the output is valid; empty when there is none or libjpeg
    // failed.
    QByteArray reducedCopy() const { return m_reducedJpeg; }

protected:
    bool setupOutput() override;
    bool outputTileRow(int) override { return false; }
    bool outputScanline(int line) override;
    unsigned char *scanlineBuffer(int line) override;
    bool cleanupOutput() override;
    // Frees the compressor and the stream so far.
    void abandonOutput() override;

private:
    struct Codec;
    struct Bands;
    // Decides whether the image is encoded in bands joined at restart markers (m_restarts) and
    // whether they are encoded side by side (m_bands).
    void prepareBands();
    // Encodes the band just gathered on a thread of its own, once fewer than the most run.
    void startBand();
    // Ends the first band's stream and keeps its headers (the image's height put in) and data.
    bool finishFirstBand();
    // Waits for every band and joins them into the stream (m_data); false when one failed.
    bool joinBands();
    // The EXIF block: a big-endian TIFF directory with the resolution, Software, Make, Model,
    // the EXIF directory and the copyright, as the flags ask.
    QByteArray exifBlock();
    // Adds output line `line`, whose samples are at in, to the reduced copy.
    void reduceLine(int line, const unsigned char *in);
    // The band line `line` goes into: the last band's next line, a new band's first when the
    // last is full (or there is none). Only for a line after the first band, which is done.
    unsigned char *bandLineFor(int line);
    // Gives the line to the output's own compressor; false when it failed.
    bool writeOwnLine(const unsigned char *in);
    // Ends the output's own stream; false when it could not be finished.
    bool finishStream();
    // Encodes the reduced copy into m_reducedJpeg and frees its pixels.
    void encodeReducedCopy();

    std::unique_ptr<Codec> m_codec;
    std::unique_ptr<Bands> m_bands;
    // The line scanlineBuffer last gave out, which the next outputScanline takes; null when it
    // gave none (the line is then in m_scanline).
    const unsigned char *m_lineGiven = nullptr;
    int m_quality = 90;
    bool m_subsampleChroma = false;
    bool m_optimizeCoding = false;
    bool m_presetTables = false;
    bool m_bandsAside = true;
    // A restart marker after every MCU row, whichever thread encodes the bands.
    bool m_restarts = false;
    std::unique_ptr<unsigned char[]> m_data;
    std::size_t m_size = 0;
    int m_reduceShift = 0;
    JpegEncoding m_reducedEncoding;
    QByteArray m_reducedJpeg;
    QSize m_reducedSize;
    std::shared_ptr<const LinearBlockMeans> m_reduceMeans;
    std::vector<std::uint32_t> m_reduceSums;
    std::vector<unsigned char> m_reduced;
    QByteArray m_profile;
};
