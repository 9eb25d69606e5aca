/* A stand-in for the noise library: the six calls the program binds, with what the library
 * layer's tests need to see of them. Contexts are counted; each keeps the profile bytes it was
 * set up with, and a denoise reads one pixel through the context's read callback, so a test can
 * hold calls inside the library. With a settings block of a size (the noise step's), a denoise
 * instead filters the rectangle: every pixel becomes the rounded mean of its 3 x 3 neighbours,
 * taken within the rectangle (edges repeated), read one whole row at a time with inclusive column
 * ranges and written back in two halves; the last block and rectangle are kept for the tests. A
 * profile build reads every row of the image and answers
 * "profile <width>x<height> chart <flag> sum <sum of the red samples>". */

#include "Quietrix.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct FakeContext {
    QxRowCallback readRow;
    QxRowCallback writeRow;
    unsigned char profile[64];
    int profileSize;
} FakeContext;

static atomic_int s_made;
static atomic_int s_live;
static atomic_int s_denoised;

int FakeNoiseContextsMade(void) { return atomic_load(&s_made); }
int FakeNoiseContextsLive(void) { return atomic_load(&s_live); }
int FakeNoiseDenoiseCalls(void) { return atomic_load(&s_denoised); }

static pthread_mutex_t s_lastMutex = PTHREAD_MUTEX_INITIALIZER;
static _QxQuietrixSettings s_lastSettings;
static _QxRect s_lastRect;

/* The settings block and rectangle of the last filtering denoise. */
void FakeNoiseLastCall(_QxQuietrixSettings *settings, _QxRect *rect)
{
    pthread_mutex_lock(&s_lastMutex);
    *settings = s_lastSettings;
    *rect = s_lastRect;
    pthread_mutex_unlock(&s_lastMutex);
}

static int clampIndex(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

static void filterRectangle(FakeContext *context, void *callerData, _QxRect rect)
{
    const int width = rect.right - rect.left;
    _QxPixel *rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = malloc(sizeof(_QxPixel) * (size_t)width);
    _QxPixel *out = malloc(sizeof(_QxPixel) * (size_t)width);
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int i = 0; i < 3; ++i)
            context->readRow(callerData, clampIndex(y - 1 + i, rect.top, rect.bottom - 1), rect.left, rect.right - 1,
                             rows[i]);
        for (int x = 0; x < width; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i)
                for (int dx = -1; dx <= 1; ++dx) {
                    const _QxPixel *p = &rows[i][clampIndex(x + dx, 0, width - 1)];
                    sum[0] += p->r;
                    sum[1] += p->g;
                    sum[2] += p->b;
                }
            out[x].r = (uint16_t)((sum[0] + 4) / 9);
            out[x].g = (uint16_t)((sum[1] + 4) / 9);
            out[x].b = (uint16_t)((sum[2] + 4) / 9);
            out[x].x = 65535;
        }
        const int half = width / 2;
        if (half > 0)
            context->writeRow(callerData, y, rect.left, rect.left + half - 1, out);
        context->writeRow(callerData, y, rect.left + half, rect.right - 1, out + half);
    }
    for (int i = 0; i < 3; ++i)
        free(rows[i]);
    free(out);
}

int QxInit3(void **context, const unsigned char *profileData, int profileSize, QxRowCallback readRow,
            QxRowCallback writeRow, QxProgressCallback progress)
{
    (void)progress;
    FakeContext *made = calloc(1, sizeof(FakeContext));
    made->readRow = readRow;
    made->writeRow = writeRow;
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
    FakeContext *used = *context;
    atomic_fetch_add(&s_denoised, 1);
    if (settings && settings->width > 0 && settings->height > 0 && used->readRow && used->writeRow) {
        pthread_mutex_lock(&s_lastMutex);
        s_lastSettings = *settings;
        s_lastRect = rect;
        pthread_mutex_unlock(&s_lastMutex);
        if (rect.right > rect.left && rect.bottom > rect.top)
            filterRectangle(used, callerData, rect);
        return 0;
    }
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
