#pragma once

#include "TonnixParam.h"

#include <lcms2_plugin.h>

#include <cstdint>

class MImage;
class QImage;

// The program's own converter between RGB, CIE XYZ and CIE Lab, and the entry points of the
// matrix kernels.
//
// An object converts 16-bit Lab images in place into the RGB of its parameter set, encoding
// through an output table that it builds once per gamma (or borrows from a profile's parameter
// set). It belongs to one thread at a time. The static operations keep no state and run on any
// thread.
//
// Encodings: a 16-bit RGB code v stands for v / 65535; 16-bit Lab is ICC version 2's (L = v x
// 100 / 65280, a and b = v / 256 - 128). XYZ and Lab are relative to the parameter set's white.
class CTonnixConversion
{
public:
    CTonnixConversion();
    ~CTonnixConversion();
    CTonnixConversion(const CTonnixConversion &) = delete;
    CTonnixConversion &operator=(const CTonnixConversion &) = delete;

    // The colour space the Lab conversions convert into (a deep copy).
    void SetParams(const STonnixParam &params);
    const STonnixParam &params() const { return m_params; }
    // Makes the output table current for the parameters: the parameter set's own 16-bit gamma
    // table (its first) when it comes from a profile, else the converter's table for the
    // parameters' gamma or the sRGB curve, rebuilt only when those change.
    void InitGammaLut();
    // The output table in use (linear code to encoded code); null before the first conversion.
    const uint16_t *outputLut() const { return m_pOutLut; }

    // Decodes one 16-bit Lab pixel; nothing for a null output.
    static void Lab16ToLabF(const UPixel16 &lab, UPixelF *out);

    // Converts a 16-bit Lab image of three channels (planar or chunky) in place to 16-bit RGB of
    // the parameter set, every strip with its pads. Nothing for a null image. The SSE forms run
    // when m_sbHasSIMD is set, the scalar ones otherwise; they give the same bits.
    void ConvertLabToRGBSingle(MImage *image);
    // The same through the scalar forms, whatever m_sbHasSIMD says (it is not touched, so
    // conversions on other threads keep their choice).
    void ConvertLabToRGBScalar(MImage *image);
    // Converts planar 16-bit RGB in place to 16-bit Lab through the RGB-to-XYZ matrix, relative to
    // the white: width + 2 x pad columns and height + 2 x pad rows from the top-left pad corner
    // (all of them for 0 or less; at most the image's own). Nothing for a null image.
    static void ConvertMatrixRgbToLab(MImage *image, const cmsCIEXYZ &white, const cmsMAT3 &matrix, int width,
                                      int height);
    // out = destination's XYZ-to-RGB x source's RGB-to-XYZ, multiplied in double: linear RGB of the
    // source to linear RGB of the destination.
    static void CreateRgbToRgbMatrix(FMatrixType &out, const STonnixParam *source, const STonnixParam *destination);

    // Whether the vector forms may run; true on every x86-64 processor.
    static bool CheckSIMD(bool sse2);

    // The matrix kernels (TonnixMatrixKernels.h): in place, input codes decoded through the input
    // tables (none, one for all channels, or three), through the matrix, encoded through the
    // output tables. nMaxIn is the input code of 1.0, nMaxOut the output code 1.0 becomes;
    // nWidth and nHeight of 0 or less convert the whole image. The wrappers without an input table
    // pass none; those named Linear...ToRgb convert without an output table when it is null.
    static void matrixLinearRgbToRgb_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaOut,
                                         int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixLinearRgbToRgbGamma3_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaOut,
                                               int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixRgbToRgb_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                   const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixRgbGamma3ToRgb_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                         const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixRgbToRgbGamma3_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                         const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixRgbGamma3ToRgbGamma3_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                               const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth,
                                               int nHeight);
    static void matrixLinearRgbToRgb_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaOut, int nMaxIn,
                                        int nMaxOut, int nWidth, int nHeight);
    static void matrixLinearRgbToRgbGamma3_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaOut,
                                              int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixRgbToRgb_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaIn,
                                  const uint8_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixRgbGamma3ToRgb_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaIn,
                                        const uint8_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixRgbToRgbGamma3_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaIn,
                                        const uint8_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight);
    static void matrixRgbGamma3ToRgbGamma3_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaIn,
                                              const uint8_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth,
                                              int nHeight);

    // f(t) of the Lab formulas at t = i / 65535.
    static float m_xyzLut[65536];
    // Set while the program's statics are made, and not changed by the program afterwards: the
    // vector Lab-to-RGB forms may run, the SIMD level (the planar matrix kernels take their SSE
    // form at 2 or more; tests lower it to reach the scalar twins), and SSE2 is there (without it
    // the vector Lab-to-RGB forms hand over to the scalar ones).
    static bool m_sbHasSIMD;
    static int s_nSIMDVersion;
    static bool m_sbHasSSE2;

private:
    void convertLabToRgb(MImage *image, bool vectors);
    // The band m_nStripRow .. m_nStripRow + m_nStripRows - 1 (at most the padded height) of
    // m_pImage, every padded column, in place. The SSE forms (TonnixConversionSSE.cpp) take
    // eight pixels a step and finish each row pixel by pixel, never past its padded width.
    void DoLabToRGBSinglePlanar();
    void DoLabToRGBSingleChunky();
    void DoLabToRGBPlanarSIMD();
    void DoLabToRGBChunkySIMD();
    static void fillXyzLut();

    // The rows of m_pImage being converted: m_nStripRow to m_nStripRow + m_nStripRows - 1.
    int m_nStripRow = 0;
    int m_nStripRows = 4;
    MImage *m_pImage = nullptr;
    STonnixParam m_params;
    // Either m_ownLut or a table borrowed from m_params.
    const uint16_t *m_pOutLut = nullptr;
    uint16_t *m_ownLut = nullptr;
    float m_fLutGamma = -1.0f;
    bool m_bLutSRGB = false;
};
