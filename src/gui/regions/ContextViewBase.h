#pragma once

#include "LayerContextViewFactory.h"

#include <QWidget>

class CRegionManager;
class QAbstractButton;
class CShapeRegion;
class SettingsLayer;
class SettingsRegion;

// What every context panel of a layer or region shares: the positions of the layer and region it
// shows, and the steps of showing one and of editing it. A panel remembers positions and never
// pointers, since the hot version's layers and regions are rebuilt after every settings change:
// each edit looks its layer and region up again through the region manager, and does nothing
// when they are gone or have changed kind. Edits are made on a copy of the region (or layer) and
// handed to the region manager, which pushes one undoable settings change; the panel then shows
// the stored values when its host updates it again, never its own edit.
//
// Made by the context-view factory without a parent; the host (the layer panel's box, a region
// item's pop-up) owns it through Qt. GUI thread only.
class ContextViewBase : public QWidget, public ILayerContextView
{
public:
    explicit ContextViewBase(QWidget *parent = nullptr);

    // The shown layer's position (or that of the layer holding the shown region), and the shown
    // region's position in it; -1 for none.
    int layerPosition() const { return m_nLayerPos; }
    int regionPosition() const { return m_nRegionPos; }

    // The program's region manager, null while there is none.
    static CRegionManager *regionManager();

protected:
    // For a clone panel: lays the embedded panel of its region kind out above a container for
    // the clone panel's own form, and answers the container.
    QWidget *embedAbove(QWidget *embedded);
    // The swap button's picture, and the clone panel's handlers connected to its form's controls
    // by name (they stand in the container, where the form's own step looked for them).
    void finishClonePanel(QAbstractButton *swap);

    // Shows nothing: every edit does nothing until the next successful update.
    void forget();
    // Remembers where the region (or layer) stands.
    void rememberRegion(SettingsRegion *region);
    void rememberLayer(SettingsLayer *layer);

    // The live layer at the remembered position and its region at the remembered position, of the
    // panel's kind; null when either position is -1 or nothing of that kind stands there.
    template <class Region>
    Region *liveRegion(SettingsLayer *&layer) const;
    SettingsRegion *liveSettingsRegion(SettingsLayer *&layer) const;

    // Hands the edited copy (taken) to the region manager as one undoable change of its own:
    // each panel edit is one thing the user did, so it is never folded into the step before it
    // as the moves of a drag are.
    void postRegion(const SettingsLayer *layer, SettingsRegion *copy, const QString &caption) const;
    void postLayer(SettingsLayer *copy, const QString &caption) const;

    int m_nLayerPos = -1;
    int m_nRegionPos = -1;
};

// The region, as the kind the panels tell apart: brush regions are shape regions to the model but
// have a panel of their own, so they are no shape to the shape panels.
template <class Region>
Region *regionOfKind(ILayer *layer)
{
    return dynamic_cast<Region *>(layer);
}
template <>
CShapeRegion *regionOfKind<CShapeRegion>(ILayer *layer);

template <class Region>
Region *ContextViewBase::liveRegion(SettingsLayer *&layer) const
{
    return regionOfKind<Region>(liveSettingsRegion(layer));
}

// A copy of the region to edit, of the same kind. The kinds' duplicate() keeps the kind, so a
// failing cast is a broken invariant; the condition names the panel's variable.
#define CONTEXT_VIEW_COPY(Kind, variable, region)                                                  \
    Kind *variable = dynamic_cast<Kind *>((region)->duplicate());                                  \
    M_ASSERT(variable != NULL, "The dynamic_cast of the duplicate() should never fail.")
