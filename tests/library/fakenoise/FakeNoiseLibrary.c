/* A stand-in for the noise library: the six calls the program binds, with what the library
 * layer's tests need to see of them. Contexts are counted; each keeps the profile bytes it was
 * set up with, and a denoise reads one pixel through the context's read callback, so a test can
 * hold calls inside the library. A profile build reads every row of the image and answers
 * "profile <width>x<height> chart <flag> sum <sum of the red samples>". */

#include "Quietrix.h"

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct FakeContext {
    QxRowCallback readRow;
    unsigned char profile[64];
    int profileSize;
} FakeContext;

static atomic_int s_made;
static atomic_int s_live;
static atomic_int s_denoised;

int FakeNoiseContextsMade(void) { return atomic_load(&s_made); }
int FakeNoiseContextsLive(void) { return atomic_load(&s_live); }
int FakeNoiseDenoiseCalls(void) { return atomic_load(&s_denoised); }

int QxInit3(void **context, const unsigned char *profileData, int profileSize, QxRowCallback readRow,
            QxRowCallback writeRow, QxProgressCallback progress)
{
    (void)writeRow;
    (void)progress;
    FakeContext *made = calloc(1, sizeof(FakeContext));
    made->readRow = readRow;
    *context = made;
    atomic_fetch_add(&s_made, 1);
    atomic_fetch_add(&s_live, 1);
    if (!profileData || profileSize <= 0)
        return 1;
    made->profileSize = profileSize < 64 ? profileSize : 64;
    memcpy(made->profile, profileData, (size_t)made->profileSize);
    /* A profile that starts with "bad" is one the library cannot load. */
    return profileSize >= 3 && memcmp(profileData, "bad", 3) == 0 ? 1 : 0;
}

int QxRemoveNoise3(void **context, void *callerData, _QxQuietrixSettings *settings, _QxRect rect)
{
    (void)settings;
    (void)rect;
    FakeContext *used = *context;
    atomic_fetch_add(&s_denoised, 1);
    _QxPixel pixel = {0, 0, 0, 0};
    if (used->readRow)
        used->readRow(callerData, 0, 0, 0, &pixel);
    return 0;
}

int QxCleanup3(void **context)
{
    free(*context);
    *context = NULL;
    atomic_fetch_sub(&s_live, 1);
    return 0;
}

int QxRemoveNoise2(void *callerData, _QxQuietrixSettings *settings, _QxRect rect, const unsigned char *profileData,
                   int profileSize, QxRowCallback readRow, QxRowCallback writeRow, QxProgressCallback progress)
{
    (void)callerData;
    (void)settings;
    (void)rect;
    (void)profileData;
    (void)profileSize;
    (void)readRow;
    (void)writeRow;
    (void)progress;
    return 0;
}

int QxBuildProfile2(void *callerData, unsigned char **profileData, int *profileSize, QxRowCallback readRow, int width,
                    int height, int chart, QxProgressCallback progress)
{
    (void)progress;
    if (width <= 0 || height <= 0)
        return 1;
    _QxPixel *row = malloc(sizeof(_QxPixel) * (size_t)width);
    unsigned long long sum = 0;
    for (int y = 0; y < height; ++y) {
        readRow(callerData, y, 0, width - 1, row);
        for (int x = 0; x < width; ++x)
            sum += row[x].r;
    }
    free(row);
    char text[128];
    const int length = snprintf(text, sizeof text, "profile %dx%d chart %d sum %llu", width, height, chart, sum);
    *profileData = malloc((size_t)length);
    memcpy(*profileData, text, (size_t)length);
    *profileSize = length;
    return 0;
}

void QxFreeMemory(unsigned char *data)
{
    free(data);
}
