#pragma once

// Helpers of the region manager, payload and tree model tests: a small JPEG's version made hot,
// settings built from layer and region records and applied to it without an undo step, a panel
// double that counts its refreshes, and the settings packet an undo must give back.

#include "VersionTestSupport.h"

#include "AssetHub.h"
#include "CRegionManager.h"
#include "CircularCloneRegion.h"
#include "CircularSettingsRegion.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "MUndoCommand.h"
#include "OptionList.h"
#include "PolygonCloneRegion.h"
#include "PolygonRegion.h"
#include "RegionManagerView.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "XQString.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace regionmanagertest {

// A panel that counts the manager's calls and may act on each.
class CountingView : public RegionManagerView
{
public:
    void updateControls() override
    {
        ++calls;
        if (onUpdate)
            onUpdate();
    }
    int calls = 0;
    std::function<void()> onUpdate;
};

// The manager with its notices in reach of the tests.
class ReachableManager : public CRegionManager
{
public:
    using CRegionManager::event;
    using CRegionManager::settingsChanged;
};

// A message label that records what it is asked to show.
class RecordingLabel : public TransientMessageWidget
{
public:
    explicit RecordingLabel(QStringList *shown, TransientMessageWidget::Place place) : m_shown(shown), m_place(place) {}
    void showMessage(const QString &text, double seconds) override
    {
        m_shown->append(QStringLiteral("%1 %2 %3")
                                .arg(m_place == Place::Centre ? QStringLiteral("large") : QStringLiteral("small"))
                                .arg(seconds)
                                .arg(text));
    }
    void placeOver(QObject *) override {}

private:
    QStringList *m_shown;
    TransientMessageWidget::Place m_place;
};

// An adjustment layer record (own option list, no regions) of the id, position and name.
inline SettingsLayer *layerRecord(int id, int position, const QString &name = QString())
{
    auto *layer = new SettingsLayer;
    layer->setLayerID(id);
    layer->setLayerPos(position);
    layer->setCurrentRegion(-1);
    layer->setOptions(new OptionList(true));
    layer->setName(name.isEmpty() ? QStringLiteral("Layer %1").arg(id) : name);
    return layer;
}

template <class Region>
Region *placed(Region *region, int id, int position)
{
    region->setRegionID(id);
    region->setRegionPos(position);
    return region;
}

inline SettingsRegion *circle(int id, int position, QPoint centre = QPoint(10, 10))
{
    auto *region = placed(new CircularSettingsRegion, id, position);
    region->setPoint(centre);
    return region;
}

inline SettingsRegion *polygon(int id, int position)
{
    auto *region = placed(new CPolygonRegion(QList<QPoint>{{0, 0}, {20, 0}, {20, 20}}), id, position);
    region->setInputMode(CShapeRegion::eEditShape);
    return region;
}

inline SettingsRegion *polygonClone(int id, int position)
{
    auto *region = placed(new PolygonCloneRegion, id, position);
    for (QPoint p : {QPoint(0, 0), QPoint(30, 0), QPoint(30, 30)})
        region->addPoint(p);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setOffset(QPoint(40, 5));
    return region;
}

inline SettingsRegion *circleClone(int id, int position)
{
    auto *region = placed(new CircularCloneRegion, id, position);
    region->setPoint(QPoint(60, 60));
    region->setOffset(QPoint(-20, 7));
    return region;
}

// A version of a small JPEG as the command stack's hot version, and a manager (with a counting
// panel) made before it, as the program's is.
class RegionManagerTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance();
        Commander::installHooks();
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        Commander::the()->clear();
        manager = std::make_unique<ReachableManager>();
        manager->addView(&view);
    }
    void TearDown() override
    {
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        Commander::the()->clear();
        manager.reset();
        if (m_labels) {
            CommanderNeighbours::installed().makeMessageWidget = nullptr;
            Commander::the()->createMessageWidgets();
        }
        VersionTest::TearDown();
    }

    // A new version made hot; the manager follows it.
    void makeHot()
    {
        version = madeVersion(QStringLiteral("hot%1.jpg").arg(m_made++));
        ASSERT_FALSE(version.isNull());
        settings = version->settingsAsset();
        ASSERT_FALSE(settings.isNull());
        Commander::the()->setHotness(version);
        settle();
    }

    // Applies the change (taken) to the hot version's settings as loading them would: no undo
    // step, no history step left open for an edit to fold into.
    void apply(Settings *change)
    {
        std::unique_ptr<Settings> owned(change);
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        settings->changeSettings(change);
        settings->closeCurrentHistory();
        settle();
        Commander::the()->clear();
    }

    // A change of the layers (taken), with the current layer.
    static Settings *changeOf(const QList<SettingsLayer *> &layers, int currentLayer = -1)
    {
        auto *change = new Settings(false);
        for (SettingsLayer *layer : layers)
            change->addLayer(layer);
        change->setCurrentLayer(currentLayer);
        return change;
    }

    // Adjustment layers 1 .. count - 1 at their ids' positions, after the main layer.
    void addLayers(int count)
    {
        QList<SettingsLayer *> layers;
        for (int id = 1; id < count; ++id)
            layers << layerRecord(id, id);
        apply(changeOf(layers));
    }

    // Lets the settings asset's notices reach the manager.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    Settings *live() const { return settings->settings(); }

    QString packet() const
    {
        XQString text;
        live()->writeToString(text);
        return text;
    }

    // The text of the latest command on the stack, empty when there is none.
    static QString lastCommandText()
    {
        const MUndoCommand *command = Commander::the()->command(Commander::the()->index() - 1);
        return command ? command->text() : QString();
    }

    // Undoes the latest command and expects the settings packet from before it.
    void expectUndoGives(const QString &before)
    {
        Commander::the()->undo();
        settle();
        EXPECT_EQ(packet(), before);
    }

    // Records the transient messages shown for the test's duration.
    void recordMessages()
    {
        m_labels = true;
        CommanderNeighbours::installed().makeMessageWidget = [this](const QFont &, TransientMessageWidget::Place place) {
            return std::unique_ptr<TransientMessageWidget>(new RecordingLabel(&messages, place));
        };
        Commander::the()->createMessageWidgets();
    }

    CountingView view;
    std::unique_ptr<ReachableManager> manager;
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
    QStringList messages;

private:
    bool m_labels = false;
    int m_made = 0;
};

} // namespace regionmanagertest
