#pragma once

#include "BufferedPointer.h"
#include "MasterChildAsset.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class BinnedMosaic;

// A refusal of a file's raw data, remembered with the file as it was: until the file changes the
// refusal stands, so that no requester reads or decodes a file every requester would find refused
// again (a damaged raw in the viewer was asked for about 47 times a second; decision 3632).
struct RawRefusal
{
    // Empty when nothing was refused.
    QString path;
    qint64 size = -1;
    QDateTime modified;
    // What the reader said, or empty when it said nothing.
    QString reason;

    bool standsFor(const QFileInfo &file) const;
    void remember(const QFileInfo &file, const QString &why);
};

// The raw data of an image master's file, in two children of the master, which makes each on
// first request: RawDataAsset holds the file's raw bytes as its camera reader extracts them,
// UnCompressedRawDataAsset the 16-bit samples its reader decodes from those bytes (rawWidth x
// rawHeight, row-major, one span per row). Both run once the master and its camera reader are
// ready and use the reader under its reader lock; the decoded data also waits for the EXIF
// asset, which sets the reader up (levels, colour-filter phase) for the decoder.
//
// The data lives in buffered pointers, whose copies share the strips by count: what a caller
// takes stays readable after the asset lets go of it. Each asset guards its data with its asset
// mutex. A purge by the allocator or invalidate() drops the data and leaves the asset not valid,
// so the next wait reads or decodes anew. A failed extraction is remembered with the file's size
// and time of change: until the file changes (or invalidate()), later runs fail at once instead
// of reading a file every requester would find refused again (decision 599). Only the file's own
// failure is remembered so (its data bad or of a kind no decoder takes): a run that failed for
// want of the process (MError 1045 eProcessResources from the reader, std::bad_alloc, a
// std::system_error: no memory, no memory file, no file handle or thread, a read that failed)
// completes with eProcessResources and leaves nothing behind, so the next request tries again.
class RawDataAsset : public MasterChildAsset
{
public:
    // "RawData", filled when the memory manager makes it.
    static Allocator *s_allocator;

    explicit RawDataAsset(const AssetPtr<ImageMasterAsset> &master);
    ~RawDataAsset() override;

    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;
    void purge() override;

    // A copy sharing the raw bytes; empty before the asset has run.
    TBufferedPointer<unsigned char> buffer();
    // A part of the raw bytes as the reader extracted them (a rendered JPEG's: the whole file).
    bool copyBytes(qint64 from, qint64 count, QByteArray &bytes) override;
    // Drops the bytes once nobody uses the asset, looking again every 50 ms while somebody does.
    // The caller must not hold a use of the asset itself.
    void invalidate();
    // The reader's reason when the file's raw data was refused and the file has not changed
    // since; empty otherwise.
    QString refusal();
    // Whether a refusal stands, with a reason or without.
    bool refused();

private:
    TBufferedPointer<unsigned char> m_bytes;
    bool m_loaded = false;
    // The file as it was when its extraction failed.
    RawRefusal m_refused;
};

class UnCompressedRawDataAsset : public MasterChildAsset
{
public:
    static constexpr int kDefaultBits = 12;

    // "UncompressedRawData", filled when the memory manager makes it.
    static Allocator *s_allocator;

    explicit UnCompressedRawDataAsset(const AssetPtr<ImageMasterAsset> &master);
    ~UnCompressedRawDataAsset() override;

    // Decoding is processor work.
    TMResource *resource() const override;
    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;
    void purge() override;

    // The decoded data is only ever held in a buffered pointer.
    bool hasBufferedPointer() const { return true; }
    // A copy sharing the decoded samples, with a cursor of its own, so that several threads read
    // at once; empty before the asset has run.
    TBufferedPointer<unsigned short> rawBufferedPointer();
    // Never a plain array: the samples are reached through rawBufferedPointer().
    const unsigned short *rawData() const { return nullptr; }
    // The number of decoded samples.
    std::size_t rawDataSize();
    // A view that bins the mosaic at mip level `mip` (1 to 15) asks for it before it waits for
    // the samples: a decode that starts after the ask bins to the level as its rows land (when
    // the reader tells them, as the DNG reader does) and keeps the level with the samples. Asked
    // while such a decode runs, the level joins it: the decode's threads bin the rows told
    // before as well. The asking thread bins nothing, so a paint may ask.
    void askForLevel(int mip);
    // The level of the decoded samples, every row of it binned; null when the decode made none
    // (asked after it started, a reader that does not tell its rows, nothing decoded).
    std::shared_ptr<const BinnedMosaic> binnedLevel(int mip);
    // The bit depth the decoder gave its samples; 12 until it said.
    int bits() const { return m_bits.load(std::memory_order_acquire); }
    // Drops the samples once nobody uses the asset, looking again every 50 ms while somebody
    // does. The caller must not hold a use of the asset itself.
    void invalidate();
    // The reader's reason when the decode was refused and the file has not changed since
    // (the raw data's own refusal when that came first); empty otherwise.
    QString refusal();
    bool refused();
    // The error a run refused by the file completes with, so that waiters can tell it from a
    // cancelled run or one that failed for want of the process (MError::eProcessResources).
    static constexpr int kRefused = 1031;

private:
    // One pass of the run: a wait, or the decode's completion.
    TMReturnStatus decodePass();
    // Completes with kRefused, remembering the refusal.
    TMReturnStatus refuse(const QFileInfo &file, const QString &reason);

    // The raw data asset while the run waits for it; the run's own.
    AssetPtr<RawDataAsset> m_rawHold;
    TBufferedPointer<unsigned short> m_samples;
    bool m_decoded = false;
    RawRefusal m_refused;
    std::atomic<int> m_bits{kDefaultBits};
    // Bit m: level m asked for.
    std::atomic<unsigned> m_levelsAsked{0};
    // Whole levels, published with the samples.
    std::vector<std::shared_ptr<const BinnedMosaic>> m_levels;
    // The levels a running decode bins, and the rows it told before a level joined.
    struct Binning;
    const std::unique_ptr<Binning> m_binning;
};

// Why the master's raw data was refused, as its raw data assets remember it (the reader's
// reason, or "the raw data cannot be read" when the reader gave none); empty when nothing was
// refused or the file changed since.
QString rawRefusal(const AssetPtr<ImageMasterAsset> &master);
