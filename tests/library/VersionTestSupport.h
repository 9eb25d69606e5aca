#pragma once

// Test helpers of the version asset: stand-ins for the children whose classes come later, and a
// catalog with an image master and version rows.

#include "AssetTestSupport.h"
#include "LibraryTestSupport.h"
#include "MasterTestSupport.h"

#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "TileStack.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <functional>
#include <mutex>

namespace librarytest {

// A layer for a settings change, with the id as its position and an empty option list to fill.
inline SettingsLayer *changeLayer(int id)
{
    auto *layer = new SettingsLayer;
    layer->setLayerID(id);
    layer->setLayerPos(id);
    layer->setOptions(new OptionList(true));
    return layer;
}

// An allocator that keeps its assets until their last reference and says whether they are
// lightweight.
class WeightAllocator : public assettest::ProbeAllocator
{
public:
    explicit WeightAllocator(bool light) : m_light(light) {}
    bool lightweightAssets() override { return m_light; }

private:
    bool m_light;
};

inline WeightAllocator &lightAllocator()
{
    static WeightAllocator *const allocator = lumoratest::keepForProcess(new WeightAllocator(true));
    return *allocator;
}

inline WeightAllocator &heavyAllocator()
{
    static WeightAllocator *const allocator = lumoratest::keepForProcess(new WeightAllocator(false));
    return *allocator;
}

// Installs stand-ins for every later child of a version for the life of the object, and records
// what the version asks of them ("reset thumb 2", "invalidate histogram", ...). The thumbnail and
// the plug-in data are lightweight, the other children heavy.
class VersionChildDoubles
{
public:
    VersionChildDoubles()
    {
        VersionChildMakers &makers = VersionChildMakers::installed();
        m_saved = makers;
        auto make = [](Allocator *allocator) {
            return [allocator](const AssetPtr<VersionAsset> &version) -> Asset * {
                return new KindAsset(CatalogKind::None, allocator, BaseAssetPtr(version.get()));
            };
        };
        makers.versionWriter = make(&heavyAllocator());
        makers.settingsWriter = make(&heavyAllocator());
        makers.thumbJpeg = make(&heavyAllocator());
        makers.thumb = make(&lightAllocator());
        makers.previewJpeg = make(&heavyAllocator());
        makers.preview = make(&heavyAllocator());
        makers.pluginData = make(&lightAllocator());
        makers.histogram = [this](const AssetPtr<VersionAsset> &version, int step, int mip) -> Asset * {
            record(QStringLiteral("histogram %1 %2").arg(step).arg(mip));
            return new KindAsset(CatalogKind::None, &heavyAllocator(), BaseAssetPtr(version.get()));
        };
        makers.claravix = [this](const AssetPtr<VersionAsset> &version, int step, bool crop) -> Asset * {
            record(QStringLiteral("claravix %1 %2").arg(step).arg(crop));
            return new KindAsset(CatalogKind::None, &heavyAllocator(), BaseAssetPtr(version.get()));
        };
        auto renderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
            return new KindAsset(CatalogKind::None, &heavyAllocator(), BaseAssetPtr(stack.get()));
        };
        makers.jpegRenderer = renderer;
        makers.tiffRenderer = renderer;
        makers.healingRenderer = renderer;
        makers.resetPreview = [this](Asset *) { record(QStringLiteral("reset preview")); };
        makers.resetThumb = [this](Asset *, int kind) { record(QStringLiteral("reset thumb %1").arg(kind)); };
        makers.invalidateHistogram = [this](Asset *) { record(QStringLiteral("invalidate histogram")); };
        makers.invalidatePluginData = [this](Asset *, int step) {
            record(QStringLiteral("invalidate plug-in data %1").arg(step));
        };
    }
    ~VersionChildDoubles() { VersionChildMakers::installed() = m_saved; }
    VersionChildDoubles(const VersionChildDoubles &) = delete;
    VersionChildDoubles &operator=(const VersionChildDoubles &) = delete;

    // What was recorded since the last call.
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_log, QStringList());
    }
    int count(const QString &entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_log.count(entry));
    }

private:
    void record(const QString &entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log << entry;
    }

    VersionChildMakers m_saved;
    std::mutex m_mutex;
    QStringList m_log;
};

// Changes the version's main-layer options as the user's edit does: a change of layer 0 holding
// the options the function sets.
inline void changeMainOptions(const AssetPtr<VersionAsset> &version, const std::function<void(OptionList &)> &set)
{
    Settings change(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(0);
    layer->setLayerPos(0);
    layer->setOptions(new OptionList(true));
    set(*layer->options());
    change.addLayer(layer);
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    AutoUser user;
    settings->waitBlock(user);
    settings->changeSettings(&change);
}

// Stand-ins for the version and settings writers, for tests of versions that store nothing (their
// catalog goes before a writer would run); answers the makers installed before.
inline VersionChildMakers installStandInWriters()
{
    const VersionChildMakers saved = VersionChildMakers::installed();
    auto standIn = [](const AssetPtr<VersionAsset> &version) -> Asset * {
        return new KindAsset(CatalogKind::None, &heavyAllocator(), BaseAssetPtr(version.get()));
    };
    VersionChildMakers::installed().versionWriter = standIn;
    VersionChildMakers::installed().settingsWriter = standIn;
    return saved;
}

// A catalog with a folder of image files (MasterTest) and versions of its masters, made through
// the registered version allocator, with stand-ins for the later children.
// Versions of files in the test folder, with whatever children the version makers give them.
class VersionMakingTest : public MasterTest
{
protected:
    // A version of the file, copied into the folder under the name first when the source is
    // given; its master is loaded. Empty (with a failure) when something did not work.
    AssetPtr<VersionAsset> versionOf(const QString &name, const QString &source = QString())
    {
        if (!source.isEmpty())
            copyInto(source, name);
        const AssetPtr<ImageMasterAsset> master = importedMaster(name);
        if (master.isNull())
            return AssetPtr<VersionAsset>();
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = master->createVersion(settings, DbID());
        EXPECT_TRUE(id.isValid());
        const BaseAssetPtr version = VersionAllocator::instance()->findAsset(id);
        return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(version.asset()));
    }

    // A version of a plain JPEG of the size and colour written into the folder under the name.
    AssetPtr<VersionAsset> madeVersion(const QString &name, QSize size = QSize(32, 24), QColor colour = Qt::darkCyan)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(pathOf(name), "JPG"));
        return versionOf(name);
    }
};

// Versions whose later children are the stand-ins above.
class VersionTest : public VersionMakingTest
{
protected:
    VersionChildDoubles m_children;
};

// Version tests over the shared camera files; skipped with a message when they are missing.
class VersionOnImagesTest : public VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
    }
};

} // namespace librarytest
