#pragma once

#include "DngWhitePoint.h"
#include "IoAsset.h"

class ImageMasterAsset;
class RawDataAsset;

// Writes the raw data of one image master as a DNG file: an uncompressed TIFF with one 16-bit
// colour-filter strip of the sensor's own codes (rawWidth x rawHeight, decoded through the
// identity table) and the tags that describe them, from the camera reader's record
// (tag_dngcamerainfo) and levels: BlackLevel and WhiteLevel on the codes' scale, the 2 x 2
// pattern of the reader's colour-filter phase, the default crop of its clip, the as-shot
// neutral and the colour matrices the record holds. The master's Make, Model and EXIF and GPS
// directories come along, with the source's DateTime. The DNG takes the byte order of the source
// file.
//
// The file is written once, through QSaveFile: a failed write leaves whatever was at the path
// before, and no partial file. The asset runs on the IO resource, never on the GUI thread; while
// the master, its camera reader, EXIF or raw bytes are not ready it waits for them and starts
// again from the beginning when they are. It completes with 0 once the file is written and with
// 1, after a debug line, on every failure (no path, no master, no camera reader or raw data, a
// failed decode, a file that cannot be written).
//
// Through its base it also carries the white-point conversions (get_xy_coord, getTemp).
class DNGWriter : public IoAsset, public DngWhitePoint
{
public:
    // Nothing is written until the scheduler runs the asset.
    DNGWriter(const AssetPtr<ImageMasterAsset> &master, const MString &path);
    ~DNGWriter() override;

    TMReturnStatus run() override;
    // True once the file was written: a finished writer is not run again.
    bool valid() override;
    QString caption() override { return QStringLiteral("DNGWriter"); }

    const MString &path() const { return m_path; }

private:
    TMReturnStatus runPass();
    TMReturnStatus fail();

    MString m_path;
    AssetPtr<ImageMasterAsset> m_master;
    // The raw bytes while the run waits for them: only the master holds them otherwise, and lets
    // them go, so a run woken by their completion would find them gone and ask anew.
    AssetPtr<RawDataAsset> m_rawHold;
    bool m_written = false;
};
