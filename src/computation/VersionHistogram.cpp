// The version's histogram child: its maker and the invalidation a settings change asks for,
// installed while the library loads, before any version can ask for them.

#include "HistogramAsset.h"
#include "VersionAsset.h"

namespace {

struct VersionHistogramMakers {
    VersionHistogramMakers()
    {
        VersionChildMakers &makers = VersionChildMakers::installed();
        makers.histogram = [](const AssetPtr<VersionAsset> &version, int step, int mip) -> Asset * {
            return new HistogramAsset(version, step, mip);
        };
        makers.invalidateHistogram = [](Asset *histogram) {
            if (auto *asset = dynamic_cast<HistogramAsset *>(histogram))
                asset->invalidate();
        };
    }
};

const VersionHistogramMakers s_versionHistogramMakers;

} // namespace
