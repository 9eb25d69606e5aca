#pragma once

#include "BufferedPointer.h"
#include "PipeFilter.h"

class CameraReader;
class UnCompressedRawDataAsset;

// The first step of a raw file ("UncompressedRawData"): turns the master's decoded raw data into
// the tile's first image, the colour-filter mosaic at mip 0 (one channel, twice the tile pad), a
// binned three-channel image at smaller mip levels, or a three-channel copy when the reader
// delivers three samples per pixel. It fixes the raw image's size at every mip level and records
// in the tile's properties how the data is laid out ("dataFormat", and "grx", "gry" for mosaic
// data, with the phase as seen from the clip rectangle's origin).
//
// In an OpenCL pipeline a mosaic tile at mip 0 goes straight into a host-mapped OpenCL image
// (the same window) when the tile holds a command queue, or gets one without waiting, whose
// device shares host memory; the demosaic step then reads it on the device.
class UncompressedRawDataFilter : public PipeFilter
{
public:
    // openCL: the pipeline was built with OpenCL on.
    explicit UncompressedRawDataFilter(bool openCL = false);

    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    quint16 whitePoint(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The raw clip rectangle's size (the master's file size when the clip is empty), halved per
    // mip level.
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // Waits for the reader and the decoded data. MError -1 "Bin failed" or "Raw Extraction
    // failed" when filling fails.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The three-sample copy into the tile's image.
    void doRgb(const AssetPtr<UnCompressedRawDataAsset> &raw, const PipeSettings &pipe, StackTile &tile) const;

protected:
    // Where the data comes from: the decoded raw data asset of the version's image master, its
    // samples, and the master's size at mip 0. Tests put doubles in their place.
    virtual BaseAssetPtr rawDataAsset(StackTile &tile) const;
    virtual TBufferedPointer<unsigned short> rawSamples(const BaseAssetPtr &raw) const;
    virtual QSize masterSize(const PipeSettings &pipe) const;

private:
    // Whether the tile's mosaic goes into an OpenCL image; may borrow a queue for the tile.
    bool mosaicOnDevice(StackTile &tile) const;
    void copyRgb(const BaseAssetPtr &raw, const CameraReader &reader, const PipeSettings &pipe, StackTile &tile) const;
    // Gives the tile a host image of the format (or its OpenCL window, one 16-bit plane with the
    // pad), keeping one that has it; the pixels then live there alone.
    static void ensureHostImage(StackTile &tile, const QSize &size, int channels, int pad);
    static void ensureMosaicBuffer(StackTile &tile, const QSize &size, int pad);

    bool m_openCL;
};
