/*
 * Claravix, the automatic image-correction library: a plain C unit (free functions, plain
 * records, malloc and free, no global state) that measures an 8-bit or 16-bit image once and then
 * corrects any number of tiles of it, or of a rendition at another scale, with those statistics.
 *
 * Calling order: AllocImageBlob (or a blob the caller builds in the same layout) ->
 * CalcImageBlobParam -> any number of ApplyImageBlobParam calls with that block -> FreeImageParam;
 * every blob is released with FreeImageBlob (or by its maker). A complete block may be read by
 * concurrent correction passes; CalcImageBlobParam writes its blob while it runs, so nothing else
 * may read that blob meanwhile.
 *
 * Functions that allocate answer null on failure; ApplyImageBlobParam answers 0 or -1, and the
 * building blocks 1 for success and 0 for a failure or a requested stop. The library logs nothing:
 * its callers report. The 16-bit forms use 65280 (255 x 256) as full scale, not 65535.
 *
 * The header compiles as C and as C++ and includes nothing of either side's other code.
 */
#ifndef CLARAVIX_H
#define CLARAVIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Records
 */

/*
 * Three sample planes of equal geometry that the caller hands over and the correction pass writes.
 * depth 0 = 8-bit samples, 1 = 16-bit samples (other values are no image the library processes).
 * Sample x of row y of a plane lies y * rowBytes + x * pixelBytes bytes after its start; 16-bit
 * planes use both strides rounded down to whole samples.
 */
typedef struct ClaravixImageTransfer {
    int32_t depth;
    int32_t width;
    int32_t height;
    uint32_t rowBytes;
    uint32_t pixelBytes;
    void *planes[3];
} ClaravixImageTransfer;

/*
 * The library's working copy of an image: interleaved three-sample pixels, rows top to bottom,
 * rowBytes apart. Sample 0 of a pixel holds the transfer's plane 2, sample 1 plane 1 and sample 2
 * plane 0. 8-bit rows are padded to a multiple of four bytes (the padding is never written or
 * read); 16-bit rows are width * 6 bytes, samples in host byte order.
 */
typedef struct CLARAVIXIMAGEBLOB {
    void *pixels; /* null when the blob holds no image */
    uint32_t depth;
    int32_t height;
    int32_t width;
    uint32_t rowBytes;
} CLARAVIXIMAGEBLOB;

/*
 * The statistics block, made by CalcImageBlobParam and released by FreeImageParam only. Callers
 * pass it on and may compare blocks, never change it. Row r of the tables is 0 for the image as it
 * is and v + 1 for the image after tint variant v (0..3); levels in iTCC and iTopClip are levels
 * of samples from which iBlackOffset has been removed.
 */
typedef struct CVXIMAGEPARAM {
    int32_t bNeedTintCorrectionArray[4]; /* per variant: 0 when its three gains are exactly 1.0 */
    float tint_corr_1a[4][3];            /* per variant: gains of the first, second, third plane */
    int32_t iBlackOffset;                /* smallest sample of the statistics image */
    int32_t iTCC[5][50];                 /* dark levels: the 0.1 % .. 5.0 % points of all samples */
    int32_t iTopClip[5];                 /* top level: more than 0.1 % of pixels reach it */
    int32_t iRecommendedStrength[3][5];  /* tone-curve strength (percent) for 55 / 60 / 65 % targets */
    int32_t bContrastMapReady;           /* 1 once the contrast map is built */
    int32_t iContrastMapLow;             /* lower percentile point of the map */
    int32_t iContrastMapHigh;            /* upper percentile point of the map */
    float *pContrastMap;                 /* iWidth x iHeight values, owned by the block */
    int32_t iWidth;                      /* size of the statistics image and of the map */
    int32_t iHeight;
} CVXIMAGEPARAM;

/*
 * Progress and cancellation: the library calls it (when not null) with a step, the number of steps
 * and the caller's data; a nonzero answer asks it to stop, and the running operation then fails.
 */
typedef int (*CvxProgressProc)(int step, int total, void *callerData);

/*
 * Selectors, as ints so that callers may pass any value (the library says what others mean).
 * CONTRASTMODE: 0 selects the tone curves of mode 2, any other value those of mode 18.
 * BIASCURVE: the bias step; 0, and any value outside 1..3, leaves the plain transfer of the
 * luminance. SKINTONEVERSION and DCFMODE are accepted and passed on; they change nothing.
 */
typedef int CONTRASTMODE;
typedef int BIASCURVE;
typedef int SKINTONEVERSION;
typedef int DCFMODE;
enum {
    CVX_BIAS_NONE = 0,
    CVX_BIAS_FULL = 1,    /* desaturation and the straight tone curve */
    CVX_BIAS_HALF = 2,    /* the same, both blends halved */
    CVX_BIAS_SHOULDER = 3 /* desaturation and the tone curve with a toe and a shoulder */
};

/* ---------------------------------------------------------------------------------------------
 * The interface callers use
 */

/* A new blob copied from the transfer, or null when memory is short or the transfer is null. A
 * depth other than 0 and 1, or a width or height below 1, gives a blob without pixels. */
CLARAVIXIMAGEBLOB *AllocImageBlob(const ClaravixImageTransfer *transfer);
/* Releases the pixels (if any) and the record; null is ignored. */
void FreeImageBlob(CLARAVIXIMAGEBLOB *blob);

/*
 * Measures the blob and answers a complete statistics block with its contrast map, or null on a
 * failure, a stop through the callback, or a blob without pixels. The blob's samples are lowered
 * and restored during the call: they are bit for bit the same when it returns, whatever happened.
 * A blob of a depth other than 0 and 1 gives a block without statistics, which every correction
 * pass refuses.
 */
CVXIMAGEPARAM *CalcImageBlobParam(CLARAVIXIMAGEBLOB *blob, CvxProgressProc progress, void *callerData);
/* Releases the contrast map (if any) and the block; null is ignored. */
void FreeImageParam(CVXIMAGEPARAM *param);

/*
 * Corrects the blob into the transfer's planes with the statistics block: level normalisation,
 * tone curves blended by the local contrast map, sharpening, the bias step or the plain transfer
 * of the luminance, the skin-tone step. The area corrected is the blob's width x height. Reports
 * steps 1..6 of 6 through the callback, and stops (failing) when it answers nonzero, even after
 * step 6. Answers 0 on success, -1 on a failure, a stop, a transfer depth other than 0 and 1, a
 * blob of another depth or without pixels, or a block without statistics.
 *
 * iOffsetX, iOffsetY: position of the blob's first pixel in the image being corrected;
 * fMapScale: image coordinates divided by it give contrast-map coordinates; fResolution: factor
 * of the sharpening amount. iTintVariant (0..3), iBlackLevelEntry (0..49) and iStrengthTarget
 * (0..2) are clamped to their ranges. With bAutoStrength the strength comes from the statistics,
 * capped at iStrengthCeiling, and is written to *piStrength; otherwise it is read from there (null
 * reads as 0). iBlackEnhance is the tone curves' knee in 8-bit levels.
 */
int ApplyImageBlobParam(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                        int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                        int bTint, int iTintVariant, float fTintStrength,
                        int bBlackLevel, int iBlackLevelEntry,
                        int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                        int bContrast, float fContrastDegree, CONTRASTMODE eContrastMode, int iBlackEnhance,
                        BIASCURVE eBiasCurve, float fBiasScale,
                        int bSharpen, float fSharpenScale,
                        int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                        int bDcf, DCFMODE eDcfMode, int bDiffusion,
                        CvxProgressProc pfnProgress, void *pCallerData);

/*
 * The same for the rectangle of a larger blob whose top-left pixel is (iLeft, iTop), of the
 * transfer's width x height (iRectWidth and iRectHeight are passed on and not used). The contrast
 * map is sampled at (iOffsetX + iLeft, iOffsetY + iTop) and the sharpening amount is fSharpenScale
 * alone. Answers 1 on success and 0 on a failure, a stop, another depth or a rectangle that does
 * not lie inside the blob.
 */
int ApplyImageBlobParamLocal(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                             int iOffsetX, int iOffsetY, float fMapScale,
                             int iLeft, int iTop, int iRectWidth, int iRectHeight,
                             int bTint, int iTintVariant, float fTintStrength,
                             int bBlackLevel, int iBlackLevelEntry,
                             int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                             int bContrast, float fContrastDegree, CONTRASTMODE eContrastMode, int iBlackEnhance,
                             BIASCURVE eBiasCurve, float fBiasScale,
                             int bSharpen, float fSharpenScale,
                             int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                             int bDcf, DCFMODE eDcfMode, int bDiffusion,
                             CvxProgressProc pfnProgress, void *pCallerData);

/* The contrast map (mw x mh values) at image pixel (x, y) of an image placed at (ox, oy), read
 * bilinearly at ((x + ox) / scale, (y + oy) / scale); positions beyond an edge read the edge. */
float GetContrastRatio(const float *map, float scale, int mw, int mh, int ox, int oy, int x, int y);

/* ---------------------------------------------------------------------------------------------
 * Building blocks: the depth-specific passes and the numeric routines they are made of. The
 * 16-bit forms take strides in samples, the 8-bit forms in bytes.
 */

/* The statistics of the blob into the block (all but the contrast-map fields). */
int CalcImageBlobParamOrig8(CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param);
int CalcImageBlobParamOrig16(CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param);
/* Dark levels, top levels and strengths of an offset-corrected blob; the callback (if any) is
 * called with step 0 and total 0 after every row of pixels of every histogram pass. */
int DeepCalcImageParam8(const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, int toneMode,
                        CvxProgressProc progress, void *callerData);
int DeepCalcImageParam16(const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, int toneMode,
                         CvxProgressProc progress, void *callerData);
/* One more than the mean level of the counts (0 when there are none). */
float CalcWeightedAvg(const uint32_t *counts, int n);

/*
 * Tone-curve builders: each fills two gain curves of n entries (1.0 = unchanged). Knees outside
 * 1 .. n - 2 * (n / 256) are taken as the nearest end of that range; strengths above 200 read the
 * remapped curve at its last entry.
 */
int s_vfsp_dual_cor5_univ_1a(float *first, float *second, int knee, int linearToe, int strength,
                             float amplitude, int n);
/* Answers 0 when its working storage cannot be allocated or the divisor is below 1. */
int s_vfsp_dual_cor11_univ_1a(float *first, float *second, int knee, int linearToe, int strength,
                              float mix, int divisor, float slope, int n);
int s_vfsp_dual_cor20_univ_1a(float *first, float *second, int knee, int strength, float blend, int n);

/* Tint analysis of three channels (pointers to the first pixel's samples): gains for the first,
 * second and third input; 1 when measured, 0 when the image is unusable or shows no cast. */
int TintCore8Quad(const uint8_t *first, const uint8_t *second, const uint8_t *third, int height, int width,
                  int rowStride, int pixelStep, int variant, int spread, int reserved,
                  float *shareOut, float *startOut, float *gain0, float *gain1, float *gain2);
int TintCore16Quad(const uint16_t *first, const uint16_t *second, const uint16_t *third, int height, int width,
                   int rowStride, int pixelStep, int variant, int spread, int reserved,
                   float *shareOut, float *startOut, float *gain0, float *gain1, float *gain2);
int f_chan_univ_f(const float *histogram, float ratio, float percent, float share, int n);
int f_hist_valu_i(int x, int y);
float f_calc_dcay_cnst_1(float halfWidth);
/* ratio is the 101 x 101 ratio histogram, row by row */
void s_filt_hist_ha(float *ratio, float halfWidth);
void s_sort_re2d_ha(const float *ratio, float *values, int *rows, int *columns);
void ShellSort(float *values, int *rows, int *columns, int n);
float f_pcnt_1st__quad_1(const float *ratio);
void SurveyMultiplier2(const int *rows, const int *columns, float percentA, float percentB,
                       float *gain0, float *gain1, float *gain2);
void SurveyMultiplier5(const int *rows, const int *columns, float percent, float ignoredPercent,
                       float *gain0, float *gain1, float *gain2);
void SurveyMultiplier7(const float *values, const int *rows, const int *columns,
                       float *gain0, float *gain1, float *gain2);

/* The depth-specific correction passes (1 on success, 0 on failure or stop); iToneMode 2, 6 or 18
 * (any other value acts as 2) and iBlackEnhance in the pass's own levels. */
int ApplyImageBlobParamOrig8(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                             int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                             int bTint, int iTintVariant, float fTintStrength,
                             int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                             int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                             int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                             int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                             int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                             BIASCURVE eBiasCurve, float fBiasScale,
                             CvxProgressProc pfnProgress, void *pCallerData);
int ApplyImageBlobParamOrig16(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                              int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                              int bTint, int iTintVariant, float fTintStrength,
                              int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                              int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                              int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                              int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                              int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                              BIASCURVE eBiasCurve, float fBiasScale,
                              CvxProgressProc pfnProgress, void *pCallerData);
int ApplyImageBlobParamLocalOrig8(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                                  int iOffsetX, int iOffsetY, float fMapScale,
                                  int iTop, int iBottom, int iLeft, int iRight,
                                  int bTint, int iTintVariant, float fTintStrength,
                                  int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                                  int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                                  int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                                  int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                                  int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                                  BIASCURVE eBiasCurve, float fBiasScale,
                                  CvxProgressProc pfnProgress, void *pCallerData);
int ApplyImageBlobParamLocalOrig16(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                                   int iOffsetX, int iOffsetY, float fMapScale,
                                   int iTop, int iBottom, int iLeft, int iRight,
                                   int bTint, int iTintVariant, float fTintStrength,
                                   int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                                   int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                                   int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                                   int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                                   int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                                   BIASCURVE eBiasCurve, float fBiasScale,
                                   CvxProgressProc pfnProgress, void *pCallerData);

/*
 * The bias step on three planes with the luminance buffer (width x height floats). Selectors 1..3
 * process every pixel, any other value none. Answers 1, or 0, changing nothing, when its curves
 * cannot be allocated.
 */
int Bias8S(uint8_t *plane0, uint8_t *plane1, uint8_t *plane2, const float *luminance, int width, int height,
           int columnStep, int rowStep, BIASCURVE selector, float scale);
int Bias16S(uint16_t *plane0, uint16_t *plane1, uint16_t *plane2, const float *luminance, int width, int height,
            int columnStep, int rowStep, BIASCURVE selector, float scale);
/* Bias curves of 256 entries indexed by an 8-bit level. */
void s_kita_cur1_1a(float *curve, float scale);
void s_kita_cur2_1a(float *curve, float scale);
void s_kita_cur3_1a(float *curve, float scale);
/* A 256-entry curve read at a 16-bit level, linearly between its entries. */
float Interpolate(const float *curve, int level);
/* Builders no correction step uses. */
void s_Y3V1_univ_1a(float *table, int n, float strength);
void s_Y3V2_univ_1a(float *table, int n, float strength);
void s_Y3V3_univ_1a(float *table, int n, float strength);

/*
 * Two builders whose offset tables are known only at some levels: they write those levels, NaN
 * at every other, and answer 0 (refused); the texts below say which levels are missing.
 */
int s_kita_cur4_1a(float *curve, float scale);
int s_Y3V4_univ_1a(float *table, float strength);
#define CVX_CURVE4_GAPS "the fourth bias curve's toe is unknown at levels 1-18, 20-24 and 40-62"
#define CVX_Y3V4_GAPS "the Y3V4 offsets are known only at levels 0, 51, 168, 221, 238 and 255"

/* Skin-tone step: moves green and blue of skin-like pixels toward 77 % and 60 % of their red.
 * The 16-bit form answers 0, changing nothing, when it cannot allocate its weight table. */
int sdf_modi_skin_ia8(uint8_t *red, uint8_t *green, uint8_t *blue, int rows, int columns,
                      int columnStep, int rowStep, float scale);
int sdf_modi_skin_ia16(uint16_t *red, uint16_t *green, uint16_t *blue, int rows, int columns,
                       int columnStep, int rowStep, float scale);
void s_make_strn_wght_1a(int start, int end, float *table, int entries);
void s_make_gbra_wght_1a(float unused, float *table);
void s_make_grra_wght_1a(float low, float middle, float high, float *table);

/* Luminance sharpening and the edge-normalised exponential smoothing, in place on width x height
 * floats. Sharpening skips the row passes of a buffer one pixel wide and the column passes of one
 * a single row high. */
void BuildFullOper(float amount, int taps, float *kernel, float *norm);
void Sharpen8S(float *buffer, int width, int height, float amount);
void Sharpen16S(float *buffer, int width, int height, float amount);
/* table: at least max(width, height) entries, entry k = 1 / (1 + r + ... + r^k) */
void L1NormFilter(float *buffer, int width, int height, const float *table, float r);

/* ---------------------------------------------------------------------------------------------
 * Test seam: allocations of the calling thread. After CvxTestFailAllocation(n) the allocation n
 * places ahead (0 = the next) fails, once; a negative n fails none. CvxTestAllocationBalance
 * answers the thread's allocations minus its releases, so tests see that a failed call left
 * nothing behind; CvxTestAllocations counts the allocations asked for, so they can fail each.
 */
void CvxTestFailAllocation(int n);
long CvxTestAllocationBalance(void);
long CvxTestAllocations(void);

#ifdef __cplusplus
}
#endif

#endif /* CLARAVIX_H */
