/*
 * The C interface of libquietrix, the noise-reduction library. The program loads the library at
 * run time and binds these functions by name (the ...Function types below); other hosts may link
 * it. This header is the one declaration of the records both sides pass, with their natural
 * 64-bit layout, so it compiles as C and as C++ and includes nothing of either side.
 *
 * Every function but QxFreeMemory returns 0 on success and 1 on failure, writing one line that
 * says why to the standard output stream. Buffers the library returns are released with QxFreeMemory only.
 * Callbacks and callerData stay the caller's; the library uses them during a call (a context
 * keeps its row and progress callbacks until QxCleanup3).
 */
#ifndef QUIETRIX_H
#define QUIETRIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A rectangle of the image: columns left .. right - 1, rows top .. bottom - 1. */
typedef struct _QxRect {
    int left;
    int top;
    int right;
    int bottom;
} _QxRect;

/* One pixel, 65535 being full scale. The library reads r, g and b and writes x as 65535. */
typedef struct _QxPixel {
    uint16_t r;
    uint16_t g;
    uint16_t b;
    uint16_t x;
} _QxPixel;

/*
 * What a denoise is to do. The six filter values run 0 .. 10 .. 20 with the library's default at
 * 10; usmAmount runs 0 .. 200 .. 400 and usmRadius 0.4 .. 1.7 .. 3.0 pixels on the same plan.
 * The library never keeps the record or profilePath beyond the call.
 */
typedef struct _QxQuietrixSettings {
    const char *profilePath; /* a profile file (8-bit path), or null */
    int buildProfile;        /* non-zero: profile the image being denoised */
    int saveProfile;         /* non-zero: save the profile used to profilePath */
    float lumaStrength;
    float lumaSmoothness;
    float lumaContrast;
    float chromaStrength;
    float chromaSmoothness;
    float chromaContrast;
    float usmAmount;
    float usmRadius;
    int usmSuppressHalos;    /* non-zero: keep sharpening halos down */
    int lowFreqFlag;         /* non-zero: also treat low-frequency noise */
    int numThreads;          /* worker threads, at most 64; 0 or less: the calling thread works alone */
    int turbo;               /* non-zero: the faster, slightly coarser mode */
    int background;
    int width;               /* size of the image the row callbacks serve */
    int height;
} _QxQuietrixSettings;

/* One measured sample of a profile, as the sample-listing functions hand it out. */
typedef struct _QxProfileSample {
    _QxRect region;   /* the measured rectangle */
    float ycrcb[3];   /* its mean colour as Y, Cr, Cb */
    float rgb[3];     /* ... as R, G, B */
    float lab[3];     /* ... as CIE L*a*b* (D65) */
    float noise[15];  /* noise of Y, then Cr, then Cb; five wavelet levels each, finest first */
} _QxProfileSample;

/*
 * Reads or writes columns leftX .. rightX (inclusive) of row y: pixels holds rightX - leftX + 1
 * records, record i being column leftX + i. During a denoise with worker threads the library
 * calls it from its own threads: at most one read and one write at a time per call, but a read
 * and a write may overlap.
 *
 * A denoise reads rows in no fixed order and reads them again for every strip of a wide
 * rectangle, while it is already writing: the read callback must give the original pixels for
 * the whole call, so written rows go elsewhere than the rows being read (the library copies
 * nothing). The rectangle must lie inside the image of settings' width and height.
 */
typedef void (*QxRowCallback)(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels);
/* Progress of the current step; a non-zero answer asks the library to stop. Called on the
   thread that called the library. */
typedef int (*QxProgressCallback)(void *callerData, const char *stepName, float fraction);
/* One sample of a profile, sampleIndex 0 .. sampleCount - 1; the record lives for the call. */
typedef void (*QxSampleCallback)(void *callerData, int sampleCount, int sampleIndex,
                                 const _QxProfileSample *sample);

/* Contexts: QxInit3 once (it sets *context even when it fails), QxRemoveNoise3 any number of
   times, QxCleanup3 once. One context serves one call at a time. */
int QxInit3(void **context, const unsigned char *profileData, int profileSize, QxRowCallback readRow,
            QxRowCallback writeRow, QxProgressCallback progress);
int QxRemoveNoise3(void **context, void *callerData, _QxQuietrixSettings *settings, _QxRect rect);
int QxCleanup3(void **context);

/* One-shot denoise; without a profile buffer the profile comes from settings (it reads
   profilePath, or profiles the image itself). */
int QxRemoveNoise2(void *callerData, _QxQuietrixSettings *settings, _QxRect rect,
                   const unsigned char *profileData, int profileSize, QxRowCallback readRow,
                   QxRowCallback writeRow, QxProgressCallback progress);
int QxRemoveNoise(void *callerData, _QxQuietrixSettings *settings, _QxRect rect, QxRowCallback readRow,
                  QxRowCallback writeRow, QxProgressCallback progress);

/* Profiles built from an image, returned in a buffer (released with QxFreeMemory) or saved. */
int QxBuildProfile2(void *callerData, unsigned char **profileData, int *profileSize, QxRowCallback readRow,
                    int width, int height, int chart, QxProgressCallback progress);
int QxBuildProfile(void *callerData, char *fileName, QxRowCallback readRow, int width, int height,
                   int chart, QxProgressCallback progress);
void QxFreeMemory(unsigned char *data);

/* Profile files: QxReadProfile fills the ten filter fields of settings and leaves the others. */
int QxReadProfile(const char *fileName, unsigned char **profileData, int *profileSize,
                  _QxQuietrixSettings *settings);
int QxWriteProfile(const char *fileName, const unsigned char *profileData, int profileSize,
                   _QxQuietrixSettings *settings);
int QxReadProfileSamples2(void *callerData, const unsigned char *profileData, int profileSize,
                          QxSampleCallback onSample);
int QxReadProfileSamples(void *callerData, char *fileName, QxSampleCallback onSample);

/* Process-wide tuning, set before the calls that are to use it. -1 restores the automatic
   choice of rows per thread and of wavelet levels (2 .. 5). A strip width below 1 and a row
   count below 1 other than -1 are refused (1) and change nothing. */
int QxSetStripWidth(int width);
int QxSetRowsPerThread(int rows);
int QxSetDenoiseLevels(int levels);

/* The types through which a loader binds the functions above by name. */
typedef int (*QxInit3Function)(void **, const unsigned char *, int, QxRowCallback, QxRowCallback,
                               QxProgressCallback);
typedef int (*QxRemoveNoise3Function)(void **, void *, _QxQuietrixSettings *, _QxRect);
typedef int (*QxCleanup3Function)(void **);
typedef int (*QxRemoveNoise2Function)(void *, _QxQuietrixSettings *, _QxRect, const unsigned char *, int,
                                      QxRowCallback, QxRowCallback, QxProgressCallback);
typedef int (*QxRemoveNoiseFunction)(void *, _QxQuietrixSettings *, _QxRect, QxRowCallback, QxRowCallback,
                                     QxProgressCallback);
typedef int (*QxBuildProfile2Function)(void *, unsigned char **, int *, QxRowCallback, int, int, int,
                                       QxProgressCallback);
typedef int (*QxBuildProfileFunction)(void *, char *, QxRowCallback, int, int, int, QxProgressCallback);
typedef void (*QxFreeMemoryFunction)(unsigned char *);
typedef int (*QxReadProfileFunction)(const char *, unsigned char **, int *, _QxQuietrixSettings *);
typedef int (*QxWriteProfileFunction)(const char *, const unsigned char *, int, _QxQuietrixSettings *);
typedef int (*QxReadProfileSamples2Function)(void *, const unsigned char *, int, QxSampleCallback);
typedef int (*QxReadProfileSamplesFunction)(void *, char *, QxSampleCallback);
typedef int (*QxSetStripWidthFunction)(int);
typedef int (*QxSetRowsPerThreadFunction)(int);
typedef int (*QxSetDenoiseLevelsFunction)(int);

#ifdef __cplusplus
} /* extern "C" */
#define QX_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define QX_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* Both sides rely on these layouts byte for byte. */
QX_STATIC_ASSERT(sizeof(_QxRect) == 16, "_QxRect is four ints");
QX_STATIC_ASSERT(sizeof(_QxPixel) == 8 && offsetof(_QxPixel, x) == 6, "_QxPixel is four 16-bit values");
QX_STATIC_ASSERT(sizeof(void *) == 8, "the records are laid out for 64-bit pointers");
QX_STATIC_ASSERT(offsetof(_QxQuietrixSettings, buildProfile) == 8, "four-byte fields follow the pointer at 8");
QX_STATIC_ASSERT(offsetof(_QxQuietrixSettings, lumaStrength) == 16, "filter values from 16");
QX_STATIC_ASSERT(offsetof(_QxQuietrixSettings, usmRadius) == 44, "sharpening radius at 44");
QX_STATIC_ASSERT(offsetof(_QxQuietrixSettings, numThreads) == 56, "run parameters from 56");
QX_STATIC_ASSERT(offsetof(_QxQuietrixSettings, height) == 72, "height is the last field");
QX_STATIC_ASSERT(sizeof(_QxQuietrixSettings) == 80, "_QxQuietrixSettings is 80 bytes");
QX_STATIC_ASSERT(offsetof(_QxProfileSample, ycrcb) == 16 && offsetof(_QxProfileSample, rgb) == 28 &&
                     offsetof(_QxProfileSample, lab) == 40 && offsetof(_QxProfileSample, noise) == 52,
                 "sample fields at 0, 16, 28, 40, 52");
QX_STATIC_ASSERT(sizeof(_QxProfileSample) == 112, "_QxProfileSample is 112 bytes");

#undef QX_STATIC_ASSERT

#endif /* QUIETRIX_H */
