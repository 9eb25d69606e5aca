#pragma once

// What the benchmarks over rendered files share: a source step of a fixed size that always runs,
// and a file's bytes as an IO data asset, loaded by its run as a cached preview's would be.

#include "IoAsset.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "TMWaitList.h"

#include <QByteArray>
#include <QSize>

#include <utility>

namespace lumorabench {

template <class Source>
class FileSizedSource : public Source
{
public:
    explicit FileSizedSource(QSize size) : m_size(size) {}
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    QSize size(const ProcessingSettings &, const PipeSettings &, const QSize &) const override { return m_size; }

private:
    QSize m_size;
};

class FileBytesAsset : public IoDataAsset
{
public:
    FileBytesAsset(QByteArray bytes, Allocator *allocator) : IoDataAsset(BaseAssetPtr(), allocator), m_bytes(std::move(bytes))
    {
    }
    TMReturnStatus run() override
    {
        buffer().allocate(std::size_t(m_bytes.size()), -1);
        buffer().copy(reinterpret_cast<const unsigned char *>(m_bytes.constData()), std::size_t(m_bytes.size()));
        setLoaded(true);
        waitList()->lock()->lock();
        waitList()->setError(0);
        return TMReturnStatus(TmTask::Complete, waitList());
    }

private:
    QByteArray m_bytes;
};

} // namespace lumorabench
