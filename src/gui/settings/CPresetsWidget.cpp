/*
 * Shows the presets tree, the favourites combo box and the manage buttons, and passes the user's
 * choices on to the controller. A choice in the tree or in the combo box ends in apply(), which
 * posts the preset, and then moves the selection of the other one. Blocked signals in one
 * direction and m_selectionSync in the other keep that second move from applying the preset again.
 * Manage mode uses the same tree with applying turned off. The constructor fills the tree and the
 * combo box before it connects their signals.
 */
#include "CPresetsWidget.h"

#include "CPresetsController.h"
#include "CPresetsDataModel.h"
#include "CPresetsItem.h"
#include "CSettingsTreeDialog.h"
#include "CommanderNeighbours.h"
#include "CustomWidgetFactory.h"
#include "DWidget.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "SelectionList.h"
#include "Settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// The form loader makes this class by name wherever a tool form names it.
const bool s_registered = [] {
    CustomWidgetFactory::registerMaker(QStringLiteral("CPresetsWidget"),
                                       [](QWidget *parent) { return new CPresetsWidget(parent); });
    return true;
}();

// The button starts hidden, because the manage buttons show only while setManageMode(true) is in
// force.
QPushButton *smallButton(const char *name, const QString &toolTip, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMaximumSize(18, 18);
    button->setFlat(true);
    button->setIcon(QIcon(icon));
    button->hide();
    return button;
}

// Null when there are no globals; the dialogs then fall back to this widget's own window.
QWidget *topWindow()
{
    return globals ? globals->getTopWindow() : nullptr;
}

} // namespace

CPresetsWidget::CPresetsWidget(QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(s_registered);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PresetsWidget"));
    LumoraStyle::Style::instance()->applyTo(this);
    // The combo box and its button live in the title widget, which the dock panel's header takes.
    m_titleWidget = new QWidget(nullptr);
    m_titleWidget->setObjectName(QStringLiteral("presetsTitle"));
    m_favourites = new QComboBox(m_titleWidget);
    m_favourites->setObjectName(QStringLiteral("favouritePresets"));
    LumoraStyle::Style::instance()->applyTo(m_titleWidget);
    // The controller exists before the model and the tree do, so dataItemChanged and expandPresets
    // check those pointers before using them.
    m_controller = new CPresetsController(this);
    m_model = new CPresetsDataModel(m_controller, this);

    setWindowTitle(tr("Form"));
    resize(217, 257);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeView"));
    m_tree->setLineWidth(0);
    column->addWidget(m_tree);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(5);
    const QString home = globals ? globals->getSystemHome().qstring() : QString();
    m_addFolder = smallButton("btnAddFolder", tr("Add Folder"), home + QStringLiteral("/images/addFolder.svg"), this);
    m_delete = smallButton("btnDelete", tr("Delete"), home + QStringLiteral("/images/removeButtonMuted.svg"), this);
    m_view = smallButton("btnView", tr("View preset settings"), home + QStringLiteral("/images/view.svg"), this);
    buttons->addWidget(m_addFolder);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_view);
    buttons->addItem(new QSpacerItem(108, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_manage = new QPushButton(tr("Manage"), this);
    m_manage->setObjectName(QStringLiteral("btnManage"));
    m_manage->setCheckable(true);
    m_manage->setToolTip(tr("Allows you to delete and organize presets by creating folders."));
    buttons->addWidget(m_manage);
    column->addLayout(buttons);

    // The model must be set before the header and selection calls below: section 0 exists only
    // once the model supplies columns, and setModel gives the view a new selection model, which is
    // the one to connect to.
    m_tree->setModel(m_model);
    m_tree->setAlternatingRowColors(globals && globals->preferences().altRowColor);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setEditTriggers(m_tree->editTriggers() | QAbstractItemView::SelectedClicked);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setDropIndicatorShown(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->hide();
    m_tree->setColumnHidden(1, true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = m_tree->palette();
    palette.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    m_tree->setPalette(palette);

    m_favourites->setMinimumContentsLength(13);
    m_favourites->setMinimumWidth(50);
    m_favourites->setMaxVisibleItems(11);
    m_addPreset = new QPushButton(m_titleWidget);
    m_addPreset->setObjectName(QStringLiteral("addPreset"));
    m_addPreset->setIcon(QIcon(home + QStringLiteral("/images/addButtonMuted.svg")));
    m_addPreset->setToolTip(tr("Add Preset"));
    m_addPreset->setAccessibleName(m_addPreset->toolTip());
    m_addPreset->setFixedSize(18, 18);
    m_addPreset->setFlat(true);
    auto *title = new QHBoxLayout(m_titleWidget);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(7);
    title->addWidget(m_favourites);
    title->addWidget(m_addPreset);

    // Loads the tree and its favourites.
    m_controller->getPresetsRoot();
    menuUpdated();

    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CPresetsWidget::treeSelectionChanged);
    connect(m_manage, &QPushButton::toggled, this, &CPresetsWidget::setManageMode);
    connect(m_addFolder, &QPushButton::clicked, this, &CPresetsWidget::addFolder);
    connect(m_delete, &QPushButton::clicked, this, &CPresetsWidget::removeSelected);
    connect(m_view, &QPushButton::clicked, this, &CPresetsWidget::viewSelected);
    connect(m_tree, &QTreeView::expanded, this, &CPresetsWidget::expanded);
    connect(m_tree, &QTreeView::collapsed, this, &CPresetsWidget::collapsed);
    connect(m_favourites, &QComboBox::currentIndexChanged, this, &CPresetsWidget::comboSelectionChanged);
    connect(m_addPreset, &QPushButton::clicked, this, &CPresetsWidget::addPresetDialog);

    // Restores the open folders from the items' own flags.
    expandPresets();
}

CPresetsWidget::~CPresetsWidget()
{
    // The tree goes before its model, which deletes the controller.
    delete m_tree;
    m_tree = nullptr;
    delete m_model;
    m_model = nullptr;
    // Without a dock panel the title widget has no parent, so nothing else would delete it. Once
    // addedToDWidget has handed it over, it is left alone here.
    if (!m_titleInstalled)
        delete m_titleWidget;
}

// Takes effect once: later calls return early, so the title widget is handed to one panel only.
void CPresetsWidget::addedToDWidget(DWidget *panel)
{
    M_ASSERT(panel, "panel");
    if (m_titleInstalled)
        return;
    panel->setTitleWidget(m_titleWidget);
    m_tree->setColumnWidth(1, 70);
    m_titleInstalled = true;
}

// Goes by the view's current index, not by its selection, and returns null when there is no
// current row or the tree is already gone.
CPresetsItem *CPresetsWidget::selectedItem()
{
    const QModelIndex current = m_tree ? m_tree->currentIndex() : QModelIndex();
    return current.isValid() ? m_model->itemAt(current) : nullptr;
}

void CPresetsWidget::dataItemChanged(CPresetsItem *first, CPresetsItem *last)
{
    if (m_model)
        m_model->dataChanged(first, last);
}

// Null items and folders are ignored, so callers need not check what kind of row was chosen.
void CPresetsWidget::apply(CPresetsItem *item)
{
    if (item && !item->isFolder())
        m_controller->postSettingsChange(item);
}

void CPresetsWidget::treeSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    // Three cases apply nothing: the panel moved the selection itself, manage mode is on, or the
    // change only removed rows from the selection.
    if (m_selectionSync || m_manageMode || selected.indexes().isEmpty())
        return;
    CPresetsItem *item = m_model->itemAt(selected.indexes().first());
    apply(item);
    const int favourite = int(m_controller->menuItems().indexOf(item));
    // Entry 0 of the combo box is the "My Favorites" heading, so favourite n sits at n + 1: the
    // item at position 2 of menuItems() is shown by index 3. A preset that is no favourite gives
    // -1 and leaves the box as it is. The blocker keeps comboSelectionChanged from applying the
    // preset a second time.
    if (favourite >= 0) {
        const QSignalBlocker blocker(m_favourites);
        m_favourites->setCurrentIndex(favourite + 1);
    }
}

void CPresetsWidget::comboSelectionChanged(int index)
{
    // Index 0 is the heading and -1 an empty box; neither names a preset.
    if (index <= 0)
        return;
    CPresetsItem *item = m_controller->menuItems().value(index - 1, nullptr);
    if (!item)
        return;
    // In manage mode a favourite still selects its row in the tree but is not applied.
    if (!m_manageMode)
        apply(item);
    // select() makes the tree emit selectionChanged, and without the flag treeSelectionChanged
    // would apply the same preset again.
    m_selectionSync = true;
    m_tree->selectionModel()->select(m_model->createModelIndex(item),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current |
                                             QItemSelectionModel::Rows);
    // select() leaves the current index where it was, so it is moved separately for selectedItem()
    // to find the row; NoUpdate keeps the selection just made.
    m_tree->selectionModel()->setCurrentIndex(m_model->createModelIndex(item), QItemSelectionModel::NoUpdate);
    m_selectionSync = false;
}

void CPresetsWidget::menuUpdated()
{
    const int remembered = m_favourites->currentIndex();
    // Clearing and refilling change the current index several times; unblocked, those changes
    // could reach comboSelectionChanged and apply a preset.
    const QSignalBlocker blocker(m_favourites);
    m_favourites->clear();
    m_favourites->addItem(tr("My Favorites"));
    for (CPresetsItem *item : m_controller->menuItems()) {
        m_favourites->addItem(item->displayName());
        m_favourites->setItemData(m_favourites->count() - 1, item->displayName(), Qt::ToolTipRole);
    }
    // The choice is restored by position, not by item. If index 3 was current and only three
    // entries remain, the test fails and the box stays on the heading, which became current as the
    // first entry added.
    if (remembered >= 0 && remembered < m_favourites->count())
        m_favourites->setCurrentIndex(remembered);
}

void CPresetsWidget::deselect()
{
    m_selectionSync = true;
    m_tree->clearSelection();
    m_selectionSync = false;
    // This needs no blocker, since comboSelectionChanged ignores index 0.
    m_favourites->setCurrentIndex(0);
}

void CPresetsWidget::setManageMode(bool on)
{
    // The flag is set before the reload, so that selection changes during the reload are already
    // judged by the new mode.
    m_manageMode = on;
    m_controller->reloadPresets();
    if (on) {
        m_tree->header()->show();
        m_tree->setColumnHidden(1, false);
        m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_manage->setText(tr("Done"));
    } else {
        m_tree->header()->hide();
        m_tree->setColumnHidden(1, true);
        m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
        // Leaving manage mode drops the selection made for organising, so that no preset looks
        // chosen without having been applied.
        deselect();
        m_manage->setText(tr("Manage"));
    }
    for (QPushButton *button : {m_addFolder, m_delete, m_view})
        button->setVisible(on);
}

// Gives one index per selected row, in column 0, rather than one per cell. It relies on the
// SelectRows behaviour, because selectedRows() counts only rows selected in full.
QList<QModelIndex> CPresetsWidget::selectedRows() const
{
    return m_tree->selectionModel()->selectedRows(0);
}

void CPresetsWidget::addFolder()
{
    m_controller->addFolder(selectedRows());
}

void CPresetsWidget::removeSelected()
{
    m_controller->remove(selectedRows());
}

void CPresetsWidget::viewSelected()
{
    if (!m_manageMode)
        return;
    const QList<QModelIndex> rows = selectedRows();
    // With several rows selected, only the first one listed is shown; a folder has no settings to
    // view.
    CPresetsItem *item = rows.isEmpty() ? nullptr : m_model->itemAt(rows.first());
    if (!item || item->isFolder())
        return;
    CSettingsTreeDialog dialog(topWindow() ? topWindow() : window(), true);
    dialog.filename(item->displayName());
    dialog.viewOnlyMode(item->settings());
    dialog.exec();
}

void CPresetsWidget::addPresetDialog()
{
    // The hook may be unset or return null. In either case, or with no version selected in the
    // browser, the dialog does not open.
    const auto &selection = CommanderNeighbours::installed().thumbnailSelection;
    const SelectionList *list = selection ? selection() : nullptr;
    if (!list || list->selectedDbIDs().isEmpty())
        return;
    CSettingsTreeDialog dialog(topWindow() ? topWindow() : window(), true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.filename();
    // The name is passed as a pointer to a local string, which is valid only until this method
    // returns.
    m_controller->addSettings(dialog.copyEnabledSettings(), &name);
    m_controller->reloadPresets();
}

// Copies the view's state into the item, where expandBelow reads it back when the tree has to be
// opened again.
void CPresetsWidget::expanded(const QModelIndex &index)
{
    if (CPresetsItem *item = m_model->itemAt(index))
        item->setExpanded(true);
}

void CPresetsWidget::collapsed(const QModelIndex &index)
{
    if (CPresetsItem *item = m_model->itemAt(index))
        item->setExpanded(false);
}

void CPresetsWidget::expandPresets()
{
    if (!m_tree)
        return;
    // setExpanded makes the tree emit expanded and collapsed; blocked, these do not write the
    // state back into the items being read.
    const QSignalBlocker blocker(m_tree);
    expandBelow(m_controller->getPresetsRoot());
}

void CPresetsWidget::expandBelow(CPresetsItem *item)
{
    if (!item)
        return;
    // The root has no parent and no row in the view, so only its descendants are set. The
    // recursion also goes below closed folders, so the folders inside them regain their state too.
    if (item->parent())
        m_tree->setExpanded(m_model->createModelIndex(item), item->isExpanded());
    for (int row = 0; row < item->childCount(); ++row)
        expandBelow(item->child(row));
}
