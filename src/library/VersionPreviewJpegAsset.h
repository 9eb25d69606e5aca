#pragma once

#include "IoAsset.h"

class ContainerAsset;
class VersionAsset;

// The bytes of a version's cached preview: the file that the version writer stores in the
// ".cache.noindex" folder of the folder holding the image (for a stacked version, the folder of
// the stack's parent). A child of the version in the "Heavy Asset" allocator; a loaded asset is
// never reloaded. Error 1 when the file is missing or cannot be read; a 0-byte file loads.
//
// The run holds the asset mutex, then the path read lock, from the file-name look-up to the end
// of the read.
class VersionPreviewJpegAsset : public IoDataAsset
{
public:
    explicit VersionPreviewJpegAsset(const AssetPtr<VersionAsset> &version);
    ~VersionPreviewJpegAsset() override;

    TMReturnStatus run() override;
    // The parent as a version; empty when it is missing or of another kind.
    AssetPtr<VersionAsset> version() const;

private:
    // Reads the file into the buffer: error 0 or 1.
    int readFile(VersionAsset &owner, const AssetPtr<PathAsset> &folder);

    // The folder container whose folder holds the file; found once, kept across runs.
    AssetPtr<ContainerAsset> m_container;
};
