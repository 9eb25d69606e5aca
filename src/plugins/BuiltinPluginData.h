#pragma once

#include "AssetPtr.h"
#include "PluginData.h"

class ExifAsset;
class HistogramAsset;

// The built-in plug-in's histogram data: the version's histogram at the step of a main-pipeline
// filter, counted at the smallest mip level, copied into plain numbers. It holds the histogram
// asset only while a run waits for it.
class HistogramDataImpl : public HistogramData
{
public:
    explicit HistogramDataImpl(const QString &filterName);
    ~HistogramDataImpl() override;

    QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override
    {
        return {};
    }
    // Waits (throws the wait) until the histogram is counted; 1 then, 3 without a version or
    // filter.
    int run(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) override;
    bool requiresDisk() const override { return false; }
    QString filterName() const override { return m_filterName; }

    const QVector<unsigned int> &redBins() const override { return m_bins[0]; }
    const QVector<unsigned int> &greenBins() const override { return m_bins[1]; }
    const QVector<unsigned int> &blueBins() const override { return m_bins[2]; }
    const QVector<unsigned int> &lumaBins() const override { return m_bins[3]; }
    int totalSamples() const override { return m_total; }
    int maxRed() const override { return m_maxCount[0]; }
    int maxGreen() const override { return m_maxCount[1]; }
    int maxBlue() const override { return m_maxCount[2]; }
    int maxLuma() const override { return m_maxCount[3]; }
    uint16_t minRedValue() const override { return m_minValue[0]; }
    uint16_t minGreenValue() const override { return m_minValue[1]; }
    uint16_t minBlueValue() const override { return m_minValue[2]; }
    uint16_t minLumaValue() const override { return m_minValue[3]; }
    uint16_t maxRedValue() const override { return m_maxValue[0]; }
    uint16_t maxGreenValue() const override { return m_maxValue[1]; }
    uint16_t maxBlueValue() const override { return m_maxValue[2]; }
    uint16_t maxLumaValue() const override { return m_maxValue[3]; }

private:
    QString m_filterName;
    AssetPtr<HistogramAsset> m_histogram;
    QVector<unsigned int> m_bins[4];
    int m_total = 0;
    int m_maxCount[4] = {};
    uint16_t m_maxValue[4] = {};
    uint16_t m_minValue[4] = {};
};

// The built-in plug-in's metadata data: the image master's EXIF list, read on the file input
// resource.
class ExifDataImpl : public ExifData
{
public:
    ExifDataImpl();
    ~ExifDataImpl() override;

    QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override
    {
        return {};
    }
    // Waits for the master's EXIF asset; 1, also for a version without a master.
    int run(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) override;
    bool requiresDisk() const override { return true; }
    QString filterName() const override { return QString(); }
    PluginOptionList_0 *exif() const override;

private:
    AssetPtr<ExifAsset> m_exif;
};
