/*
 * Keeps a panel tied to a layer or region by position and carries its edits to the region manager.
 * The remember methods store positions, liveSettingsRegion turns them back into live objects for
 * an edit, and postRegion or postLayer takes the edited copy. Both post methods close the current
 * history first, so the edit starts an undo step of its own.
 */
#include "ContextViewBase.h"

#include "ContextViewFields.h"
#include "LumoraStyle.h"
#include "BrushRegion.h"
#include "CRegionManager.h"
#include "MAssert.h"
#include "RegionItemServices.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"
#include "Settings.h"
#include "ShapeRegion.h"

#include <QAbstractButton>
#include <QVBoxLayout>

// A plain cast would accept brushes too, as they derive from shapes. A null layer gives null.
template <>
CShapeRegion *regionOfKind<CShapeRegion>(ILayer *layer)
{
    auto *shape = dynamic_cast<CShapeRegion *>(layer);
    return shape && !dynamic_cast<CBrushRegion *>(shape) ? shape : nullptr;
}

ContextViewBase::ContextViewBase(QWidget *parent) : QWidget(parent) {}

// Adding the embedded panel to the layout makes it a child of this widget, so Qt deletes the two
// together.
QWidget *ContextViewBase::embedAbove(QWidget *embedded)
{
    auto *container = new QWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(embedded);
    layout->addWidget(container);
    return container;
}

void ContextViewBase::finishClonePanel(QAbstractButton *swap)
{
    LumoraStyle::Style::instance()->applyTo(this);
    swap->setIcon(QIcon(contextfields::imagesFolder() + QStringLiteral("arrows-swap.svg")));
    QMetaObject::connectSlotsByName(this);
}

CRegionManager *ContextViewBase::regionManager()
{
    return qobject_cast<CRegionManager *>(RegionItemServices::regionManager());
}

void ContextViewBase::forget()
{
    m_nLayerPos = -1;
    m_nRegionPos = -1;
}

void ContextViewBase::rememberRegion(SettingsRegion *region)
{
    CRegionManager *pManager = regionManager();
    M_ASSERT(pManager != NULL, "If the Manager is NULL something has gone terribly wrong.");
    m_nRegionPos = region->regionPos();
    SettingsLayer *pLayer = pManager->layerForRegion(region);
    M_ASSERT(pLayer != NULL, "The Region must be contained within a Layer.");
    // With no layer found, -1 makes later lookups answer null.
    m_nLayerPos = pLayer ? pLayer->layerPos() : -1;
}

void ContextViewBase::rememberLayer(SettingsLayer *layer)
{
    CRegionManager *pManager = regionManager();
    M_ASSERT(pManager != NULL, "If the Manager is NULL something has gone terribly wrong.");
    // A layer panel has no region, so liveSettingsRegion answers null after this.
    m_nRegionPos = -1;
    m_nLayerPos = layer->layerPos();
}

SettingsRegion *ContextViewBase::liveSettingsRegion(SettingsLayer *&layer) const
{
    layer = nullptr;
    if (m_nLayerPos == -1 || m_nRegionPos == -1)
        return nullptr;
    CRegionManager *manager = regionManager();
    if (!manager)
        return nullptr;
    layer = manager->getLayer(m_nLayerPos);
    // The layer can be set while the result is null, so callers should test the region and not the
    // layer alone.
    return layer ? manager->getRegion(layer, m_nRegionPos) : nullptr;
}

namespace {

// The next change of the hot version's settings opens a step of its own.
void closeHistory(CRegionManager &manager)
{
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
    AutoUser user;
    if (manager.validateSettings(version, settings, user))
        settings->closeCurrentHistory();
}

} // namespace

void ContextViewBase::postRegion(const SettingsLayer *layer, SettingsRegion *copy, const QString &caption) const
{
    CRegionManager *manager = regionManager();
    if (!manager) {
        // The copy was handed over by the caller, so it is freed when nobody can take it.
        delete copy;
        return;
    }
    // Must come before the post, or the change could join the previous step.
    closeHistory(*manager);
    manager->postRegionChange(layer, copy, caption);
}

void ContextViewBase::postLayer(SettingsLayer *copy, const QString &caption) const
{
    CRegionManager *manager = regionManager();
    if (!manager) {
        delete copy;
        return;
    }
    closeHistory(*manager);
    manager->postLayerChange(copy, caption);
}
