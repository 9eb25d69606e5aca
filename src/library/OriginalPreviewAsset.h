#pragma once

#include "OriginalEJpegAsset.h"

// The preview JPEG embedded in an image master's file, read from the file at every run once the
// reader has been set up from the file's EXIF; nothing is stored. A preview that lies in the
// master's raw data (a JPEG file's large thumbnail, in the file's bytes) is copied from there
// while those bytes are read or held already (the view reads the file ahead of its first frame),
// instead of being read a second time; otherwise only its own bytes are read. Failures log
// nothing: the consumer reads error 1 from the wait list and falls back.
class OriginalPreviewAsset : public OriginalEJpegAsset
{
public:
    explicit OriginalPreviewAsset(const AssetPtr<ImageMasterAsset> &master);

    TMReturnStatus run() override;

private:
    // The raw-data read this run waits for; only while a run lasts.
    BaseAssetPtr m_fileBytes;
};
