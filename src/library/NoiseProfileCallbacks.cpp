/*
 * Links the noise library's profiling to the tile images, the progress dialog and the profile
 * file. During a build the library calls back for pixel rows, which are gathered across tiles, and
 * for progress, which goes on to noiseProgressUpdate(). Because a worker must not touch the
 * dialog, progress is queued to the dialog's thread and the cancel state comes back through a
 * mirror shared by both threads. Saving is a separate step that checks the levels, asks about the
 * destination and then writes.
 */
#include "NoiseProfileCallbacks.h"

#include "FileUtils.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "NoiseProfileContainer.h"
#include "TileStack.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The cancel state of each dialog that a worker reported to, as the dialog's thread last saw it.
// An entry is made by the first report from a worker and goes with its dialog.
struct CancelMirror {
    std::atomic<bool> cancelled{false};
    // The figure last sent: engines report far more often than the value changes, and each
    // report that changes nothing would otherwise be one more event for the GUI thread.
    std::atomic<int> sentValue{-1};
    // Set on the dialog's thread once its signals feed the mirror.
    bool connected = false;
};

std::mutex &cancelMirrorsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reference is to the shared table itself, so a caller must hold cancelMirrorsMutex() for as
// long as it uses it.
QHash<const QProgressDialog *, std::shared_ptr<CancelMirror>> &cancelMirrors()
{
    static QHash<const QProgressDialog *, std::shared_ptr<CancelMirror>> mirrors;
    return mirrors;
}

// Looks up or makes the entry in one locked step, so workers reporting to the same dialog share
// one mirror. The returned pointer keeps the mirror alive even if the dialog's entry is removed
// meanwhile.
std::shared_ptr<CancelMirror> cancelMirrorOf(const QProgressDialog *dialog)
{
    std::lock_guard<std::mutex> lock(cancelMirrorsMutex());
    std::shared_ptr<CancelMirror> &mirror = cancelMirrors()[dialog];
    if (!mirror)
        mirror = std::make_shared<CancelMirror>();
    return mirror;
}

// On the dialog's thread: feeds the mirror from the dialog's signals, once.
void connectCancelMirror(QProgressDialog *dialog, const std::shared_ptr<CancelMirror> &mirror)
{
    // A plain bool is enough, as this runs on the dialog's thread alone. Without the test each
    // queued figure would add another pair of connections.
    if (mirror->connected)
        return;
    mirror->connected = true;
    QObject::connect(dialog, &QProgressDialog::canceled, dialog,
                     [mirror] { mirror->cancelled.store(true, std::memory_order_release); });
    // The dialog pointer serves only as a key here and is not followed. Removing the entry keeps a
    // later dialog at the same address from starting out with an old cancel state.
    QObject::connect(dialog, &QObject::destroyed, [dialog] {
        std::lock_guard<std::mutex> lock(cancelMirrorsMutex());
        cancelMirrors().remove(dialog);
    });
}

QZProfileCallerData_tag *profileDataOf(void *callerData)
{
    return static_cast<QZProfileCallerData_tag *>(callerData);
}

} // namespace

// Without a dialog the answer is false, so work without a display is not stopped.
bool noiseProgressUpdate(QProgressDialog *dialog, int value, int maximum)
{
    if (!dialog)
        return false;
    if (QThread::currentThread() == dialog->thread()) {
        if (dialog->wasCanceled())
            return true;
        if (maximum >= 0)
            dialog->setMaximum(maximum);
        dialog->setValue(value);
        return false;
    }
    const std::shared_ptr<CancelMirror> mirror = cancelMirrorOf(dialog);
    // Exchange compares and stores in one step, so of two workers sending the same new figure just
    // one queues a call. The start value of -1 lets a first report of 0 through.
    if (mirror->sentValue.exchange(value, std::memory_order_acq_rel) == value)
        return mirror->cancelled.load(std::memory_order_acquire);
    // The call is dropped when the dialog goes before it is delivered.
    QMetaObject::invokeMethod(
        dialog,
        [dialog, mirror, value, maximum] {
            connectCancelMirror(dialog, mirror);
            // Read directly as well as through the signal, since the user may have cancelled
            // before the mirror was connected.
            const bool cancelled = dialog->wasCanceled();
            mirror->cancelled.store(cancelled, std::memory_order_release);
            if (cancelled)
                return;
            if (maximum >= 0)
                dialog->setMaximum(maximum);
            dialog->setValue(value);
        },
        Qt::QueuedConnection);
    // Does not wait for the queued call, so the answer can lag: a cancel made before the first
    // report is normally seen only by a later one.
    return mirror->cancelled.load(std::memory_order_acquire);
}

// Fills pixels from index 0 for column leftX onwards, one stretch per tile crossed. With width
// 1000 and 256 x 256 tiles there are 4 tiles per row; y 300 with columns 500 to 600 starts in tile
// 4 * 1 + 1 = 5, at row 44 and column 244. It copies 12 pixels there, then 89 from column 0 of
// tile 6.
void quietrixReadScanlineMultiTile(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels)
{
    const QZProfileCallerData_tag *data = profileDataOf(callerData);
    if (!data)
        return;
    M_ASSERT(!data->tiles.isEmpty() && data->tiles.first(), "quietrixReadScanlineMultiTile: no tiles");
    M_ASSERT(y >= 0 && y < data->height && leftX >= 0 && leftX <= rightX && rightX < data->width,
             "quietrixReadScanlineMultiTile: the row is outside the image");
    const AssetPtr<TileStack> stack = data->tiles.first()->stack();
    M_ASSERT(stack, "quietrixReadScanlineMultiTile: the tiles have no stack");
    const QSize tileSize = stack->pipeSettings().tileSize();
    const int tileWidth = tileSize.width();
    const int tileHeight = tileSize.height();
    M_ASSERT(tileWidth > 0 && tileHeight > 0, "quietrixReadScanlineMultiTile: no tile size");
    // Rounds up, so a partly filled last tile counts: 1000 pixels in tiles of 256 make 4, not 3.
    // Rounding down would shift the index in each tile row after the first.
    const qsizetype tilesPerRow = (data->width + tileWidth - 1) / tileWidth;
    const int rowInTile = y % tileHeight;
    qsizetype index = tilesPerRow * (y / tileHeight) + leftX / tileWidth;
    for (int x = leftX; x <= rightX; ++index) {
        const int column = x % tileWidth;
        // Ends the stretch at the tile's edge or at rightX, whichever comes first; rightX is
        // included, hence the + 1.
        const int count = std::min(rightX - x + 1, tileWidth - column);
        M_ASSERT(index < data->tiles.size(), "quietrixReadScanlineMultiTile: the tiles do not cover the image");
        const MImage *image = data->tiles[index] ? data->tiles[index]->image() : nullptr;
        if (!image || image->isNull()) {
            std::fill_n(pixels, count, _QxPixel{0, 0, 0, 0});
        } else if (image->bytesPerChannel() == 1) {
            // The three channels lie in separate planes: step moves to the next pixel within a
            // plane, and plane is the distance from one channel to the next. In this branch both
            // count bytes, in the 16-bit branch below 16-bit words.
            const int step = image->nextPixel();
            const std::ptrdiff_t plane = image->planeBytes();
            const uint8_t *at = image->scanLine(rowInTile) + std::ptrdiff_t(column) * step;
            for (int i = 0; i < count; ++i, at += step)
                pixels[i] = _QxPixel{uint16_t(at[0] << 8), uint16_t(at[plane] << 8), uint16_t(at[2 * plane] << 8), 0};
        } else {
            const int step = image->nextPixel16();
            const std::ptrdiff_t plane = image->planeWords();
            const uint16_t *at = image->scanLine16(rowInTile) + std::ptrdiff_t(column) * step;
            for (int i = 0; i < count; ++i, at += step)
                pixels[i] = _QxPixel{at[0], at[plane], at[2 * plane], 0};
        }
        // Moves on by a whole stretch even for a black one, so the output stays in line with the
        // columns.
        pixels += count;
        x += count;
    }
}

int quietrixProfileProgressStatus(void *callerData, const char *, float fraction)
{
    const QZProfileCallerData_tag *data = profileDataOf(callerData);
    if (!data || !data->progress)
        return 0;
    // The conversion cuts off the decimals: 0.256 shows as 25, and 100 appears only once the
    // fraction reaches 1. Small steps therefore often repeat a figure, which noiseProgressUpdate()
    // filters out for worker threads.
    return noiseProgressUpdate(data->progress, int(fraction * 100.0f), 100) ? 1 : 0;
}

// The levels are checked before the user is asked, so nobody agrees to replace a file for a
// profile that cannot be written. False covers an empty level, a refused destination and a failed
// write alike.
bool saveQuietrixProfiles(MString path, NoiseProfileContainer &profile)
{
    qDebug("Saving quietrix profile %s", path.qstring().toUtf8().constData());
    // A profile missing a level is no container: nothing is asked and nothing written, so an
    // older file of that name stays whole.
    for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level) {
        if (profile.levels[level].isEmpty()) {
            qDebug("saveQuietrixProfiles() - level %d of %s is empty, nothing was written", level,
                   path.qstring().toUtf8().constData());
            return false;
        }
    }
    CopyState state = CopyNo;
    if (!checkDestination(path, CopyAsk, state, nullptr))
        return false;
    // Changes the caller's profile, and the new name stays even if the write below fails.
    // "portrait.v2.mzp" gives "portrait.v2".
    profile.name = QFileInfo(path.qstring()).completeBaseName();
    try {
        writeNoiseProfileContainer(path.qstring(), profile);
    } catch (const MError &error) {
        qDebug().noquote() << QStringLiteral("saveQuietrixProfiles() - ") + error.message();
        return false;
    }
    return true;
}
