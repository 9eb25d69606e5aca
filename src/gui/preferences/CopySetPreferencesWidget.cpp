/*
 * Lets the user add, edit, rename and remove copy sets on deep copies, so that leaving the page
 * without saving changes nothing in the store. While the page lives, the store answers questions
 * about keys from m_working, which it reaches through a plain pointer. The view shows the list
 * through a sorting proxy, so view rows must be mapped before they are used as list rows.
 * saveSettings hands the store a second set of copies, and the destructor takes the pointer back
 * before the list goes.
 */
#include "CopySetPreferencesWidget.h"

#include "CSettingsTreeDialog.h"
#include "Commander.h"
#include "CopySetDataController.h"
#include "CopySetDataModel.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "Settings.h"
#include "ShortcutSettingsDelegate.h"

#include <QHeaderView>
#include <QSet>
#include <QSortFilterProxyModel>

namespace {

std::optional<CopySetChoice> askWithSelectionDialog(QWidget *parent, const QString &name, Settings *settings,
                                                    CopySetData::CopyLayers layers)
{
    CSettingsTreeDialog dialog(parent, true);
    dialog.filename(name);
    // The casts here and below rely on both enums numbering the layer choices alike.
    dialog.copySetMode(settings, CSettingsTreeController::CopyLayers(layers));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    CopySetChoice choice;
    // The settings returned by the dialog are owned by the choice from here on, until a caller
    // releases them into a record.
    choice.settings.reset(dialog.copyEnabledSettings());
    choice.name = dialog.filename();
    choice.layers = CopySetData::CopyLayers(dialog.copySetSelectedLayer());
    return choice;
}

// The one place that holds the function used to ask for a selection. It is set up on first use
// with the dialog and can be replaced through setSelectionAsker.
CopySetPreferencesWidget::SelectionAsker &selectionAsker()
{
    static CopySetPreferencesWidget::SelectionAsker asker = askWithSelectionDialog;
    return asker;
}

QWidget *topWindow()
{
    return globals ? globals->getTopWindow() : nullptr;
}

} // namespace

void CopySetPreferencesWidget::setSelectionAsker(SelectionAsker asker)
{
    // An empty asker brings the dialog back, so the buttons do not end up calling an empty
    // function.
    selectionAsker() = asker ? std::move(asker) : SelectionAsker(askWithSelectionDialog);
}

CopySetPreferencesWidget::CopySetPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent, flags), m_store(CopySetDataController::current())
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    if (m_store) {
        for (int i = 0; i < m_store->count(); ++i) {
            auto *copy = new CopySetData();
            // The copy does not take over the hot-key id, so deleting or editing a working copy
            // cannot touch a live shortcut.
            m_store->getData(i)->copy(copy);
            m_working << copy;
        }
        // The store keeps the address of this member, so it sees each change to the list at once;
        // the destructor must withdraw it.
        m_store->temporaryCopySetList(&m_working);
        m_store->doUseTemporaryCopySetList(true);
    }
    m_model = new CopySetDataModel(m_store);
    m_model->addList(&m_working);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    copySetSettingsView->setModel(m_proxy);
    copySetSettingsView->setSortingEnabled(true);
    copySetSettingsView->sortByColumn(0, Qt::AscendingOrder);
    copySetSettingsView->header()->setSectionsClickable(true);
    copySetSettingsView->header()->setSectionsMovable(false);
    m_delegate = new ShortcutSettingsDelegate(this);
    copySetSettingsView->setItemDelegate(m_delegate);
    for (CopySetData *data : std::as_const(m_working))
        m_model->dataChanged(data, data);
    connect(copySetSettingsView, &QAbstractItemView::doubleClicked, this, &CopySetPreferencesWidget::doubleClickedItem);
    connect(copySetSettingsView, &QAbstractItemView::clicked, this, &CopySetPreferencesWidget::enableButtons);
    // The selection model exists only after setModel, and another setModel would replace it, so
    // this connection must come after the view has its model.
    connect(copySetSettingsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CopySetPreferencesWidget::enableButtons);
    copySetSettingsView->resizeColumnToContents(0);
}

CopySetPreferencesWidget::~CopySetPreferencesWidget()
{
    // Asks for the current store instead of using m_store, because the store may have been deleted
    // before the page.
    if (CopySetDataController *store = CopySetDataController::current()) {
        store->doUseTemporaryCopySetList(false);
        store->temporaryCopySetList(nullptr);
    }
    // The order goes from user to used: the view lets go of the proxy, the proxy goes before its
    // source model, and the records go last because the model's indexes point to them.
    copySetSettingsView->setModel(nullptr);
    delete m_proxy;
    delete m_model;
    qDeleteAll(m_working);
}

// The working copies were made in the constructor, so nothing is read again here and only the
// buttons are brought up to date.
void CopySetPreferencesWidget::loadSettings()
{
    enableButtons();
}

void CopySetPreferencesWidget::enableButtons()
{
    const bool chosen = copySetSettingsView->selectionModel() &&
                        !copySetSettingsView->selectionModel()->selectedRows().isEmpty() && !m_working.isEmpty();
    addButton->setEnabled(true);
    editButton->setEnabled(chosen);
    removeButton->setEnabled(chosen);
}

// Gives each selected record once, even if several cells of its row are selected. Callers get
// pointers instead of indexes, so they can go on when a removal or a new sort order shifts the
// rows.
QList<CopySetData *> CopySetPreferencesWidget::selectedRecords() const
{
    QList<CopySetData *> records;
    if (!copySetSettingsView->selectionModel())
        return records;
    QSet<int> rows;
    for (const QModelIndex &index : copySetSettingsView->selectionModel()->selectedIndexes()) {
        const QModelIndex source = m_proxy->mapToSource(index);
        if (!source.isValid() || rows.contains(source.row()))
            continue;
        rows << source.row();
        if (auto *data = static_cast<CopySetData *>(source.internalPointer()))
            records << data;
    }
    return records;
}

void CopySetPreferencesWidget::on_addButton_clicked()
{
    auto record = std::make_unique<CopySetData>();
    std::unique_ptr<Settings> start = Commander::copySettingsFromClipboard();
    // Settings on the clipboard are the starting selection; without them a new Settings object is.
    if (!start)
        start = std::make_unique<Settings>(true);
    record->settings(start.release());
    std::optional<CopySetChoice> choice =
            selectionAsker()(topWindow(), tr("Copy Set"), record->settings(), CopySetData::CopyLayersNone);
    // If the user cancels, the record and its starting settings are freed with the unique_ptr.
    if (choice) {
        record->settings(choice->settings.release());
        record->setName(choice->name);
        uniqueNameCheck(record.get());
        record->copyLayers(choice->layers);
        // The new row's number is the size before appending: with three sets the fourth gets row
        // 3. It has to be announced before the list grows.
        const int at = int(m_working.size());
        m_model->beginInsert(nullptr, at, at);
        CopySetData *added = record.release();
        m_working << added;
        m_model->endInsert();
        m_model->dataChanged(added, added);
    }
    enableButtons();
}

void CopySetPreferencesWidget::on_editButton_clicked()
{
    for (CopySetData *data : selectedRecords()) {
        std::optional<CopySetChoice> choice = selectionAsker()(topWindow(), data->name(), data->settings(), data->copyLayers());
        // Cancelling skips only this set; the dialog still comes up for the other selected ones.
        if (!choice)
            continue;
        // This deletes the settings the dialog was started with, so it must wait until the asker
        // has returned.
        data->settings(choice->settings.release());
        data->setName(choice->name);
        uniqueNameCheck(data);
        data->copyLayers(choice->layers);
        m_model->dataChanged(data, data);
    }
}

void CopySetPreferencesWidget::doubleClickedItem(const QModelIndex &)
{
    on_editButton_clicked();
}

void CopySetPreferencesWidget::on_removeButton_clicked()
{
    for (CopySetData *data : selectedRecords()) {
        // The row is announced while the record is still listed, and the record is deleted only
        // after endRemove, as the proxy and the view may use its index until then. Its file stays
        // until the page is saved.
        m_model->beginRemove(data);
        m_working.removeOne(data);
        m_model->endRemove();
        delete data;
    }
    enableButtons();
}

// Names must differ because the name decides the file, and two sets of one name would write to the
// same one. With "Web" and "Web_1" in the list, a new "Web" tries "Web_1", clashes again and
// becomes "Web_2".
void CopySetPreferencesWidget::uniqueNameCheck(CopySetData *data)
{
    if (!data)
        return;
    QString candidate = data->name();
    int counter = 1;
    bool clash = true;
    while (clash) {
        clash = false;
        for (const CopySetData *other : std::as_const(m_working)) {
            if (other != data && other->name() == candidate) {
                // The suffix is added to the original name, not to the last candidate, so
                // "Web_1_2" does not arise. After each change the whole list is checked again.
                candidate = QStringLiteral("%1_%2").arg(data->name()).arg(counter++);
                clash = true;
                break;
            }
        }
    }
    if (candidate != data->name())
        data->setName(candidate);
}

void CopySetPreferencesWidget::saveSettings()
{
    if (!m_store)
        return;
    // Must be off during the commit: the store would otherwise look for each key in m_working,
    // find it held by the set's own working copy and refuse it.
    m_store->doUseTemporaryCopySetList(false);
    auto *fresh = new QList<CopySetData *>();
    // The store takes ownership of what it is given, so it gets copies of its own and the page can
    // go on editing m_working.
    for (CopySetData *data : std::as_const(m_working)) {
        auto *copy = new CopySetData();
        data->copy(copy);
        *fresh << copy;
    }
    m_store->addList(fresh);
    // addList has emptied the list and kept the records, so this frees only the container.
    delete fresh;
    // The page is still open, so unsaved keys typed from now on must count again.
    m_store->doUseTemporaryCopySetList(true);
}
