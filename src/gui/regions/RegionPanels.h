#pragma once

class QObject;
class QWidget;

// What the program installs at start-up for the layer panel and the context panels.
namespace RegionPanels {

// Registers the context panel of every layer and region kind with the context-view factory
// (LayerContextViewFactory::registerMaker), so the layer panel and the region items' pop-ups make
// them.
void registerContextViews();

// The layer panel over the region manager (a CRegionManager), for the top tool bar's layers
// tool; null for another object.
QWidget *makeRegionManagerView(QObject *manager);

} // namespace RegionPanels
