// A C++ plug-in built against the plug-in kit's include folder alone, as a plug-in made apart from
// the program is. It registers the option "fixtureMode" (int, id 1) and the filter "SdkFixture",
// placed last. Mode 0 leaves the tile alone; mode 1 writes each plane as 65535 minus the plane
// of the opposite colour (red from blue, green from green, blue from red) over the padded tile;
// mode 2 looks up the tile to the right of its own, which it never declared; mode 3 declares its
// own place and the one to its right at the step before, looks both up and notes the run. The
// layer filter "SdkFixtureLayer", placed just before "SdkFixture", runs for every layer whose
// "fixtureMode" is 4 and notes the layer's position and whether the blend was asked for. What
// the hub answered outside and inside the registration windows goes, one line a call, to
// "calls.txt" beside the library. Its tool form "SdkFixture.ui" edits the mode.

#include "PluginHub.h"
#include "PluginImage.h"
#include "Plugin_0.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

constexpr int kModeOption = 1;

QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

void note(const QString &line)
{
    QFile calls(libraryFolder() + QStringLiteral("/calls.txt"));
    if (calls.open(QIODevice::Append | QIODevice::Text))
        calls.write((line + u'\n').toUtf8());
}

class FixtureFilter : public PluginFilter_0
{
public:
    int group = 0;

    int mode(const PluginImageSettings_0 &options) const
    {
        const PluginOptionList_0 *main = options.options(0);
        bool found = false;
        return main ? main->getInt(kModeOption, group, found) : 0;
    }

    QString name() const override { return QStringLiteral("SdkFixture"); }
    bool needsToRun(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &) const override
    {
        return mode(options) != 0;
    }
    bool isSlow(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    bool isLargeRadius(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    bool isPixelSource(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    QTransform transform(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, const QSize &) const override
    {
        return QTransform();
    }
    QSize size(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, const QSize &input) const override
    {
        return input;
    }
    QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe,
                                            PluginTile_0 &tile) const override
    {
        QList<PluginDependency *> tiles;
        if (mode(options) == 3)
            for (int column : {tile.col(), tile.col() + 1})
                if (PluginTile_0 *before = pipe.tileAt(column, tile.row(), tile.step() - 1, -1))
                    tiles << before;
        return tiles;
    }
    void run(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe, PluginTile_0 &tile) const override
    {
        if (mode(options) == 2) {
            pipe.tileAt(tile.col() + 1, tile.row(), tile.step(), -1);
            return;
        }
        if (mode(options) == 3) {
            const bool both = pipe.tileAt(tile.col(), tile.row(), tile.step() - 1, -1)
                              && pipe.tileAt(tile.col() + 1, tile.row(), tile.step() - 1, -1);
            note(QStringLiteral("run 3 %1").arg(both));
            return;
        }
        PluginImage_0 *image = tile.image();
        if (!image || image->bytesPerChannel() != 2 || image->numChannels() != 3 || !image->planer())
            return;
        uint16_t *planes[3];
        for (int c = 0; c < 3; ++c)
            planes[c] = image->data16() + c * image->planeWords();
        for (int y = 0; y < image->paddedHeight(); ++y)
            for (int x = 0; x < image->paddedWidth(); ++x) {
                const std::ptrdiff_t at = std::ptrdiff_t(y) * image->rowWords() + x;
                const uint16_t red = planes[0][at];
                const uint16_t green = planes[1][at];
                const uint16_t blue = planes[2][at];
                planes[0][at] = uint16_t(65535 - blue);
                planes[1][at] = uint16_t(65535 - green);
                planes[2][at] = uint16_t(65535 - red);
            }
    }
};

class FixtureLayerFilter : public PluginLayerFilter_0
{
public:
    int group = 0;

    QString name() const override { return QStringLiteral("SdkFixtureLayer"); }
    bool needsToRunLayer(const PluginImageSettings_0 &, const PluginPipeSettings_0 &,
                         const PluginOptionList_0 &layerOptions) const override
    {
        bool found = false;
        return layerOptions.getInt(kModeOption, group, found) == 4;
    }
    bool isSlow(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    bool isLargeRadius(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &, const PluginPipeSettings_0 &,
                                            PluginTile_0 &) const override
    {
        return {};
    }
    void runLayer(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, PluginTile_0 &tile,
                  const PluginOptionList_0 &, int layerPosition) const override
    {
        note(QStringLiteral("layer %1 blend %2").arg(layerPosition).arg(tile.needsBlending()));
    }
};

class SdkFixturePlugin : public Plugin_0
{
public:
    int priority() override { return 10; }
    QString name() override { return QStringLiteral("SdkFixture"); }
    QString group() override { return QStringLiteral("SdkFixture"); }
    bool init(PluginHub_0 *hub, int, int groupId, const QString &) override
    {
        m_hub = hub;
        m_filter.group = groupId;
        m_layerFilter.group = groupId;
        note(QStringLiteral("hub %1").arg(hub ? 1 : 0));
        if (hub) {
            note(QStringLiteral("addFilter in init %1").arg(hub->addFilter(&m_filter, PluginHub_0::PlaceLast, QString())));
            note(QStringLiteral("addIntOption in init %1")
                         .arg(hub->addIntOption(2, QStringLiteral("late"), QString(), QString(), QString(), 0, 0, 0)));
        }
        return true;
    }
    bool registerFilters() override
    {
        if (!m_hub)
            return false;
        note(QStringLiteral("before unknown %1")
                     .arg(m_hub->addFilter(&m_filter, PluginHub_0::PlaceBefore, QStringLiteral("NoSuchFilter"))));
        note(QStringLiteral("last %1").arg(m_hub->addFilter(&m_filter, PluginHub_0::PlaceLast, QString())));
        note(QStringLiteral("layer before %1")
                     .arg(m_hub->addFilter(&m_layerFilter, PluginHub_0::PlaceBefore, QStringLiteral("SdkFixture"))));
        return true;
    }
    bool registerOptions() override
    {
        if (!m_hub)
            return false;
        note(QStringLiteral("option %1")
                     .arg(m_hub->addIntOption(kModeOption, QStringLiteral("fixtureMode"), QStringLiteral("Fixture mode"),
                                              QStringLiteral("What the fixture filter does"),
                                              // The stage names the step a change of it reaches.
                                              QStringLiteral("SdkFixture"), 0, 0, 0)));
        return true;
    }
    bool finish() override { return true; }
    PluginDependency *createDependency(const QString &) override { return nullptr; }
    void toolWidgetCreated(QWidget *) override {}
    // Its form, in the bundle's "ui" folder when the bundle ships it.
    QList<QString> toolFiles() override { return {QStringLiteral("SdkFixture.ui")}; }
    QList<QWidget *> toolWidgets() override { return {}; }

private:
    PluginHub_0 *m_hub = nullptr;
    FixtureFilter m_filter;
    FixtureLayerFilter m_layerFilter;
};

} // namespace

extern "C" __attribute__((visibility("default"))) Plugin_0 *m5plugin()
{
    static SdkFixturePlugin s_plugin;
    return &s_plugin;
}
