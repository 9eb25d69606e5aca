#pragma once

#include "IoAsset.h"

class VersionAsset;

// The bytes of a version's cached thumbnail: the blob of the Thumb row that the version's row
// names, stored there by the version writer. A child of the version in the "Heavy Asset"
// allocator; a loaded asset is never reloaded (the version drops it when the writer stores a new
// blob). Error 1 when there is no blob; a version row without a thumbnail id completes with
// error 0 and leaves the asset not valid, since nobody asks for the blob then.
class VersionThumbJpegAsset : public IoDataAsset
{
public:
    explicit VersionThumbJpegAsset(const AssetPtr<VersionAsset> &version);

    TMReturnStatus run() override;
    QString caption() override;
    // The parent as a version; empty when it is missing or of another kind.
    AssetPtr<VersionAsset> version() const;
};
