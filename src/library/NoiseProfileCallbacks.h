#pragma once

#include "AssetPtr.h"
#include "MString.h"
#include "Quietrix.h"
#include "StackTile.h"

#include <QList>

class QProgressDialog;
struct NoiseProfileContainer;

// What the noise library hands back to the profiling callbacks: the image of one step of a tile
// stack, as that step's tiles row by row (tiles per row = ceiling(width / tile width)), and the
// dialog that shows the build's progress. It lives on the stack of the call that builds the
// profile; the tiles are held, with their images, for as long as it does.
struct QZProfileCallerData_tag {
    // May be null; it belongs to the GUI thread (see noiseProgressUpdate).
    QProgressDialog *progress = nullptr;
    QList<AssetPtr<StackTile>> tiles;
    // The step's image in pixels.
    int width = 0;
    int height = 0;
};

// The profile build's row callback: columns leftX to rightX (both included) of row y of the
// whole step, read across the tiles they cross. The tile size is that of the first tile's stack.
// 8-bit samples are moved up to 16 bits (1 reads as 256); the fourth value is 0. A missing tile
// image reads as black. A row outside the image or an empty tile list breaks an assertion.
void quietrixReadScanlineMultiTile(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels);

// The profile build's progress callback: shows the fraction as a percentage of 100; 1 once the
// dialog was cancelled, else 0 (also without caller data or dialog).
int quietrixProfileProgressStatus(void *callerData, const char *stage, float fraction);

// Writes the five levels of the profile as a noise profile container (".mzp") at exactly that
// path and names the profile after the file (its name less the last extension). An existing
// file is replaced only when the user agrees (through the prompter); a profile missing a level
// writes nothing. The container is written whole or not at all, so a failure keeps an older
// file as it was. True when the file was written. GUI thread, since it may ask.
bool saveQuietrixProfiles(MString path, NoiseProfileContainer &profile);

// The noise engines' progress callbacks run on whatever thread the engine runs on, and the
// dialogs they report to live on the GUI thread. On the dialog's own thread this reads its cancel
// state and, unless cancelled, sets its maximum (when not negative) and value directly. From any
// other thread the dialog is never touched: a new figure goes to it by a queued call (a figure
// already sent is not sent again), and the answer is the cancel state the dialog last reported
// (its "canceled" signal, and its state whenever a queued figure arrives), read atomically. True
// when the user cancelled.
bool noiseProgressUpdate(QProgressDialog *dialog, int value, int maximum = -1);
