#pragma once

// Helpers of the filter tests: settings with option lists over the factory tables, pipe settings
// for a kind of file, a camera reader whose white-balance answers the test sets, and planar tiles.

#include "CameraReader.h"
#include "FactoryTables.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Settings.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace filtertest {

// Settings whose layers (id = position) get their options from a setter each; a null setter
// gives a layer without option list.
class LayeredSettings
{
public:
    using Setter = std::function<void(OptionList &)>;
    explicit LayeredSettings(const std::vector<Setter> &layers)
    {
        Settings source;
        for (size_t i = 0; i < layers.size(); ++i) {
            OptionList *options = nullptr;
            if (layers[i]) {
                options = new OptionList(true);
                layers[i](*options);
            }
            QMap<int, SettingsRegion *> none;
            auto *layer = new SettingsLayer(options, none);
            layer->setLayerID(int(i));
            layer->setLayerPos(int(i));
            source.addLayer(layer);
        }
        settings = std::make_unique<ProcessingSettings>(&source);
    }
    SettingsLayer *layer(int id) const { return settings->layerByID(id); }

    std::unique_ptr<ProcessingSettings> settings;
};

// Pipe settings without version for a camera text: "GenericJpeg", "GenericTiff", "Other", or a
// raw camera's.
class FilePipe
{
public:
    explicit FilePipe(const char *camera, int tile = 16, int pad = 4)
        : pipe(0, false, QSize(tile, tile), pad, m_version, MString(camera), nullptr)
    {
    }

private:
    BaseAssetPtr m_version;

public:
    PipeSettings pipe;
};

// A reader whose white-balance multipliers and profile names the test sets.
class WbReader : public CameraReader
{
public:
    WbReader() : CameraReader(MString("/nowhere/file.raw")) {}
    void setBase(float r, float g, float b)
    {
        m_oWbRed = r;
        m_oWbGreen = g;
        m_oWbBlue = b;
    }
    void getWB(float &r, float &g, float &b, int mode) override
    {
        lastMode = mode;
        r = preset[0];
        g = preset[1];
        b = preset[2];
    }
    void getOWB(float &r, float &g, float &b) override
    {
        r = shot[0];
        g = shot[1];
        b = shot[2];
    }
    void getAsShotWBGains(float &r, float &b) override
    {
        r = asShotGains[0];
        b = asShotGains[1];
    }
    MString getCameraProfileNew(int) override { return cameraProfile; }
    MString getCameraProfile() override { return embeddedName; }
    QByteArray profileData() const override { return embeddedBytes; }

    float preset[3] = {1, 1, 1};
    float shot[3] = {1, 1, 1};
    float asShotGains[2] = {1, 1};
    int lastMode = -1;
    MString cameraProfile;
    MString embeddedName;
    QByteArray embeddedBytes;
};

inline uint16_t &sampleAt(MImage &image, int c, int x, int y)
{
    return image.data16()[c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x];
}

// A three-plane tile of the given size and padding, every padded sample from f(c, x, y) with x, y
// counted from the padded corner.
inline std::unique_ptr<MImage> makeTile(int width, int height, int pad, const std::function<uint16_t(int, int, int)> &f)
{
    auto image = std::make_unique<MImage>(1, width, height, 3, 2, true, pad);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image->paddedHeight(); ++y)
            for (int x = 0; x < image->paddedWidth(); ++x)
                sampleAt(*image, c, x, y) = f(c, x, y);
    return image;
}

// Every padded sample of the image, plane by plane and row by row: the order of the models' lines.
inline std::vector<uint16_t> paddedSamples(const MImage &image)
{
    std::vector<uint16_t> out;
    out.reserve(std::size_t(image.numChannels()) * image.paddedWidth() * image.paddedHeight());
    for (int c = 0; c < image.numChannels(); ++c)
        for (int y = 0; y < image.paddedHeight(); ++y) {
            const uint16_t *row = image.data16() + c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords();
            out.insert(out.end(), row, row + image.paddedWidth());
        }
    return out;
}

// How a model's output line (numbers separated by blanks) differs from the samples: the number of
// samples that differ and the first of them (-1 when none); a line of another length differs
// everywhere.
struct ModelDifference
{
    int count = 0;
    int first = -1;
};
// A model writes "a/b" for an entry whose exact value lies within the rounding error of double
// arithmetic from the point where a rounds to b: either is right there.
inline ModelDifference differenceFromModel(const QString &line, const std::vector<uint16_t> &samples)
{
    const QStringList fields = line.split(' ');
    ModelDifference difference;
    if (fields.size() != qsizetype(samples.size()))
        return {int(samples.size()), 0};
    for (size_t k = 0; k < samples.size(); ++k) {
        const QString &field = fields[qsizetype(k)];
        const qsizetype slash = field.indexOf(u'/');
        const bool same = slash < 0 ? field.toInt() == samples[k]
                                    : (field.left(slash).toInt() == samples[k] || field.mid(slash + 1).toInt() == samples[k]);
        if (!same && difference.count++ == 0)
            difference.first = int(k);
    }
    return difference;
}

} // namespace filtertest
