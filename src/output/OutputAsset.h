#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "MString.h"

#include <QFile>
#include <QList>
#include <QRecursiveMutex>
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ExifAsset;
class ExifList;
class OptionList;
class OutputWriterAsset;
class SettingsAsset;
class StackTile;
class TileStack;

// What an output asset tells the batch item that made it once all its lines are out (with the
// encoder, which may still be finishing its last bands): the batch asset implements it, so the
// item can report that only finishing work remains. Called on the output asset's worker thread.
class OutputCompleteSink
{
public:
    virtual ~OutputCompleteSink();
    virtual void outputComplete() = 0;
};

// A file being written under a hidden temporary name beside its target (the naming of
// PartFile.h), moved into place only once it is complete: over an existing file when replacing,
// else to a free name. A file that is not placed is removed, so a failed output leaves nothing.
// Opening it first removes the temporaries of the same target that a killed run left.
class PendingOutputFile
{
public:
    PendingOutputFile() = default;
    ~PendingOutputFile();
    PendingOutputFile(const PendingOutputFile &) = delete;
    PendingOutputFile &operator=(const PendingOutputFile &) = delete;

    // Creates the temporary file in the target's folder; false with the reason when it cannot.
    bool open(const MString &target, QString &reason);
    bool isOpen() const { return m_file.isOpen(); }
    // The open file's descriptor, for writers of their own (the TIFF output's blocks).
    int handle() const { return m_file.handle(); }
    // Writes the bytes at the end of what this call wrote before; false with the system's reason
    // ("No space left on device"), which the file object's own error text does not keep for an
    // unbuffered file.
    bool append(const char *data, std::size_t length, QString &reason);
    // Syncs the data to the disk and moves the file to the target (replace) or to a free name
    // (the target, or uniqueName's answer when something appeared there meanwhile). finalPath
    // gets the name used. False with the reason, the temporary file removed, when it fails.
    bool finish(const MString &target, bool replace, MString &finalPath, QString &reason);
    // Removes the temporary file, when there is one.
    void discard();

private:
    QFile m_file;
    qint64 m_appended = 0;
};

// Turns the finished pixels of a tile stack's last step into an encoded image: it asks for
// the tiles in output order a few bands ahead of the encoder, then takes one band of tiles (a tile row, or a tile column
// for the quarter turns) at a time, converts it into output lines of 8- or 16-bit RGB in the
// requested orientation and hands each line to the subclass, which encodes it. Colours are not
// converted and nothing is resized; only the first three channels are taken.
//
// Orientation (setRotate): output pixel (c, r) of a W x H source is source pixel
//   0: (c, r)                 W x H
//   1: (W-1-r, c)             H x W, a quarter turn counter-clockwise
//   2: (W-1-c, H-1-r)         W x H, a half turn
//   3: (r, H-1-c)             H x W, a quarter turn clockwise
//
// Towards the subclass: setupOutput once, after the first band and the metadata assets are
// ready; outputScanline for every line in increasing line order; cleanupOutput once. With a
// file name the output then ends through an OutputWriterAsset (writeOutput for an output kept in
// memory, streamedFile for one written as it encoded); an empty file name keeps it in memory.
//
// The EXIF list and settings options are copied when the set-up begins: the resolution and the
// version's metadata go into the copy, so outputs of one version may run side by side.
//
// One settings state per output: the stack's settings revision is pinned when the tiles are
// asked for, and a tile of another revision (the settings changed before the output was
// complete) sends the output back to its first band with a fresh encoder, so a file never mixes
// two states; after 8 such restarts the output fails with 4242.
//
// Errors on the wait list: 1003 without an image, 1022 for an empty image, 1 for every failure
// of set-up, encoding or writing (logged with the path and reason, which failureReason() then
// answers), the error of a tile or metadata asset that failed (a stale tile, 4242, is asked for
// again), 1042 for an output nobody wanted any more.
//
// An output with a file name ends with its OutputWriterAsset, whether it kept its data in memory
// (the JPEG output) or wrote its file as it encoded (the TIFF output): storeFile is the one path
// that writes, finishes, places and reports, so every output cleans up and reports alike.
class OutputAsset : public Asset
{
public:
    explicit OutputAsset(const BaseAssetPtr &parent);
    ~OutputAsset() override;

    TMReturnStatus run() override;
    void dequeued() override;
    bool valid() override;
    // When only the scheduler still holds an output that is not finished, nobody will take its
    // result: its temporary file goes and its tiles are let go at once, and its run ends with
    // kAbandoned (1042) if it is ever woken.
    int removeReference() override;

    // The finished in-memory output; none by default.
    virtual unsigned char *data();
    virtual std::size_t size();
    // Writes the in-memory output into the file; false with the system's reason when not all of
    // it was written.
    virtual bool writeOutput(PendingOutputFile &file, QString &reason);
    // Writes the output into its file when it was kept in memory, finishes the file and moves
    // it into place (the writer's task, on the IO resource): filename() and outputFilename() then
    // answer the name used. A failure is logged with the path and the reason, failureReason()
    // answers it, and nothing is left behind. With overwrite() the protected file is never
    // replaced.
    bool storeFile();
    // Why the output failed, for the user (the system's reason where there is one); empty while
    // it has not failed or when it failed for a tile or an asset before it.
    QString failureReason() const;

    void setImage(const AssetPtr<TileStack> &image);
    void setFilename(const MString &name) { m_filename = name; }
    MString filename() const { return m_filename; }
    void setOutputFilename(const MString &name) { m_outputFilename = name; }
    MString outputFilename() const { return m_outputFilename; }
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }
    bool overwrite() const { return m_overwrite; }
    // A file the output never replaces, also with overwrite (the original it was rendered
    // from): an output whose target is that file fails instead.
    void setProtectedFile(const QString &path) { m_protectedFile = path; }
    void setRotate(int rotate) { m_rotate = rotate & 3; }
    int rotate() const { return m_rotate; }
    void set16Bit(bool on) { m_16Bit = on; }
    void setOutputDPI(int dpi) { m_dpi = dpi; }
    void setEmbedProfile(bool on) { m_embedProfile = on; }
    void setEmbedExif(bool on) { m_embedExif = on; }
    void setEmbedXMP(bool on) { m_embedXMP = on; }
    void setEmbedIPTC(bool on) { m_embedIPTC = on; }
    void setEmbedCopyright(bool on) { m_embedCopyright = on; }
    void setExifAsset(const AssetPtr<ExifAsset> &exif) { m_exifAsset = exif; }
    void setSettingsAsset(const AssetPtr<SettingsAsset> &settings) { m_settingsAsset = settings; }
    // The batch asset to tell when all lines are out; it implements OutputCompleteSink.
    void setBatchCallback(const BaseAssetPtr &batch) { m_batch = batch; }
    void setOutputProfilePath(const MString &path) { m_outputProfilePath = path; }

    // Logs that the file goes to another name than the one asked for.
    static void logCollision(const MString &wanted, const MString &taken);
    // How many bands the output keeps asked for, the one being encoded included: whole bands, at
    // least two, and at least one tile a processing worker.
    static int bandsAhead(int tilesPerBand, int workers);

protected:
    virtual bool setupOutput() = 0;
    virtual bool doesRows() { return false; }
    virtual bool outputTileRow(int y) = 0;
    virtual bool outputScanline(int line) = 0;
    // Where the writer puts output line `line` before it calls outputScanline for it: m_scanline,
    // unless the format keeps its lines elsewhere anyway (a band of lines gathered for its
    // encoder), which then saves copying each line there.
    virtual unsigned char *scanlineBuffer(int line);
    // False when the output could not be finished (an encoder or write error).
    virtual bool cleanupOutput() = 0;
    // Drops what was encoded so far without finishing it (the settings changed before the output
    // was complete, or nobody wants it any more); the next setupOutput starts afresh. Nothing
    // is placed.
    virtual void abandonOutput() = 0;
    // For an output that wrote its file as it encoded: that file once all of it is written (not
    // yet synced or placed), or false with the reason. Null, the default, has the writer write
    // the in-memory output into a file of its own.
    virtual bool streamedFile(PendingOutputFile *&file, QString &reason);

    // The size of the output image (the source's, turned).
    QSize outputSize() const;
    // How many output lines one band of tiles gives (the last band may give fewer); known from
    // setupOutput on.
    int bandLines() const { return (m_rotate & 1) ? m_tileW : m_tileH; }
    // For setupOutput: the copies made for this output (null when there are none).
    ExifList *exifList() const { return m_exif.get(); }
    const OptionList *settingsOptions() const { return m_options.get(); }
    // The colour-management mode of the settings ("colormode"), 0 without settings.
    int colorMode() const;
    // The output profile's bytes when a profile is to be embedded, else empty.
    QByteArray outputProfileData() const;
    // The output profile's bytes, embedded or not; empty without colour management.
    QByteArray outputProfileBytes() const;
    // Whether the output's colours are sRGB's (its profile is sRGB, embedded or not), which the
    // EXIF ColorSpace field then says (decision 611).
    bool outputIsSrgb() const;
    // The copyright text to write, or empty (see the copyright rule in OutputAsset.cpp).
    QByteArray copyrightText() const;
    // The XMP packet of the EXIF list copy and the settings options, as UTF-8 in its packet
    // wrapper; empty after a toolkit error (logged).
    QByteArray xmpPacket() const;
    // Writes the output dpi into the EXIF list copy.
    void putResolutionIntoExif();
    // Logs a failure of the output with its file name and keeps the reason for failureReason().
    void logFailure(const QString &reason);

    std::unique_ptr<unsigned char[]> m_scanline;
    bool m_16Bit = false;
    int m_dpi = 0;
    bool m_embedProfile = false;
    bool m_embedExif = false;
    bool m_embedXMP = false;
    bool m_embedIPTC = false;
    bool m_embedCopyright = true;
    MString m_filename;
    QSize m_sourceSize;

private:
    enum class BandOutcome { Done, Waiting, Failed, Stale };

    TMReturnStatus completeWith(int error);
    // Asks for every tile of the image in output order and picks the first band.
    void requestTiles();
    // Emits band after band: Done after the last, Waiting with the status to return, Failed with
    // the completed status, Stale when a tile holds other settings than the pinned ones.
    BandOutcome emitBands(AutoUser &user, TMReturnStatus &status);
    void releaseAllTiles(AutoUser &user);
    // Lets go of the tiles and drops the encoder's work, back to before the first band.
    void dropProgress(AutoUser &user);
    // Drops the tiles and the encoder's work so that the output starts again from its first band;
    // false once it started again too often.
    bool startAgain(AutoUser &user);
    // Whether, with that many references, only the scheduler holds the unfinished output.
    bool onlySchedulerHolds(int references) const;
    // Lets go of the tiles and the encoder's work; the output is not started again.
    void abandonUnwanted(AutoUser &user);
    TMReturnStatus succeed();
    // Calls cleanupOutput once after a successful set-up; its answer, false when there is none.
    bool finishEncoder();
    // Waits for the pending writer; the output ends with its result.
    TMReturnStatus awaitWriter(AutoUser &user);
    // Waits for the asset: true when the run may go on (error is then its wait list's error).
    bool waitOn(Asset *asset, AutoUser &user, TMReturnStatus &status, int &error);
    // Chooses the tiles of the band at the walk's position, asking for the bands ahead of it.
    void pickBand();
    // Asks for the tiles of the bands before end (in the encoder's order) not asked for yet.
    void requestBands(int end);
    // Lets go of the band just emitted and moves on to the next.
    void bandEmitted();
    void releaseBand(AutoUser &user);
    // Emits the current band's lines; false when a tile lost its image meanwhile.
    bool emitBand();
    bool bandDone() const;
    void copyMetadata();

    AssetPtr<TileStack> m_image;
    AssetPtr<ExifAsset> m_exifAsset;
    AssetPtr<SettingsAsset> m_settingsAsset;
    MString m_outputFilename;
    MString m_outputProfilePath;
    std::atomic<bool> m_valid{false};
    bool m_failed = false;
    int m_rowY = -1;
    int m_colX = -1;
    int m_srcX = 0;
    int m_srcY = 0;
    bool m_needsSetup = true;
    bool m_encoderDone = false;
    // The stack's settings revision every line of the output comes from.
    int m_pinnedRevision = 0;
    int m_restarts = 0;
    bool m_staleTile = false;
    bool m_abandoned = false;
    QList<AssetPtr<StackTile>> m_curTiles;
    // The tiles asked for and not emitted yet.
    QList<AssetPtr<StackTile>> m_allTiles;
    // Every band of the image in the encoder's order (output tile rows), each tile with the
    // priority offset it is asked for with; an emitted band is emptied.
    struct BandTiles {
        QList<AssetPtr<StackTile>> tiles;
        QList<int> offsets;
    };
    std::vector<BandTiles> m_bands;
    int m_bandIndex = 0;
    int m_bandsRequested = 0;
    bool m_overwrite = false;
    QString m_protectedFile;
    mutable std::mutex m_reasonMutex; // guards m_failureReason, which the batch asset reads
    QString m_failureReason;
    int m_rotate = 0;
    AssetPtr<OutputWriterAsset> m_writer;
    // The writer was asked to run; from then on its list is only looked at.
    bool m_writerAsked = false;
    BaseAssetPtr m_batch;
    AutoUser m_users;
    std::unique_ptr<ExifList> m_exif;
    std::unique_ptr<OptionList> m_options;
    int m_tileW = 0;
    int m_tileH = 0;
    QRecursiveMutex m_mutex;
};

// Stores the encoded output of its parent output asset in the parent's file through
// OutputAsset::storeFile: under a temporary name, moved into place when complete. Without
// overwrite() a taken name becomes the next free one (logged "Output file collision - changing
// <old> to <new>"), which the parent's filename() and outputFilename() then answer. Runs on the
// IO resource, so that syncing a large file holds up no processing worker; error 1 on any
// failure (logged with the path and reason), with nothing left behind.
class OutputWriterAsset : public Asset
{
public:
    explicit OutputWriterAsset(OutputAsset *output);
    ~OutputWriterAsset() override;

    TMResource *resource() const override;
    TMReturnStatus run() override;
    bool valid() override;
    OutputAsset *outputAsset() const;

private:
    TMReturnStatus completeWith(int error);

    bool m_written = false;
};
