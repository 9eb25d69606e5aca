/*
 * Fills the form from the settings store, lets the user change source, catalogue and options, and
 * on OK writes the choices both to the store and to m_settings, which the caller reads after
 * accept(). The target catalogue is settled first, since the rest of the constructor depends on
 * whether one was found. The picker and the preset tree are hooks installed from outside; each is
 * tested before use, and without it the matching feature does nothing.
 */
#include "ImportDialog.h"

#include "CommanderNeighbours.h"
#include "DbManager.h"
#include "Globals.h"
#include "ImportDialogServices.h"
#include "Prompter.h"
#include "utils.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kUuidKey = QStringLiteral("/Dialogs/Import/LibraryUuid");
const QString kLocationKey = QStringLiteral("/Dialogs/Import/LibraryLoc");
const QString kIdKey = QStringLiteral("/Dialogs/Import/LibraryID");
const QString kOptionsKey = QStringLiteral("/Dialogs/Import/importOptions");
const QString kRecurseKey = QStringLiteral("/Dialogs/Import/Recurse");
const QString kKeywordsKey = QStringLiteral("/Dialogs/Import/KeywordEdit");
const QString kPresetsKey = QStringLiteral("/Dialogs/Import/Presets");
const QString kSourceKey = QStringLiteral("/LastPrompt/importSrcDirName");

// The catalogue's own row: an import always names its top folder.
constexpr quint64 kTopFolder = 1;

// Dereferences without a check, so globals and its settings must exist before the dialog is made.
QSettings &store()
{
    return *globals->appSettings();
}

// The catalogue name of a "/<catalogue>/..." location.
QString catalogueOf(const QString &location)
{
    // The leading "/" makes part 0 empty, so the name is part 1: "/Main/2020" gives "Main".
    return location.section(u'/', 1, 1);
}

QString folderName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

const QString ImportDialog::kSelectedFiles = QStringLiteral("::selectedFiles::");

// One shared object, handed out by reference so that it can be assigned. While it is empty the
// catalogue button does nothing.
ImportCataloguePicker::Pick &ImportCataloguePicker::installed()
{
    static Pick pick;
    return pick;
}

ImportPresetTree &ImportPresetTree::installed()
{
    static ImportPresetTree tree;
    return tree;
}

ImportDialog::ImportDialog(QWidget *parent, const QString &path) : QDialog(parent)
{
    // setupUi() also connects the on_<object>_<signal> slots by name. Renaming a widget or such a
    // slot without the other breaks the connection with no compile error.
    setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_warningTimer.setSingleShot(true);
    connect(&m_warningTimer, &QTimer::timeout, this, &ImportDialog::showWarning);

    // Sets m_catalogKnown, which decides below whether OK is disabled and the warning is due.
    findCatalogue();

    const QString icons = globals->getSystemHome().qstring() + QStringLiteral("/images/");
    m_addPresetButton->setIcon(QIcon(icons + QStringLiteral("addButton.svg")));
    m_removePresetButton->setIcon(QIcon(icons + QStringLiteral("removeButton.svg")));
    // Without the support files the buttons would show nothing at all.
    if (m_addPresetButton->icon().isNull())
        m_addPresetButton->setText(QStringLiteral("+"));
    if (m_removePresetButton->icon().isNull())
        m_removePresetButton->setText(QStringLiteral("\u2212"));

    // On first use the extra options are off and subfolders are on.
    importOptions->setChecked(store().value(kOptionsKey, false).toBool());
    recurseSubfolders->setChecked(store().value(kRecurseKey, true).toBool());
    keywordEdit->setPlainText(trimKeywordList(store().value(kKeywordsKey, QString()).toString()));

    if (!m_catalogKnown) {
        okButton->setEnabled(false);
        // The warning waits for the event loop instead of being called here: the constructor can
        // finish first, and an override of the virtual showWarning() is reached.
        m_warningTimer.start(500);
    }

    buildPresetChooser();
    setPresets(store().value(kPresetsKey, QString()).toString());

    m_settings.ImportPath = path;
    if (path.isEmpty()) {
        sourceFolderButton->setText(tr("(No folder selected)"));
        // OK stays off until on_sourceFolderButton_clicked() has a folder, since there is nothing
        // to import from yet.
        okButton->setEnabled(false);
    } else if (path == kSelectedFiles) {
        // The source is fixed and has no subfolders to enter, so both controls are locked. The
        // marker itself stays in ImportPath.
        sourceFolderButton->setText(tr("(Selected files)"));
        sourceFolderButton->setEnabled(false);
        recurseSubfolders->setEnabled(false);
        recurseSubfolders->setChecked(false);
    } else {
        sourceFolderButton->setText(folderName(path));
    }
}

ImportDialog::~ImportDialog() = default;

// Tries the catalogue tree's selection, then the catalogue stored by the last accepted dialog,
// then the first one known. If none fits, or there is no DbManager, m_catalogKnown stays false and
// the constructor schedules the warning.
void ImportDialog::findCatalogue()
{
    const DbManager *catalogs = DbManager::instance();
    if (!catalogs)
        return;
    // The catalog whose folder is selected in the catalog tree is the one the user means; the
    // last import's catalog only when nothing (or the cache) is selected there.
    const auto &tree = CommanderNeighbours::installed().catalogueTree;
    if (CatalogueTreeView *view = tree ? tree() : nullptr) {
        for (const DbID &chosen : view->selectedContainerIds()) {
            const DbSpec spec = catalogs->spec(DbIndex(chosen.database()));
            // Selected entries of the temporary database, of unknown catalogues or of unmounted
            // ones are passed over; the first usable one wins.
            if (!chosen.isValid() || chosen.database() == DbManager::tmpDb() || spec == DbSpec::Invalid ||
                !catalogs->isMounted(spec.connectionId()))
                continue;
            // The selection picks just the catalogue; the import goes to its top folder, whichever
            // folder was selected.
            m_libraryId = DbID(spec.connectionId(), kTopFolder);
            m_catalogKnown = true;
            catalogButton->setText(spec.name().qstring());
            return;
        }
    }
    // The UUID finds the catalogue again, and the connection id is taken from its present spec,
    // not from the store.
    const QString uuid = store().value(kUuidKey, QString()).toString();
    if (!uuid.isEmpty()) {
        const DbSpec stored = catalogs->spec(QUuid::fromString(uuid));
        if (stored != DbSpec::Invalid && catalogs->isMounted(stored.connectionId())) {
            const QString location = store().value(kLocationKey, tr("Choose Location")).toString();
            m_libraryId = DbID(stored.connectionId(), store().value(kIdKey, 0).toULongLong());
            m_catalogKnown = true;
            catalogButton->setText(catalogueOf(location));
        }
    }
    if (!m_libraryId.isValid()) {
        const DbSpec first = catalogs->firstSpec();
        if (first != DbSpec::Invalid) {
            m_libraryId = DbID(first.connectionId(), kTopFolder);
            m_catalogKnown = true;
            // The "/" is put in front so that catalogueOf() finds the name as part 1.
            catalogButton->setText(catalogueOf(u'/' + first.name().qstring()));
        }
    }
}

// Built once and kept as a child of this dialog, so each press of the add button shows the same
// chooser again with its earlier current item.
void ImportDialog::buildPresetChooser()
{
    m_presetsDialog = new QDialog(this);
    m_presetsDialog->setObjectName(QStringLiteral("presetsDialog"));
    m_presetsDialog->setWindowTitle(tr("Presets"));
    auto *layout = new QVBoxLayout(m_presetsDialog);
    m_presetsView = new QTreeView(m_presetsDialog);
    m_presetsView->setObjectName(QStringLiteral("presetsView"));
    layout->addWidget(m_presetsView);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_presetsDialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, m_presetsDialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, m_presetsDialog, &QDialog::reject);

    const ImportPresetTree &tree = ImportPresetTree::installed();
    m_presetsModel = tree.makeModel ? tree.makeModel(m_presetsDialog) : nullptr;
    m_presetsView->setModel(m_presetsModel);
    m_presetsView->setAnimated(true);
    m_presetsView->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_presetsView->setEditTriggers(m_presetsView->editTriggers() | QAbstractItemView::SelectedClicked);
    m_presetsView->header()->setStretchLastSection(false);
    // The header has no section 0 without a model, so the column settings must wait for one.
    if (m_presetsModel) {
        m_presetsView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_presetsView->hideColumn(1);
        m_presetsView->expandAll();
    }
}

// The row shows the name but carries the relative path under Qt::UserRole, which getPresetsList()
// reads back. The role has to be the same in both places.
void ImportDialog::insertPreset(const QString &name, const QString &relativePath)
{
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, relativePath);
    m_presetList->insertItem(0, item);
}

void ImportDialog::setPath(const QString &path)
{
    m_settings.ImportPath = path;
    recurseSubfolders->setEnabled(true);
}

void ImportDialog::setPresets(const QString &presets)
{
    // An empty string leaves the list as it is; it does not clear it.
    if (presets.isEmpty())
        return;
    const ImportPresetTree &tree = ImportPresetTree::installed();
    if (!tree.find)
        return;
    const QStringList parts = presets.split(u',');
    // Each goes in at the top, so the last first keeps the stored order.
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (part->isEmpty())
            continue;
        if (const std::optional<ImportPresetTree::Preset> preset = tree.find(*part))
            insertPreset(preset->name, preset->relativePath);
    }
}

// Goes from the top row down, the order that setPresets() restores.
QStringList ImportDialog::getPresetsList() const
{
    QStringList paths;
    for (int row = 0; row < m_presetList->count(); ++row)
        paths << m_presetList->item(row)->data(Qt::UserRole).toString();
    return paths;
}

QString ImportDialog::getPresets() const
{
    return getPresetsList().join(u',');
}

// The button's caption is data here: "Main" gives "/Main", which is stored and passed to the
// import. Any decoration added to the caption would end up in the location, so captions are set
// through catalogueOf() or the bare name.
QString ImportDialog::libraryLocation() const
{
    return u'/' + catalogButton->text();
}

void ImportDialog::on_okButton_clicked()
{
    // Stays null when the catalogue can no longer be looked up.
    QUuid uuid;
    if (m_libraryId.isValid()) {
        const DbManager *catalogs = DbManager::instance();
        const DbSpec target = catalogs ? catalogs->spec(DbIndex(m_libraryId.database())) : DbSpec::Invalid;
        if (target != DbSpec::Invalid)
            uuid = target.guid();
    }
    const QString keywords = trimKeywordList(keywordEdit->toPlainText());
    QSettings &settings = store();
    settings.setValue(kLocationKey, libraryLocation());
    // The same folder as kTopFolder, written as text; findCatalogue() reads it back as a number.
    // The two must change together.
    settings.setValue(kIdKey, QStringLiteral("1"));
    settings.setValue(kUuidKey, uuid.toString());
    settings.setValue(kOptionsKey, importOptions->isChecked());
    settings.setValue(kPresetsKey, getPresets());
    // Keywords and presets are stored even while the extra options are off, so they are there
    // again next time.
    settings.setValue(kKeywordsKey, keywords);
    settings.setValue(kRecurseKey, recurseSubfolders->isChecked());

    m_settings.MoveCopy = ImportSettings::Reference;
    m_settings.LibraryLoc = libraryLocation();
    m_settings.LibraryID = kTopFolder;
    m_settings.LibraryUuid = uuid.toString();
    m_settings.Recurse = recurseSubfolders->isChecked();
    // The import itself gets keywords and presets only when the options are checked. ImportPath is
    // not set here, as it was kept up to date whenever the source changed.
    m_settings.KeywordList = importOptions->isChecked() ? keywords : QString();
    m_settings.PresetList = importOptions->isChecked() ? getPresetsList() : QStringList();
    accept();
}

void ImportDialog::on_catalogButton_clicked()
{
    const ImportCataloguePicker::Pick &pick = ImportCataloguePicker::installed();
    if (!pick)
        return;
    const std::optional<ImportCataloguePicker::Choice> choice =
        pick(this, tr("Choose Library import location"), m_libraryId.isValid() ? m_libraryId : DbID());
    // Cancelling, or a choice without a valid container, leaves the former target and caption in
    // place.
    if (!choice || !choice->container.isValid())
        return;
    // The whole container is kept, but on OK only its database counts, because LibraryID is set to
    // the top folder.
    m_libraryId = choice->container;
    catalogButton->setText(catalogueOf(choice->path));
    okButton->setEnabled(true);
}

void ImportDialog::showWarning()
{
    Prompter::current()->tellWarning(
        tr("Catalogs Unavailable"),
        tr("At least one catalog must be open for you to import images into.\n\nYou can open an existing catalog by "
           "using the File->Open Catalog menu option or you can create a new catalog by using the File->New Catalog "
           "menu option."));
    on_catalogButton_clicked();
}

void ImportDialog::on_sourceFolderButton_clicked()
{
    // The folder chooser opens at the current source, else at the last folder picked, else at the
    // user's pictures folder.
    QString start = m_settings.ImportPath;
    if (start.isEmpty())
        start = store()
                    .value(kSourceKey, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                    .toString();
    const QString chosen = Prompter::current()->askExistingFolder(tr("Select a directory to import from"), start, this);
    if (chosen.isEmpty())
        return;
    m_settings.ImportPath = chosen;
    // Remembered at once, even if the dialog is cancelled later; the other choices are stored on
    // OK.
    store().setValue(kSourceKey, chosen);
    sourceFolderButton->setText(folderName(chosen));
    okButton->setEnabled(true);
}

void ImportDialog::on_m_presetList_itemDoubleClicked(QListWidgetItem *item)
{
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    delete item;
}

void ImportDialog::on_m_addPresetButton_clicked()
{
    if (m_presetsDialog->exec() != QDialog::Accepted)
        return;
    // The chooser's current item counts. Where presetAt() finds no preset nothing is added, while
    // picking a listed preset again adds a second row.
    const QModelIndex current = m_presetsView->currentIndex();
    const ImportPresetTree &tree = ImportPresetTree::installed();
    if (current.isValid() && tree.presetAt) {
        if (const std::optional<ImportPresetTree::Preset> preset = tree.presetAt(current)) {
            insertPreset(preset->name, preset->relativePath);
            qDebug("%s", qPrintable(preset->name));
        }
    }
    qDebug("Pick new preset");
}

void ImportDialog::on_m_removePresetButton_clicked()
{
    // selectedItems() returns a list of its own, so it stays intact while the deleted items leave
    // the widget.
    qDeleteAll(m_presetList->selectedItems());
}
