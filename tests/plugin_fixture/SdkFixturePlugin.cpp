// A C++ plug-in built against the plug-in kit's include folder alone, as a plug-in made apart from
// the program is. It registers the option "fixtureMode" (int, id 1) and the filter "SdkFixture",
// placed last. Mode 0 leaves the tile alone; mode 1 writes each plane as 65535 minus the plane
// of the opposite colour (red from blue, green from green, blue from red) over the padded tile;
// mode 2 looks up the tile to the right of its own, which it never declared. What the hub
// answered outside and inside the registration windows goes, one line a call, to "calls.txt"
// beside the library.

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
    QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &, const PluginPipeSettings_0 &,
                                            PluginTile_0 &) const override
    {
        return {};
    }
    void run(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe, PluginTile_0 &tile) const override
    {
        if (mode(options) == 2) {
            pipe.tileAt(tile.col() + 1, tile.row(), tile.step(), -1);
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
        return true;
    }
    bool registerOptions() override
    {
        if (!m_hub)
            return false;
        note(QStringLiteral("option %1")
                     .arg(m_hub->addIntOption(kModeOption, QStringLiteral("fixtureMode"), QStringLiteral("Fixture mode"),
                                              QStringLiteral("What the fixture filter does"), QString(), 0, 0, 0)));
        return true;
    }
    bool finish() override { return true; }
    PluginDependency *createDependency(const QString &) override { return nullptr; }
    void toolWidgetCreated(QWidget *) override {}
    QList<QString> toolFiles() override { return {}; }
    QList<QWidget *> toolWidgets() override { return {}; }

private:
    PluginHub_0 *m_hub = nullptr;
    FixtureFilter m_filter;
};

} // namespace

extern "C" __attribute__((visibility("default"))) Plugin_0 *m5plugin()
{
    static SdkFixturePlugin s_plugin;
    return &s_plugin;
}
