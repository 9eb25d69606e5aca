#include "BuiltinPluginData.h"

#include "ExifAsset.h"
#include "ExifList.h"
#include "HistogramAsset.h"
#include "ImageMasterAsset.h"
#include "ImagePipeline.h"
#include "MAssert.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "PluginOptionListImpl.h"
#include "PluginPipeSettingsImpl.h"
#include "StepAssetWait.h"
#include "TMMangler.h"
#include "VersionAsset.h"

namespace {

constexpr int kBins = 256;

VersionAsset *versionOf(const PluginPipeSettings_0 &pipe)
{
    auto *view = dynamic_cast<const PluginPipeSettingsImpl *>(&pipe);
    return view ? dynamic_cast<VersionAsset *>(view->settings()->pipeVersion()) : nullptr;
}

} // namespace

HistogramDataImpl::HistogramDataImpl(const QString &filterName) : m_filterName(filterName)
{
    for (QVector<unsigned int> &bins : m_bins)
        bins = QVector<unsigned int>(kBins, 0u);
}

HistogramDataImpl::~HistogramDataImpl() = default;

int HistogramDataImpl::run(const PluginImageSettings_0 &, const PluginPipeSettings_0 &pipe)
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    if (!m_histogram) {
        VersionAsset *version = versionOf(pipe);
        const PipeFilter *filter = Pipe::instance().filter(m_filterName);
        if (!version || !filter)
            return 3;
        m_histogram = AssetPtr<HistogramAsset>(new HistogramAsset(AssetPtr<VersionAsset>(version), filter->step(), 4));
    }
    AutoUser user;
    if (!stepwait::awaitAsset(BaseAssetPtr(m_histogram.get()), user)) {
        m_histogram.clear();
        return 3;
    }
    const HistogramAssetData data = m_histogram->data();
    const uint32_t *tables[4] = {data.r(), data.g(), data.b(), data.s()};
    m_total = int(data.samples());
    for (int c = 0; c < 4; ++c) {
        int lowest = -1, highest = -1;
        unsigned most = 0;
        for (int i = 0; i < kBins; ++i) {
            const unsigned count = tables[c][i];
            m_bins[c][i] = count;
            most = std::max(most, count);
            if (count != 0) {
                if (lowest < 0)
                    lowest = i;
                highest = i;
            }
        }
        m_maxCount[c] = int(most);
        // The sample values are those of the bins' scale, the lowest and highest bin counted;
        // with nothing counted the minimum is 65536, which reads 0 in 16 bits.
        m_minValue[c] = uint16_t(lowest < 0 ? 65536 : lowest << data.shift());
        m_maxValue[c] = uint16_t(highest < 0 ? 0 : ((highest + 1) << data.shift()) - 1);
    }
    m_histogram.clear();
    return 1;
}

ExifDataImpl::ExifDataImpl() = default;

ExifDataImpl::~ExifDataImpl() = default;

int ExifDataImpl::run(const PluginImageSettings_0 &, const PluginPipeSettings_0 &pipe)
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    if (!m_exif)
        if (VersionAsset *version = versionOf(pipe))
            if (const AssetPtr<ImageMasterAsset> master = version->imageMaster())
                m_exif = master->exifAsset();
    if (!m_exif)
        return 1;
    AutoUser user;
    stepwait::awaitAsset(BaseAssetPtr(m_exif.get()), user);
    return 1;
}

PluginOptionList_0 *ExifDataImpl::exif() const
{
    if (!m_exif || !m_exif->valid() || !m_exif->exifList())
        return nullptr;
    return m_exif->exifList()->proxy();
}
