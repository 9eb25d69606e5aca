/*
 * Builds and drives the layer panel: a tree of layers and regions, edit buttons, cursor tools, and
 * a box holding the context panel of the current item. Button clicks go to the region manager, and
 * updateControls redraws everything from the manager's current layer and region. Selection runs
 * both ways: a choice in the tree becomes the manager's current item, and updateTreeSelection puts
 * the manager's item back with signals blocked, so the two do not chase each other. Tree indexes
 * carry bare pointers to layers and regions, which must be used at once. The cursor buttons follow
 * the active tool bar, looked up again on show and mouse entry.
 */
#include "CRegionManagerView.h"

#include "CIconButton.h"
#include "CRegionDataModel.h"
#include "CRegionManager.h"
#include "ContextViewFields.h"
#include "CursorMode.h"
#include "Globals.h"
#include "IconGroupButton.h"
#include "LayerContextViewFactory.h"
#include "LumoraStyle.h"
#include "MarletToolBar.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsRegion.h"

#include <QIcon>
#include <QVBoxLayout>

namespace {

// Relies on the order of the enum: any mode whose value lies between the circle and the brush
// counts as a region tool.
bool isRegionMode(int mode)
{
    return mode >= MarletToolBar::eCircleRegion && mode <= MarletToolBar::eBrushRegion;
}

// An icon of the file drawn at the size, in the mode and state.
void addIconFile(QIcon &icon, const QString &file, int size, QIcon::Mode mode = QIcon::Normal,
                 QIcon::State state = QIcon::Off)
{
    icon.addFile(contextfields::imagesFolder() + file, QSize(size, size), mode, state);
}

} // namespace

// The model is made without a parent widget, so the destructor deletes it.
CRegionManagerView::CRegionManagerView(QWidget *parent, CRegionManager *manager)
    : QWidget(parent), m_manager(manager), m_model(new CRegionDataModel(manager))
{
    // The sheet sets the panel's type sizes (the small interface's too), so no font is set here.
    LumoraStyle::Style::instance()->applyTo(this);
    setupUi(this);

    treeView->setModel(m_model);
    treeView->setAlternatingRowColors(globals && globals->preferences().altRowColor);
    treeView->setAnimated(true);
    // A click on the selected item renames it; the model turns the new name into a change.
    treeView->setEditTriggers(treeView->editTriggers() | QAbstractItemView::SelectedClicked);
    treeView->setDragEnabled(true);
    treeView->setDragDropMode(QAbstractItemView::DragDrop);
    treeView->setDropIndicatorShown(true);
    QPalette palette = treeView->palette();
    palette.setColor(QPalette::AlternateBase, QColor(QStringLiteral("#424242")));
    treeView->setPalette(palette);

    QIcon invert;
    addIconFile(invert, QStringLiteral("region-invert-off.svg"), 18);
    addIconFile(invert, QStringLiteral("region-invert-on.svg"), 18, QIcon::Normal, QIcon::On);
    addIconFile(invert, QStringLiteral("region-invert-on.svg"), 18, QIcon::Selected, QIcon::On);
    btnInvert->setIcon(invert);
    const QIcon add(contextfields::imagesFolder() + QStringLiteral("addButtonMuted.svg"));
    btnAddLayer->setIcon(add);
    btnHealClone->setIcon(add);
    btnDuplicate->setIconFile(contextfields::imagesFolder() + QStringLiteral("duplicateLayerButton.svg"), QSize(18, 18));
    btnDelete->setIconFile(contextfields::imagesFolder() + QStringLiteral("Delete-Layer.svg"), QSize(18, 18));

    connect(btnAddLayer, &QToolButton::clicked, this, &CRegionManagerView::addLayer);
    connect(btnHealClone, &QToolButton::clicked, this, &CRegionManagerView::addHealCloneLayer);
    connect(btnDuplicate, &CIconButton::clicked, this, &CRegionManagerView::duplicateLayer);
    connect(btnInvert, &CIconButton::clicked, this, &CRegionManagerView::invertLayer);
    connect(btnDelete, &CIconButton::clicked, this, &CRegionManagerView::deleteSelected);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would stay with the old one.
    connect(treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CRegionManagerView::treeSelectionChanged);

    m_cursorGroup = new IconGroupButton(this);
    // The mode doubles as the button's id in the group, so a click hands setRegionMode the cursor
    // mode directly. The tips are only marked for translation here and translated when the button
    // is made.
    const struct {
        int mode;
        const char *file;
        const char *tip;
    } tools[] = {
            {MarletToolBar::ePan, "pan.svg", QT_TR_NOOP("Pan")},
            {MarletToolBar::eCircleRegion, "region-circle.svg", QT_TR_NOOP("Circle")},
            {MarletToolBar::ePolygonRegion, "region-polygon.svg", QT_TR_NOOP("Polygon")},
            {MarletToolBar::eCurveRegion, "region-curve.svg", QT_TR_NOOP("Curve")},
            {MarletToolBar::eBrushRegion, "region-brush.svg", QT_TR_NOOP("Brush")},
    };
    // The keyboard reaches the tools between the layer buttons and the tree, where they stand.
    QWidget *before = btnDelete;
    // Each button is chained after the one before it, giving the tab order delete, pan, circle,
    // polygon, curve, brush, tree.
    for (const auto &tool : tools) {
        auto *button = new CIconButton(m_cursorGroup);
        button->setIconFile(contextfields::imagesFolder() + QLatin1String(tool.file), QSize(24, 24));
        button->setToolTip(tr(tool.tip));
        m_cursorGroup->addButton(button, tool.mode);
        setTabOrder(before, button);
        before = button;
    }
    setTabOrder(before, treeView);
    cursorLayout->addStretch(1);
    cursorLayout->addWidget(m_cursorGroup);
    cursorLayout->addStretch(1);
    connect(m_cursorGroup, qOverload<int>(&IconGroupButton::buttonClicked), this, &CRegionManagerView::setRegionMode);

    // updateContextBox adds and removes panels through this layout, so it has to exist before the
    // first updateControls.
    auto *boxLayout = new QVBoxLayout(contextBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    contextBox->setContentsMargins(0, 0, 0, 0);
    contextBox->hide();
    setFocusPolicy(Qt::StrongFocus);

    // Last, so that the manager's first refresh finds the panel built; until then the panel shows
    // the manager's state now (no layer: nothing to add to), not the form's.
    m_manager->addView(this);
    updateControls();
    followToolBar();
}

CRegionManagerView::~CRegionManagerView()
{
    // The tree is a child widget and outlives this body, so it lets go of the model before the
    // model is deleted.
    treeView->setModel(nullptr);
    delete m_model;
}

// Null while the current item has no context panel.
QWidget *CRegionManagerView::contextView() const
{
    return m_contextView;
}

void CRegionManagerView::updateControls()
{
    // The order matters: the model is refilled first, then the selection is restored, because the
    // delete, duplicate and invert buttons below are judged by what is selected.
    m_model->resetData();
    treeView->expandAll();
    updateTreeSelection();

    bool invertChecked = false;
    bool invertEnabled = true;
    SettingsLayer *layer = m_manager->currentLayer();
    // Without a layer the edit buttons go off and the function leaves before the layer is read;
    // the context box is still brought up to date.
    if (!layer) {
        for (QWidget *button : std::initializer_list<QWidget *>{btnDelete, btnDuplicate, btnInvert, btnAddLayer, btnHealClone})
            button->setEnabled(false);
        updateContextBox();
        return;
    }
    CIconButton *brush = m_cursorGroup->button(MarletToolBar::eBrushRegion);
    // This decides the brush and is the first condition for inverting. An enabled main layer with
    // options passes, so the brush works there, but the selection check below still switches its
    // invert button off.
    const bool editable = layer->options() && layer->enabled() && layer->layerID() != Settings::kCloneLayerID;
    if (editable) {
        invertChecked = layer->options()->getBool(QStringLiteral("invertRegions"));
        brush->setEnabled(true);
    } else {
        invertEnabled = false;
        brush->setEnabled(false);
    }
    btnInvert->setChecked(invertChecked);
    // The help text shows while there is at most one layer.
    lblHelp->setVisible(m_manager->layerCount() < 2);

    bool duplicateAndDelete = true;
    const QModelIndexList selected = treeView->selectionModel()->selectedIndexes();
    // The index holds a void pointer, which dynamic_cast cannot start from, so it is read as
    // ILayer first. For a selected region the result is null and both buttons stay on: delete then
    // removes the region, while duplicate copies the current layer.
    auto *firstLayer = selected.isEmpty() ? nullptr
                                          : dynamic_cast<SettingsLayer *>(static_cast<ILayer *>(selected.first().internalPointer()));
    if (selected.isEmpty() || (firstLayer && firstLayer->layerID() == 0)) {
        duplicateAndDelete = false;
        invertEnabled = false;
    }
    btnDelete->setEnabled(duplicateAndDelete);
    btnDuplicate->setEnabled(duplicateAndDelete);
    btnInvert->setEnabled(invertEnabled);
    btnAddLayer->setEnabled(m_manager->canAddLayer(false));
    btnHealClone->setEnabled(m_manager->canAddLayer(true));
    // Other languages' captions are longer than "Heal/Clone".
    if (globals && globals->language() > 0)
        btnHealClone->setFixedWidth(100);
    updateContextBox();
}

void CRegionManagerView::updateTreeSelection()
{
    const QModelIndex current = m_model->createModelIndex(m_manager->currentLayer(), m_manager->currentRegion());
    QItemSelectionModel *selection = treeView->selectionModel();
    // Unblocked, this selection would reach treeSelectionChanged and push a "Select Layer" change
    // for an item that is already current. The earlier blocking state is put back afterwards.
    const bool blocked = selection->blockSignals(true);
    selection->select(current, QItemSelectionModel::Select | QItemSelectionModel::Current);
    // NoUpdate moves only the current index and leaves the selection just made alone.
    selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selection->blockSignals(blocked);
}

void CRegionManagerView::updateContextBox()
{
    // A current region takes precedence over its layer, for the hosted panel and the title alike.
    ILayer *item = m_manager->currentRegion() ? static_cast<ILayer *>(m_manager->currentRegion())
                                              : static_cast<ILayer *>(m_manager->currentLayer());
    QString title;
    if (SettingsRegion *region = m_manager->currentRegion())
        title = region->name().qstring();
    else if (SettingsLayer *layer = m_manager->currentLayer())
        title = layer->name().qstring();

    auto *hosted = dynamic_cast<ILayerContextView *>(m_contextView);
    // A panel of the right kind is kept and only refilled, so a panel whose own edit caused this
    // refresh survives it.
    if (hosted && hosted->contextViewType() == LayerContextViewFactory::type(item)) {
        contextBox->setTitle(title);
        hosted->update(item);
        return;
    }
    if (m_contextView) {
        // Later, not at once: the panel may be the one whose edit led here.
        contextBox->layout()->removeWidget(m_contextView);
        m_contextView->hide();
        m_contextView->deleteLater();
        // Cleared at once, since the old widget lives on until the event loop deletes it and must
        // not be taken for the hosted one.
        m_contextView = nullptr;
        contextBox->hide();
    }
    m_contextView = LayerContextViewFactory::createContexView(item);
    auto *made = dynamic_cast<ILayerContextView *>(m_contextView);
    if (!made) {
        // Covers both no widget and a widget that is no context panel. The box is already hidden
        // here, either since construction or by the block above.
        delete m_contextView;
        m_contextView = nullptr;
        return;
    }
    contextBox->layout()->addWidget(m_contextView);
    contextBox->show();
    contextBox->setTitle(title);
    made->update(item);
}

void CRegionManagerView::setRegionMode(int mode)
{
    // Pan is not remembered: after polygon and then pan, adding a layer asks for polygon again.
    if (isRegionMode(mode))
        m_lastRegionMode = mode;
    CursorMode::request(mode);
}

void CRegionManagerView::changeCursorMode(int mode)
{
    if (mode == MarletToolBar::ePan || isRegionMode(mode)) {
        // The branch for other tools may have left the group non-exclusive; it must be exclusive
        // again for the new button to release the old one.
        m_cursorGroup->setExclusive(true);
        if (CIconButton *button = m_cursorGroup->button(mode))
            button->setChecked(true);
        if (isRegionMode(mode))
            m_lastRegionMode = mode;
        return;
    }
    // Another tool is active: no cursor button shows checked until pan or a region tool is.
    if (CIconButton *checked = m_cursorGroup->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted first and comes back with the next pan or region mode.
        m_cursorGroup->setExclusive(false);
        checked->setChecked(false);
    }
}

void CRegionManagerView::addLayer()
{
    m_manager->addLayer();
    updateTreeSelection();
    // With the last region tool requested, a shape can be drawn on the new layer without choosing
    // a tool first.
    CursorMode::request(m_lastRegionMode);
}

void CRegionManagerView::addHealCloneLayer()
{
    m_manager->addHealCloneLayer();
    updateTreeSelection();
    CursorMode::request(m_lastRegionMode);
}

void CRegionManagerView::invertLayer()
{
    m_manager->invertCurrentLayer();
}

void CRegionManagerView::duplicateLayer()
{
    m_manager->duplicateCurrentLayer();
}

ILayer *CRegionManagerView::firstSelectedItem() const
{
    const QModelIndexList selected = treeView->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : static_cast<ILayer *>(selected.first().internalPointer());
}

void CRegionManagerView::deleteSelected()
{
    // With nothing selected the item is null, both casts give null and nothing is deleted.
    ILayer *item = firstSelectedItem();
    if (auto *layer = dynamic_cast<SettingsLayer *>(item))
        m_manager->deleteLayer(layer);
    else if (auto *region = dynamic_cast<SettingsRegion *>(item))
        m_manager->deleteRegion(region);
}

void CRegionManagerView::treeSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    // Holds only what became selected in this step, so a mere deselection leaves the manager's
    // current item as it is.
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty())
        return;
    // Read once and not touched after the manager call, which may change the settings and refresh
    // the tree.
    auto *item = static_cast<ILayer *>(indexes.first().internalPointer());
    if (auto *layer = dynamic_cast<SettingsLayer *>(item))
        m_manager->setCurrentLayer(layer, nullptr);
    else if (auto *region = dynamic_cast<SettingsRegion *>(item))
        m_manager->setCurrentRegion(region);
}

void CRegionManagerView::followToolBar()
{
    MarletToolBar *bar = MarletToolBar::active();
    // Reconnecting only when the bar differs keeps the handler from being connected twice to the
    // same bar. With no active bar the panel just drops the old connection.
    if (bar != m_followed) {
        if (m_followed)
            disconnect(m_followed, &ImageZoomToolBar::cursorModeChanged, this, &CRegionManagerView::changeCursorMode);
        m_followed = bar;
        if (bar)
            connect(bar, &ImageZoomToolBar::cursorModeChanged, this, &CRegionManagerView::changeCursorMode);
    }
    // Run even for an unchanged bar, so that the buttons match the mode in force now and not the
    // last one signalled.
    changeCursorMode(CursorMode::current());
}

void CRegionManagerView::showEvent(QShowEvent *event)
{
    followToolBar();
    QWidget::showEvent(event);
}

void CRegionManagerView::enterEvent(QEnterEvent *event)
{
    // The top browser window, and so the active bar, may have changed while the panel was open.
    followToolBar();
    QWidget::enterEvent(event);
}
