#pragma once

// A camera reader whose geometry the test sets, and a camera reader asset that is opened from the
// start over a test's reader, for the steps that read the reader through the pipe settings.

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ImageMasterAsset.h"
#include "RawTileKernels.h"

#include <QRect>

namespace filtertest {

class ReaderDouble : public CameraReader
{
public:
    ReaderDouble() : CameraReader(MString("reader-double")) { m_cameraType = 1; }

    void setScale(double sx, double sy)
    {
        m_scaleX = sx;
        m_scaleY = sy;
    }
    void setRawGeometry(int rawWidth, const QRect &clip, int dataFormat, int grx, int gry)
    {
        m_rawWidth = rawWidth;
        m_rawClipRect = clip;
        m_dataFormat = dataFormat;
        m_grx = grx;
        m_gry = gry;
    }
    void setDemosaicThreshold(int threshold) { m_demosaicThreshold = threshold; }
    // Binning reads the test's data instead of a decoded raw data asset.
    bool runBin(const AssetPtr<UnCompressedRawDataAsset> &, StackTile *tile) override
    {
        ++bins;
        rawtile::RawGeometry geometry;
        geometry.rawWidth = m_rawWidth;
        geometry.clip = m_rawClipRect;
        geometry.grx = m_grx;
        geometry.gry = m_gry;
        return tile && rawtile::binTile(geometry, binData, *tile);
    }

    TBufferedPointer<unsigned short> binData;
    int bins = 0;
};

class ReaderAssetDouble : public CameraReaderAsset
{
public:
    // A null reader stands for a file no reader opens.
    explicit ReaderAssetDouble(CameraReader *reader) : CameraReaderAsset(AssetPtr<ImageMasterAsset>())
    {
        adoptReader(reader);
    }
};

} // namespace filtertest
