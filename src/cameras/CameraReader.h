#pragma once

#include "CWbLut.h"
#include "DngCameraInfo.h"
#include "MString.h"

#include <QByteArray>
#include <QMap>
#include <QRect>
#include <QRecursiveMutex>
#include <QString>

#include <functional>

class BaseTileAsset;
class CameraWhiteModel;
class ExifList;
class PipeData;
class QFile;
class StackTile;
class TmTask;
class UnCompressedRawDataAsset;
struct tiff;
template <class T>
class AssetPtr;
template <typename T>
class TBufferedPointer;

// What the image's metadata says for guessing its lens: the camera's make and model as the file
// names them ("Manufacturer" and "Model" when it does not), the focal length of the shot, the
// lens's shortest and longest focal length, and the shot's aperture as an APEX value; each
// number 0 when the metadata lacks it.
struct LensGuessInfo_tag
{
    MString make = MString("Manufacturer");
    MString model = MString("Model");
    float focal = 0.0f;
    float minFocal = 0.0f;
    float maxFocal = 0.0f;
    float aperture = 0.0f;
};

// One row of a reader's camera table. A table ends with a row of type -1.
struct CameraTableRow
{
    int type;
    int baseIso;
    int rawMax;
    // Blank-separated pairs "ISO,level": the levels by the ISO they start at.
    const char *blackLevels;
    const char *whiteLevels;
    // The camera's reference white balance in quarter scale (green 0.25).
    float referenceWb[3];
    // Demosaic thresholds by ISO, in the same pair form.
    const char *thresholds;
    // The column parity of the green sample on red rows and the row parity of the red rows.
    unsigned char grx;
    unsigned char gry;
    const char *model;
};

// The base of every camera reader: what a reader knows of its file (sizes, levels, colour-filter
// phase, white balance, metadata, embedded thumbnail and preview, ICC profile and XMP packet) and
// the operations all readers share. Each file kind derives its reader from it and registers it
// with the reader factory (CameraReaderFactoryInstance).
//
// A reader is made by its factory with the file's name and then set up from the file's metadata:
// readExif, then setupFromExif. It serves one task at a time under its own mutex (mutex()); its
// abort flag is the only state another thread changes.
//
// White balance: multipliers are the factors that make a grey surface grey, red and blue
// relative to green. The readers' white-balance triples are in quarter scale (green 0.25).
// Multipliers and white points (temperature, tint) meet through the camera's colour matrices
// (whiteModel, CameraWhiteModel); a camera without one is taken to see as linear sRGB does, with
// its reference balance (getOWB) as daylight's at 5500 K.
//
// Failures of files raise MError inside and are answered as false, null or -1 with a debug line.
class CameraReader
{
public:
    // The white-balance modes of getWB: presets 0 to 5 at 3000, 4200, 5200, 6000, 7000 and 5400 K,
    // and the balance as shot.
    enum eWbMode {
        eWbTungsten = 0,
        eWbFluorescent = 1,
        eWbDaylight = 2,
        eWbCloudy = 3,
        eWbShade = 4,
        eWbFlash = 5,
        eWbAsShot = 8,
    };
    // The values of one white-balance mode: the multipliers (green 1) and the white point.
    struct WbValues
    {
        float red = 1.0f;
        float green = 1.0f;
        float blue = 1.0f;
        int temperature = 5500;
        int tint = 0;
    };
    static int presetTemperature(eWbMode mode);

    explicit CameraReader(const MString &fileName);
    virtual ~CameraReader();
    CameraReader(const CameraReader &) = delete;
    CameraReader &operator=(const CameraReader &) = delete;

    // --- What the readers override, in the order of their slots

    // The reader's camera table; null when it has none.
    virtual const CameraTableRow *cameras() const;
    // The camera's noise-profile model name, the base of its noise profile file names; empty
    // when the camera has none.
    virtual MString quietrixName() const;
    // A new[] block with the embedded thumbnail JPEG and its length: the file's bytes at the
    // thumbnail offset and length when the reader knows them, nothing when the known length is
    // negative, otherwise the preview scaled down (createThumbJpegFromJpegMem).
    virtual bool extractJpegThumb(char **data, int *length);
    // A new[] block with the embedded preview JPEG; false when the reader knows none or the file
    // cannot be read.
    virtual bool extractJpegPreview(char **data, int *length);
    // Whether the embedded preview is the file itself (a rendered file that stores no picture of
    // its own beside its main one), which would only decode the same stream again; false in the
    // base.
    virtual bool previewIsTheFile();
    // Where the embedded preview lies in the bytes extractRawData gives, when it lies wholly in
    // them, so that a holder of those bytes need not read the file again; false in the base.
    virtual bool previewInRawData(qint64 &offset, qint64 &length);
    // The file's raw data: none in the base.
    virtual bool extractRawData(char **data, int *length);
    virtual bool extractRawData(TBufferedPointer<unsigned char> &data);
    // The name of the ICC profile embedded in the file (rendered files); empty in the base.
    virtual MString getCameraProfile();
    // The name of the camera's ICC profile for a variant (0 the input-profile choice, 1 the
    // fixed-profile chain); empty in the base.
    virtual MString getCameraProfileNew(int variant);
    // The camera profile to develop with: the profile the reader names for the variant when it
    // is the reader's own or its file is there (the program's camera profiles, the system
    // home's "Profiles" folder), else the profile of the camera's colour matrix (profileName()).
    MString cameraProfileFor(int variant);
    // The camera's reference multipliers (daylight, 5500 K, tint 0); 1, 1, 1 in the base.
    virtual void getOWB(float &red, float &green, float &blue);
    // The multipliers of a white-balance mode; 1, 1, 1 in the base.
    virtual void getWB(float &red, float &green, float &blue, int mode);
    // Decoding the raw data: none in the base.
    virtual bool decompressRawData(char **data, int *width, int *height, char *source, int length, bool swap);
    virtual bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                   int *bits, TmTask *task);
    // Whether decompressFromFile decodes the raw data straight from the file, with no
    // extractRawData before it; false in the base, whose decompressFromFile decodes nothing.
    virtual bool decodesFromItsFile() const;
    virtual bool decompressFromFile(TBufferedPointer<unsigned short> &samples, int *bits, TmTask *task);
    // The file's metadata in a new list the caller owns, or null.
    virtual ExifList *readExif();
    // True for camera raw files; false for rendered files.
    virtual bool isRAW() const;
    // Whether the decoded data is held in buffered pointers (the program's only form).
    virtual bool hasBufferedPointer() const;
    virtual int toneCurve() const;
    virtual double exposureBias() const;
    // Matches the EXIF model (simplified, lower case) with the models of the camera table. On a
    // match: the camera type; grx, gry, the base ISO and the raw maximum where still unset; the
    // ISO; the black, white and threshold maps. Answers the camera type, -1 when no row matches.
    virtual int parseMaker(ExifList *exif);

    // Unpack 12-bit samples, two in three bytes, row by row (rawWidth samples per row, rawHeight
    // rows) through the white-balance table into a new raster of rawWidth x rawHeight samples
    // (span rawWidth). mostSignificantFirst: the first sample takes the first byte and the high
    // half of the second; otherwise the first byte is the low byte. False, before any raster is
    // allocated, when the data holds fewer rows than the raster needs. A task whose priority turns negative, or the abort flag,
    // throws MError 1013 "decompressRawData cancelled" after the raster is released; both are
    // looked at before the rows pollCancelled names.
    virtual bool decodePacked12(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                TmTask *task, bool mostSignificantFirst);
    // The same for 16-bit samples, big-endian when bigEndian is set; rowTable (rawHeight entries,
    // may be null) names the data row of each raster row. valueMask keeps the bits of each word
    // that hold the sample (0x0FFF for words whose high four bits are not part of it).
    virtual bool decodeUncompressed16(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                      TmTask *task, bool bigEndian, const int *rowTable,
                                      unsigned valueMask = 0xFFFF);

    // The levels of the sensor's own codes: black per channel (red, green on red rows, green on
    // blue rows, blue) and white.
    struct SensorLevels
    {
        unsigned int black[4] = {0, 0, 0, 0};
        int white = 0;
    };
    // The raw bytes decoded into the sensor's own codes (rawWidth x rawHeight, one span per row):
    // decompressRawData through the identity table (CWbLut::setSensorCodes) for this one
    // decode, so nothing is black-corrected, scaled or balanced. levels gets the black and white
    // levels on the codes' scale, which is the table's: 12-bit levels of codes stored in more
    // bits are scaled up as the table scales them. False, or MError 1013 on cancellation, as
    // decompressRawData answers. The caller holds the reader the way it holds it to decode.
    bool decodeSensorCodes(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                           TmTask *task, SensorLevels &levels);
    // The channel of raster position (x, y) under a colour-filter phase (grx, gry; unset counts as
    // 0): 0 red, 1 green on red rows, 2 green on blue rows, 3 blue. Red rows hold red and, in the
    // grx column, green; the other rows green and, in that column, blue.
    static int cfaChannel(int x, int y, int grx, int gry)
    {
        const bool redRow = (y & 1) == (gry > 0 ? 1 : 0);
        const bool grxColumn = (x & 1) == (grx > 0 ? 1 : 0);
        return redRow ? (grxColumn ? 1 : 0) : (grxColumn ? 3 : 2);
    }
    // The DNG colour code of a channel: 0 red, 1 green, 2 blue.
    static uint8_t cfaColourCode(int channel) { return uint8_t(channel == 0 ? 0 : channel == 3 ? 2 : 1); }
    // The black level of each channel (red, green on red rows, green on blue rows, blue) on the
    // reader's level scale; the one black level in each in the base.
    virtual void channelBlackLevels(unsigned int black[4]) const;

    // --- Set-up from the metadata

    // Matches the camera (parseMaker) and takes from the list the make and model, the ISO, the
    // orientation and the colour-filter phase; chooses the levels and the demosaic threshold at
    // the ISO; turns the as-shot balance into the as-shot temperature and tint; forms the default
    // noise-profile name.
    virtual void setupFromExif(ExifList *exif);
    // For a raw file that carries no profile of its own: the profile of its camera's colour
    // matrix (XYZ to camera under D65, LibRaw's table, found by the file's make and model without
    // LibRaw reading the file, and only for a camera LibRaw lists), also the camera record's
    // ColorMatrix1. A camera of unknown colour gets a linear sRGB profile and a warning naming it.
    // One look-up per camera and process.
    void attachCameraMatrix();
    // The camera record of DNG output from what the reader knows: make and model, the white
    // level, the as-shot neutral (the inverse of the as-shot multipliers), the orientation and
    // the 2 x 2 colour-filter pattern of grx and gry; no colour matrix. setupFromExif calls it
    // for raw readers; a reader whose file carries its own record keeps that one.
    virtual void fillDngCameraInfo();
    // The make and model texts from the list and the camera name: make and model, each
    // simplified and with every run of non-word characters made "_", joined by "_". Empty, with
    // a debug line, when the list lacks either.
    void buildMakeAndModelString(ExifList *exif);
    // noise name (lower case) + "_iso" + ISO + "_wbi" (as shot nearer 3000 K than 5500 K) or
    // "_wbs" + ".mzp"; empty without a noise name.
    void buildDefaultQuietrixName();
    // The camera's preset noise profile: the default noise-profile file in the user's folder,
    // else among the built-in profiles; looked up once under the reader's mutex and kept. True
    // and its path when there is one.
    bool getPresetNoiseProfile(QString &path);

    // --- File access

    // The file opened read-only as a file from outside is opened (outsidefile::open: without
    // blocking, a regular file only), a new QFile the caller owns; null, with a debug line naming
    // the reason, when it cannot be opened.
    QFile *openFile() const;
    // The same for reading the image data, which tells whose failure it is: null when the file is
    // not there, may not be read or is no regular file; an open that fails for want of the
    // process (its limit of open files, no memory) throws MError 1045, eProcessResources.
    QFile *openFileForData() const;
    // The file as a libtiff reader (mode "rm") over a new QFile the handle owns; null on failure.
    // Notes whether the file's byte order differs from the host's, and records tag 280 of the
    // first directory and the position of the maker note. A file with the version number 85
    // (Panasonic) is shown to libtiff as 42, which libtiff requires. A first directory that
    // libtiff refuses as an image's (Panasonic's has no ImageLength) gives a handle opened on
    // the header only, whose directories the caller reads as custom directories.
    tiff *openTiff();
    // The byte range of the file into a new buffer of that span; MError when the file cannot be
    // opened (1045 as openFileForData), the range lies outside it, or fewer bytes arrive than
    // it holds (1045: a read that failed, unless the reader was aborted).
    void extractData(TBufferedPointer<unsigned char> &data, qint64 offset, qint64 length, std::ptrdiff_t span);
    // extractData answered as a raw read answers: false, with the error printed and the buffer
    // emptied, when the range cannot be read or the reader was aborted; MError 1045 and
    // std::bad_alloc, the process's failures, go through to the caller.
    bool readRawBytes(TBufferedPointer<unsigned char> &data, qint64 offset, qint64 length, std::ptrdiff_t span);
    // A thumbnail JPEG made from a JPEG in memory: decoded at the largest DCT scale (up to 1/8)
    // that keeps its longer side at kThumbnailMinimumSide or more, encoded at quality 85. A new[]
    // block the caller owns; the input stays the caller's.
    static constexpr int kThumbnailMinimumSide = 256;
    static bool createThumbJpegFromJpegMem(unsigned char **thumb, unsigned int &thumbLength, unsigned char *jpeg,
                                           unsigned int jpegLength);

    // --- White balance

    // The model of the camera's white balance: its record's colour matrices (a DNG's one or two,
    // with its calibrations and analog balance; the camera matrix of the other raws), else
    // linear sRGB scaled to the reference balance.
    CameraWhiteModel whiteModel();
    // The temperature and tint of the white point whose multipliers these are (any scale); false
    // when a multiplier is not above 0 or the white point cannot be found.
    virtual bool calcTemp(float red, float green, float blue, int *temperature, int *tint);
    // Two as-shot gains; 0, 0 in the base.
    virtual void getAsShotWBGains(float &red, float &blue);
    // The presets 0 to 5 from the reference balance (getOWB).
    QMap<eWbMode, WbValues> createWbMap();
    // The multipliers (green 1) of a white point, from the reference balance.
    bool multipliersFor(double temperature, double tint, float &red, float &green, float &blue);

    // --- Profiles

    // The name and bytes of the ICC profile the file carries (either may be empty).
    virtual MString profileName() const;
    virtual QByteArray profileData() const;
    // The profile to use when the file names none.
    virtual MString defaultProfile() const;
    virtual bool hasTone() const;
    // The tone-curve profile's name, index 0 to 6; empty in the base.
    virtual MString gettoneProfile(int index) const;

    // --- Pipeline stages

    // Bins the mosaic raw data into the tile's three-channel 16-bit image at a mip level above 0,
    // through the hook the pipeline installs; false without one or on failure.
    virtual bool runBin(const AssetPtr<UnCompressedRawDataAsset> &raw, StackTile *tile);
    // The old tile-asset entry of the demosaicers: mode 1 the directional one, otherwise the
    // reader's own; through the hook the demosaicers install. Always false.
    virtual bool runDemosaic(BaseTileAsset *tile, int mode);
    // The scalar exposure stage ("exposureval", "highlightrecval" on raw files, "cont" of the
    // record's layer).
    virtual bool runExposure(PipeData &pipe);
    // The scalar pre-colour stage: every sample of the three planes times 4.
    virtual bool runPreColor(PipeData &pipe);
    // The SSE2 forms (CameraReaderSSE.cpp). The exposure form multiplies every sample of a
    // planar tile image (or, without alpha, of a chunky one) by 2^exposure without a table,
    // limited to the clip level of the raw range; it hands the call to runExposure without
    // m_sbHasSIMD, for highlight recovery on a raw file, for contrast, and for an alpha image
    // with a chunky tile or one that does not cover the tile's rows. The pre-colour form scales
    // the tile's padded area of every plane by 4 (65535 from 16384 up) and hands chunky images
    // to runPreColor. Both always answer true unless the scalar stage answers.
    virtual bool runExposureSIMD(PipeData &pipe);
    virtual bool runPreColorSIMD(PipeData &pipe);

    using BinHook = std::function<bool(CameraReader &, const AssetPtr<UnCompressedRawDataAsset> &, StackTile *)>;
    using DemosaicHook = std::function<void(CameraReader &, BaseTileAsset *, int)>;
    // Installed by the pipeline's raw source steps and by the demosaicers; empty ones remove them.
    static void setBinHook(BinHook hook);
    static void setDemosaicHook(DemosaicHook hook);

    // The SIMD level of the reader code (2 or more selects the SSE kernels) and whether the
    // processor has SIMD at all; set while the program's statics are made.
    static int m_snSIMDVersion;
    static bool m_sbHasSIMD;

    // --- What the reader knows

    virtual int bitDepth() const;
    // The file type text ("JPEG", "TIFF", the extension upper-cased in the base).
    virtual MString fileType() const;
    // Why the file's picture is not developed, as the reader found it ("lossy DNG is not
    // developed", "a CR2 whose image data ends early"); empty while nothing was refused. Read
    // under the reader lock: a decode may find it.
    virtual QString refusal() const;

    const MString &fileName() const { return m_fileName; }
    void setFileName(const MString &fileName) { m_fileName = fileName; }
    const MString &qualName() const { return m_qualName; }
    int cameraType() const { return m_cameraType; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int rawWidth() const { return m_rawWidth; }
    int rawHeight() const { return m_rawHeight; }
    const QRect &cropRect() const { return m_cropRect; }
    const QRect &rawClipRect() const { return m_rawClipRect; }
    int dataFormat() const { return m_dataFormat; }
    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }
    int grx() const { return m_grx; }
    int gry() const { return m_gry; }
    // The balance as shot is the program's estimate over the picture, since the camera recorded
    // none for the shot: it is named so, never "As Shot".
    bool asShotEstimated() const { return m_asShotEstimated; }
    float oWbRed() const { return m_oWbRed; }
    float oWbGreen() const { return m_oWbGreen; }
    float oWbBlue() const { return m_oWbBlue; }
    const float *channelGains() const { return m_channelGain; }
    int iso() const { return m_iso; }
    int baseIso() const { return m_baseIso; }
    int rawMax() const { return m_rawMax; }
    int blackLevel() const { return m_blackLevel; }
    int whiteLevel() const { return m_whiteLevel; }
    int demosaicThreshold() const { return m_demosaicThreshold; }
    // The highlight values the exposure table's highlight recovery is built from, on the raw
    // scale (white 16383): the level below which samples stay as they are, the highest level the
    // raw stage can give, how far the recovery pulls white down at full strength, and whether the
    // raw stage recovers highlights itself (its samples then end at white + highDelta()).
    int hiPin() const { return m_hiPin; }
    int highTop() const { return m_highTop; }
    int highDelta() const { return m_highDelta; }
    bool autohr() const { return m_autohr; }
    int temp() const { return m_temp; }
    int tint() const { return m_tint; }
    int orientation() const { return m_orientation; }
    void setOrientation(int orientation) { m_orientation = orientation; }
    const MString &make() const { return m_make; }
    const MString &model() const { return m_model; }
    const MString &cameraName() const { return m_cameraName; }
    const MString &defaultQuietrixName() const { return m_defaultQuietrixName; }
    const QByteArray &xmpPacket() const { return m_xmpPacket; }
    bool byteOrderSwapped() const { return m_byteOrderSwapped; }
    bool makerDataParsed() const { return m_makerDataParsed; }
    // Tag 280 of the first directory and the maker note's position, as openTiff found them
    // (0 when absent).
    quint32 tiffTag280() const { return m_tiffTag280; }
    quint32 makerNoteOffset() const { return m_makerNoteOffset; }
    const tag_dngcamerainfo &dngCameraInfo() const { return m_dngInfo; }
    const CWbLut &wbLut() const { return m_wbLut; }
    const QMap<int, int> &blackMap() const { return m_blackMap; }
    const QMap<int, int> &whiteMap() const { return m_whiteMap; }
    const QMap<int, int> &thresholdMap() const { return m_thresholdMap; }

    // The lens guess record, filled by setupFromExif.
    const LensGuessInfo_tag &lensGuess() const { return m_lensGuess; }
    void setLensGuess(const LensGuessInfo_tag &guess) { m_lensGuess = guess; }

    // Told while decompressRawData runs, on the decoding threads, that raster rows
    // [firstRow, endRow) are final and every row above them too: each row once, in ranges that
    // follow one another but may be told at the same time on two threads. The caller of the
    // decode sets it (and clears it after) under the reader lock; a reader that does not tell
    // leaves its callers to wait for the whole raster, as without one.
    using DecodedRowsListener = std::function<void(const TBufferedPointer<unsigned short> &samples, int firstRow, int endRow)>;
    void setDecodedRowsListener(DecodedRowsListener listener) { m_decodedRows = std::move(listener); }
    const DecodedRowsListener &decodedRowsListener() const { return m_decodedRows; }

    QRecursiveMutex *mutex() { return &m_mutex; }
    void abort() { m_abort = true; }
    bool aborted() const { return m_abort; }

    // The entry of a level map for an ISO: the first at or above it, else the last; fallback for
    // an empty map.
    static int levelAt(const QMap<int, int> &map, int iso, int fallback);
    // "ISO,level" pairs separated by blanks; pairs that do not read are skipped.
    static QMap<int, int> parseLevelPairs(const char *text);
    // The lens guess record of an EXIF list.
    static LensGuessInfo_tag lensGuessFromExif(const ExifList &exif);

protected:
    // For the readers of rendered files: the image size (also the raw size and the clip), the
    // embedded ICC profile (with its description as the profile name), and the EXIF thumbnail
    // whose offset in the list counts from exifBase, kept only when it lies inside the file and
    // starts as a JPEG stream does.
    void setRenderedImageSize(int width, int height);
    void setEmbeddedProfile(const QByteArray &profile);
    void takeExifThumbnail(ExifList &exif, qint64 exifBase);
    // The description of an ICC profile; empty when the bytes are no profile.
    static MString iccProfileDescription(const QByteArray &profile);

    // Records the source file's byte order (the DNG export writes in it).
    void noteByteOrder(bool littleEndian);
    // The white-balance table's channel offset of the raster position.
    int lutChannelOffset(int x, int y) const;
    // Throws MError 1013 after releasing the raster when the task's priority is negative or
    // the reader was aborted.
    void checkCancelled(TmTask *task, TBufferedPointer<unsigned short> &samples) const;
    // checkCancelled at the rows the reader polls: rows n - 1, 2n - 1, ... for m_cancelPollRows n.
    void pollCancelled(TmTask *task, TBufferedPointer<unsigned short> &samples, int row) const;
    // The file's bytes at offset and length into a new[] block; false when they cannot be read.
    bool readFileRange(qint64 offset, qint64 length, char **data, int *bytes) const;
    // The metadata of a file that is a TIFF structure from its first byte, read through the
    // program's directory reader into a new list; what was read before a fault stays. Null when
    // the file cannot be opened.
    ExifList *readTiffStructureExif() const;

    MString m_fileName;
    MString m_qualName;
    int m_cameraType = -1;
    int m_width = 0;
    int m_height = 0;
    int m_rawWidth = 0;
    int m_rawHeight = 0;
    QRect m_cropRect;
    QRect m_rawClipRect;
    // Red, green on red rows, green on blue rows, blue.
    float m_channelGain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The as-shot balance in quarter scale.
    bool m_asShotEstimated = false;
    float m_oWbRed = 0.25f;
    float m_oWbGreen = 0.25f;
    float m_oWbBlue = 0.25f;
    int m_iso = 100;
    int m_baseIso = 0;
    int m_rawMax = 0;
    int m_blackLevel = 0;
    int m_whiteLevel = 65535;
    int m_bitDepth = 16;
    int m_grx = -1;
    int m_gry = -1;
    qint64 m_thumbOffset = 0;
    qint64 m_thumbLength = 0;
    qint64 m_previewOffset = 0;
    qint64 m_previewLength = 0;
    bool m_makerDataParsed = false;
    std::atomic<bool> m_abort{false};
    DecodedRowsListener m_decodedRows;
    bool m_byteOrderSwapped = false;
    MString m_make;
    MString m_model;
    MString m_cameraName;
    tag_dngcamerainfo m_dngInfo;
    int m_dataFormat = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    int m_orientation = 1;
    QByteArray m_xmpPacket;
    MString m_profileName;
    QByteArray m_profileData;
    int m_demosaicThreshold = 85;
    int m_hiPin = 12288;
    int m_highTop = 65535;
    int m_highDelta = 1024;
    bool m_autohr = false;
    int m_temp = 5500;
    int m_tint = 0;
    MString m_defaultQuietrixName;
    QMap<int, int> m_blackMap;
    QMap<int, int> m_whiteMap;
    QMap<int, int> m_thresholdMap;
    quint32 m_tiffTag280 = 0;
    quint32 m_makerNoteOffset = 0;
    CWbLut m_wbLut;
    // The shared decoders poll the task every this many rows (1: before every row).
    int m_cancelPollRows = 1;
    LensGuessInfo_tag m_lensGuess;

private:
    QRecursiveMutex m_mutex;
    bool m_presetNoiseSearched = false;
    QString m_presetNoiseProfile;
};
