#pragma once

#include "IoAsset.h"
#include "VersionWriteBack.h"

#include <atomic>
#include <functional>

class ContainerAsset;
class ImageMasterAsset;
class JpegOutputAsset;
class VersionAsset;

// Writes a changed version back: its settings when dirty, its thumbnail into the catalog's Thumb
// table and its preview into the preview cache file beside the image, both as JPEG rendered
// through the post pipeline at the working space 0 profile, then the version row when the
// thumbnail got a new Thumb row, and marks the version clean. A child of the version, made by
// VersionAsset::versionWriterAsset and run on the cache writers' resource by the preview
// requestor; it is valid while its version is clean.
//
// A write may take several runs: a run that must wait for another asset ends and starts again
// from the top when woken, keeping the output and the container it made. The preview renders at
// mip 2, or lower while the image is narrower than 512 there; the thumbnail is the preview's
// developed pixels reduced (block means) to the first mip level (at most 4) where the larger
// side is at most 512, encoded with the same profile.
//
// The preview file is a cache made again from the image, written on the writer's own worker as a
// cache file (cachefile::write: a new one unnamed, then linked whole, with no sync; one that
// replaces a file through the checked save): a failure is logged with the path and the reason and
// leaves any old file, and the write goes on (the thumbnail is stored and the version cleaned),
// so that a read-only folder does not keep the version dirty.
//
// Errors: 1 without version, master, container, or when the master's file is gone (nothing is
// written); the error type of an MError while the outputs are made or the thumbnail is stored;
// kThumbnailNotStored when the catalog did not take the thumbnail (the preview file may be
// written; the version stays dirty, so that the next write stores it); the error of an asset it
// waited for that failed. The flags are atomic; the asset mutex guards the outputs and the
// container; the catalog writes of a thumbnail are one transaction, shared with the thumbnails
// other writers store at the same time (ThumbnailCommits).
class VersionWriterAsset : public IoAsset, public RecordWriter
{
public:
    static constexpr int kThumbnailNotStored = 2;

    explicit VersionWriterAsset(const AssetPtr<VersionAsset> &version);
    ~VersionWriterAsset() override;

    TMReturnStatus run() override;
    // The cache writers' resource, so that the writes of several versions and their syncs run
    // side by side, apart from the IO thread that reads the photographer's files.
    TMResource *resource() const override;
    // The version is gone or clean.
    bool valid() override;
    QString caption() override { return QStringLiteral("VersionWriter"); }

    // The parent version; empty once it is gone.
    AssetPtr<VersionAsset> version() const;

    // --- RecordWriter ---
    bool doOver() const override { return m_doOver.load(std::memory_order_acquire); }
    void setDoOver(bool doOver) override { m_doOver.store(doOver, std::memory_order_release); }
    BaseAssetPtr writtenVersion() override { return parent(); }

    // The thumbnail's mip level for the larger side of the mip-0 image: halved until at most 512,
    // at most four times.
    static int thumbnailMip(int largerSide);
    // The preview's mip level from the image width at a mip level: 2, or lower while narrower
    // than 512.
    static int previewMip(const std::function<int(int mip)> &widthAt);

private:
    // Makes the two outputs when missing; throws MError.
    void makeOutputs(const AssetPtr<VersionAsset> &version);
    void writePreviewFile(const AssetPtr<VersionAsset> &version);
    // The thumbnail into the version's own row, and the master's quick thumbnail let go when it
    // no longer serves a version, in one transaction shared with the other writers storing
    // thumbnails meanwhile (ThumbnailCommits, OriginalThumbAsset::supersede; the writer's mutex
    // is held only to take the bytes); true when the version's row names it.
    bool storeThumbnail(const AssetPtr<VersionAsset> &version, ImageMasterAsset &master);
    // Ends the write with the error: the outputs and the container are let go.
    TMReturnStatus finish(int error);

    AssetPtr<JpegOutputAsset> m_previewOutput;
    // The version's own stack at the preview's level, which the preview's post stack develops:
    // held while the outputs are, so that it is not let go between the post stack's runs and made
    // again, which decoded the file again from its first line.
    AssetPtr<TileStack> m_sourceStack;
    // How many times the thumbnail's level halves the preview's.
    int m_thumbShift = 0;
    AssetPtr<ContainerAsset> m_container;
    std::atomic<bool> m_doOver{false};
};
