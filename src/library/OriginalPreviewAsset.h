#pragma once

#include "OriginalEJpegAsset.h"

// The preview JPEG embedded in an image master's file, read from the file at every run once the
// reader has been set up from the file's EXIF; nothing is stored. Failures log nothing: the
// consumer reads error 1 from the wait list and falls back.
class OriginalPreviewAsset : public OriginalEJpegAsset
{
public:
    explicit OriginalPreviewAsset(const AssetPtr<ImageMasterAsset> &master);

    TMReturnStatus run() override;
};
