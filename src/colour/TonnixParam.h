#pragma once

#include <CL/cl.h>
#include <lcms2_plugin.h>

#include <QMutex>

#include <atomic>
#include <cstdint>

class QString;

// A 3 x 3 matrix as three rows of four numbers; only the first three of a row take part in the
// arithmetic and whatever writes a whole matrix sets the fourth to 0 (the rows load as vectors).
// Row i gives output component i and weighs input component k by its number in column k, so
// XYZ = M x RGB for an RGB-to-XYZ matrix.
struct FMatrixType
{
    float m[3][4];
};

// One pixel of three floats (RGB, XYZ, Lab or xyY by context) or of three 16-bit codes.
struct UPixelF
{
    float c[3];
};

struct UPixel16
{
    uint16_t c[3];
};

// One RGB colour space as the program's own colour arithmetic sees it: a gamma or tone tables,
// a white point and the matrices between its linear RGB and XYZ.
//
// Tone tables come in two kinds and two depths. A gamma table maps linear codes to encoded ones
// (the inverse of the profile's tone curves), an inverse gamma table encoded codes to linear
// ones. A 16-bit table has 65536 entries indexed by a 16-bit code, an 8-bit one 256 bytes. Each
// kind holds nGammaLuts tables, one shared by all channels or three (red, green, blue) one after
// another in one block; the channel pointers point into the block and are set only for three.
//
// The structure owns its table blocks and the device copy of the 16-bit gamma tables; copies are
// deep. It is filled by Init and the table builders before it is shared, and only read
// afterwards, except for gammaLutCL, which any thread may call.
struct STonnixParam
{
    STonnixParam();
    STonnixParam(const STonnixParam &other);
    STonnixParam &operator=(const STonnixParam &other);
    ~STonnixParam();

    // From an ICC profile file; false when it cannot be read or is not a profile Little CMS
    // reads, else as Init(void *).
    bool Init(const QString &path);
    // From an open Little CMS profile: D50 white, the matrices from a Little CMS transform to XYZ
    // and the 16-bit gamma tables from the tone curves. False for a null handle, when Little CMS
    // cannot make the transform or the matrix has no inverse. A profile without tone curves
    // gives no tables and still succeeds.
    bool Init(void *profile);
    // The 16-bit inverse gamma tables of the profile's tone curves; true when they exist.
    bool InitInverseGamma(void *profile);
    // The 8-bit gamma and inverse gamma tables; true when both exist.
    bool Init8bitGamma(void *profile);
    // A new block of the profile's tone curves as tables, reversed (gamma tables) or not, 16-bit
    // or 8-bit, with its table count in count; null, count unchanged, without the three curves.
    // The caller owns the block (delete[]).
    void *createGammaLut(void *profile, int &count, bool reverse, bool sixteenBit) const;

    // A new block of the profile's reversed tone curves (its encoding) as tables of 65536 8-bit
    // codes, entry i the nearest 8-bit code of the curve's exact value at i / 65535, as many
    // tables as createGammaLut makes; null, count unchanged, without three reversible curves. For
    // outputs written in 8 bits, which then round once. The caller owns the block (delete[]).
    static uint8_t *createEncoding8From16(void *profile, int &count);

    // The device copy of the 16-bit gamma tables in the program's OpenCL context, made by the
    // first call; null without tables or when OpenCL fails (logged; a later call tries again).
    cl_mem gammaLutCL() const;

    static void toCmsMAT3(cmsMAT3 &out, const FMatrixType &in);
    static void toFMatrix(FMatrixType &out, const cmsMAT3 &in);

    float fGamma = 0.0f;
    bool bProfileLut = false;
    bool bSRGB = false;
    float whiteXYZ[3] = {0.0f, 0.0f, 0.0f};
    FMatrixType matXYZToRGB{};
    FMatrixType matRGBToXYZ{};
    uint16_t *pGammaLut = nullptr;
    uint16_t *pGammaLutR = nullptr;
    uint16_t *pGammaLutG = nullptr;
    uint16_t *pGammaLutB = nullptr;
    uint16_t *pInvGammaLut = nullptr;
    uint16_t *pInvGammaLutR = nullptr;
    uint16_t *pInvGammaLutG = nullptr;
    uint16_t *pInvGammaLutB = nullptr;
    uint8_t *p8bitGammaLut = nullptr;
    uint8_t *p8bitGammaLutG = nullptr;
    uint8_t *p8bitGammaLutB = nullptr;
    uint8_t *p8bitInvGammaLut = nullptr;
    uint8_t *p8bitInvGammaLutG = nullptr;
    uint8_t *p8bitInvGammaLutB = nullptr;
    int nGammaLuts = 0;
    // Read without the lock once set; made under clMutex.
    mutable std::atomic<cl_mem> clGammaLut{nullptr};
    mutable QMutex clMutex;

private:
    void CopyStuff(const STonnixParam &other);
    void freeTables();
    void releaseDeviceCopy();
    void setChannelPointers();
};

// The RGB-to-XYZ matrix of a Little CMS transform from RGB doubles to XYZ doubles: column k is
// the XYZ of the unit primary k.
void createMatrix(void *transform, cmsMAT3 &matrix);
