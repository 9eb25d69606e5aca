#pragma once

#include "CameraReader.h"

#include <QMap>

#include <functional>

#include <vector>

// The reader of Canon CR2 and CRW, Nikon NEF and Olympus ORF raw files, qualified names
// "CanonCR2", "CanonCRW", "NikonNEF" and "OlympusORF". LibRaw, in the program's helper processes
// (LibRawFile), reads their structures, maker notes
// and coded mosaics (lossless JPEG slices, Canon's CRW and Nikon's Huffman codings and curves,
// Olympus's coding) into the sensor's own codes, as `dcraw -D` gives them; the reader takes the
// levels, the colour-filter phase, the visible area, the white balance as shot and the camera's
// colour matrix from it, and hands the codes to the pipeline through the white-balance table
// like every raw reader.
//
// The EXIF data comes from the program's directory reader where the file is a TIFF structure
// (CR2, NEF, ORF), completed from LibRaw for what it lacks (the lens, the ISO of older cameras);
// a CRW, which is a CIFF structure, takes all of it from LibRaw.
//
// A file LibRaw does not read, or whose data is no 2 x 2 mosaic (Canon's sRAW), keeps its
// metadata and preview and refuses to decode with "Unsupported raw file: " and what it is; a
// file LibRaw stops on (a crash in its helper) keeps the metadata the program's own directory
// reader finds and is refused with "<file> could not be read: " and what happened. A file whose
// helper failed for the helper's own sake (its program missing, killed from outside) is not
// refused: its raw data and decode fail with MError 1045 (eProcessResources) naming the helper,
// and a later reader of the file reads it again.
class LibRawReader : public CameraReader
{
public:
    LibRawReader(const MString &fileName, const char *qualName);
    ~LibRawReader() override;

    // The metadata; LibRaw reads the file's structure here (cancelled when nobody wants it any
    // more or the program ends). Null when the file is no raw at all; without LibRaw's reading,
    // the metadata the program's own directory reader finds.
    ExifList *readExif() override;
    // A reader set up from metadata read before (the catalog's copy) reads the file's structure
    // here, as readExif would have.
    int parseMaker(ExifList *exif) override;
    void setupFromExif(ExifList *exif) override;
    void fillDngCameraInfo() override;
    bool isRAW() const override;
    bool hasBufferedPointer() const override;
    int bitDepth() const override;

    // The whole file: LibRaw decodes from the bytes in memory. False, with the refusal, for a
    // file LibRaw refused; MError 1045 (eProcessResources), refusing nothing, when its structure
    // could not be read for the helper's sake.
    bool extractRawData(TBufferedPointer<unsigned char> &data) override;
    // The mosaic through a LibRaw helper; false, refusing the file with LibRaw's reason, when it
    // does not decode, and MError 1045 (eProcessResources), refusing nothing, when the helper
    // failed for its own sake (missing, killed from outside, no process for it) or the program's
    // end cancelled it.
    bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                           TmTask *task) override;
    bool extractJpegPreview(char **data, int *length) override;

    MString getCameraProfileNew(int variant) override;
    void getOWB(float &red, float &green, float &blue) override;
    void getWB(float &red, float &green, float &blue, int mode) override;
    void channelBlackLevels(unsigned int black[4]) const override;

    // Why the file cannot be decoded; empty when it can.
    const QString &unsupportedReason() const { return m_unsupported; }
    QString refusal() const override;

private:
    void logUnsupported() const;
    // Opens the file with LibRaw as readExif does, unless that was tried.
    void openOnce();
    // Whether the work is still wanted: the reader not aborted, and the task the calling thread
    // runs (if any) not let go.
    std::function<bool()> cancelledWork() const;
    // The refusal of a file that ends before its image data does ("a CR2 whose image data ends
    // early").
    QString cutReason() const;
    // The lens a Canon CR2's maker note names; empty when it names none.
    QString canonLensModel() const;

    QString m_unsupported;
    // LibRaw gave no answer (it stopped on the file): the file could not be read at all.
    bool m_unreadable = false;
    bool m_opened = false;
    // readExif ran (a reader set up from the catalog's metadata has not run it).
    bool m_openTried = false;
    // setupFromExif ran: the geometry is the set-up's for good.
    bool m_setUp = false;
    // Why LibRaw could not read the structure for its helper's sake; empty otherwise.
    QString m_helperFailure;
    // The file ends before its directories' image data does.
    bool m_dataCut = false;
    unsigned m_channelBlack[4] = {0, 0, 0, 0};
    // XYZ (D65) to camera, row after row; empty when LibRaw knows no matrix for the camera.
    std::vector<double> m_xyzToCamera;
    float m_daylight[3] = {0.25f, 0.25f, 0.25f};
    QMap<eWbMode, WbValues> m_presets;
};
