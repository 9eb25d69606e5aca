/*
 * Builds the copy output page, keeps its controls consistent with the import settings behind them,
 * and names the page after what it will do. The form part creates the widgets, and the constructor
 * connects them and puts the page into its asking state. setImportSettings then brings in one
 * output's settings and turns the stored catalog GUID and record id into m_libraryId; the folder
 * button takes the opposite way, from a chosen folder into m_importSettings and the settings
 * store. Toggles, sub-folder edits and a chosen folder end in setTabText, which reads the controls
 * afresh, so a slot has to update its control before calling it.
 */
#include "CopyOutputWidget.h"

#include "CIconButton.h"
#include "DbManager.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "OutputTabParts.h"
#include "Prompter.h"
#include "utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// The form class is no QObject and has no tr() of its own, so its texts and those of the widget
// share this translation context.
constexpr const char *kCopyContext = "CopyOutputWidget";

QString trCopy(const char *text)
{
    return QCoreApplication::translate(kCopyContext, text);
}

// Without a database manager the answer is DbSpec::Invalid, the value the callers test for, so
// they need no null check of their own.
DbSpec catalogSpec(DbIndex index)
{
    const DbManager *manager = DbManager::instance();
    return manager ? manager->spec(index) : DbSpec::Invalid;
}

DbSpec catalogSpec(const QUuid &guid)
{
    const DbManager *manager = DbManager::instance();
    return manager ? manager->spec(guid) : DbSpec::Invalid;
}

} // namespace

// Creates every control before the tab order and the texts are set, because both reach into all of
// them. The caller's widget owns the whole tree through the parent links.
void Ui_CopyOutputWidget::setupUi(QWidget *tab)
{
    tab->setObjectName(QStringLiteral("CopyOutputWidget"));
    auto *columns = new QHBoxLayout(tab);

    // Comes first: the two check boxes below take m_renameGroup as their parent, and the tab order
    // further down uses the group's other controls.
    QGridLayout *rename = makeRenameGroup(tab);
    m_removeCheck = outputtabs::made<QCheckBox>(m_renameGroup, "m_removeCheck");
    askForJob = outputtabs::made<QCheckBox>(m_renameGroup, "askForJob");
    rename->addWidget(m_removeCheck, 5, 0, 1, 2);
    rename->addWidget(askForJob, 6, 0, 1, 2);
    // The empty row 7 takes the spare height, which keeps the controls above it packed at the top.
    rename->setRowStretch(7, 1);
    columns->addWidget(m_renameGroup, 1);

    m_importGroup = outputtabs::made<QGroupBox>(tab, "m_importGroup");
    // Qt disables the children of an unchecked checkable group box, so the import controls can be
    // used only while the import is on.
    m_importGroup->setCheckable(true);
    m_importGroup->setChecked(false);
    auto *import = new QGridLayout(m_importGroup);
    label = outputtabs::made<QLabel>(m_importGroup, "label");
    askForLibrary = outputtabs::made<QCheckBox>(m_importGroup, "askForLibrary");
    locationLabel = outputtabs::made<QLabel>(m_importGroup, "locationLabel");
    // A catalog path is shown character for character, even where it holds something that would
    // pass for markup.
    locationLabel->setTextFormat(Qt::PlainText);
    locationButton = outputtabs::made<QPushButton>(m_importGroup, "locationButton");
    // Inside a dialog a push button is an auto-default one unless told otherwise, and Enter could
    // then open the folder chooser instead of pressing OK.
    locationButton->setAutoDefault(false);
    label_5 = outputtabs::made<QLabel>(m_importGroup, "label_5");
    keywordEdit = outputtabs::made<QTextEdit>(m_importGroup, "keywordEdit");
    // Pasted text loses its formatting, in line with toPlainText(), which is how the keywords are
    // read.
    keywordEdit->setAcceptRichText(false);
    // Tab leaves the field: keywords have no use for a tab character.
    keywordEdit->setTabChangesFocus(true);
    keywordEdit->setMaximumHeight(70);
    label_5->setBuddy(keywordEdit);
    label_2 = outputtabs::made<QLabel>(m_importGroup, "label_2");
    m_addPresetButton = outputtabs::made<CIconButton>(m_importGroup, "m_addPresetButton");
    m_removePresetButton = outputtabs::made<CIconButton>(m_importGroup, "m_removePresetButton");
    m_presetList = outputtabs::made<QListWidget>(m_importGroup, "m_presetList");
    m_presetList->setDragEnabled(true);
    // Rows can be dragged only within this list. Their order matters, as presets are applied from
    // top to bottom.
    m_presetList->setDragDropMode(QAbstractItemView::InternalMove);
    m_presetList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_presetList->setMaximumHeight(90);
    import->addWidget(label, 0, 0);
    import->addWidget(askForLibrary, 0, 1, 1, 3);
    import->addWidget(locationLabel, 1, 0, 1, 3);
    import->addWidget(locationButton, 1, 3);
    import->addWidget(label_5, 2, 0, 1, 4);
    import->addWidget(keywordEdit, 3, 0, 1, 4);
    import->addWidget(label_2, 4, 0, 1, 2);
    import->addWidget(m_addPresetButton, 4, 2);
    import->addWidget(m_removePresetButton, 4, 3);
    import->addWidget(m_presetList, 5, 0, 1, 4);
    import->setColumnStretch(1, 1);
    columns->addWidget(m_importGroup, 1);

    // The form's order, then the preset buttons and list, which the keyboard must reach too.
    QWidget::setTabOrder(m_renameCombo, m_addRenameButton);
    // Each call puts its second widget right after its first, so the links form one chain and run
    // front to back. A control inserted in the middle needs the links on both its sides changed.
    QWidget::setTabOrder(m_addRenameButton, m_renameEdit);
    QWidget::setTabOrder(m_renameEdit, m_saveinEdit);
    QWidget::setTabOrder(m_saveinEdit, m_allowOverwrite);
    QWidget::setTabOrder(m_allowOverwrite, m_removeCheck);
    QWidget::setTabOrder(m_removeCheck, askForJob);
    QWidget::setTabOrder(askForJob, m_importGroup);
    QWidget::setTabOrder(m_importGroup, askForLibrary);
    QWidget::setTabOrder(askForLibrary, locationButton);
    QWidget::setTabOrder(locationButton, keywordEdit);
    QWidget::setTabOrder(keywordEdit, m_addPresetButton);
    QWidget::setTabOrder(m_addPresetButton, m_removePresetButton);
    QWidget::setTabOrder(m_removePresetButton, m_presetList);

    // Stays last, since it writes to the controls created above without testing for null.
    retranslateUi(tab);
}

void Ui_CopyOutputWidget::retranslateUi(QWidget *)
{
    m_renameGroup->setTitle(trCopy("Output Name and Location "));
    m_renameCombo->setToolTip(trCopy("Select a renaming format for the output images."));
    m_addRenameButton->setToolTip(trCopy("Save format"));
    m_renameEdit->setToolTip(trCopy("Renaming format"));
    m_saveinLabel->setText(trCopy("Save in subfolder"));
    m_saveinEdit->setToolTip(
        trCopy("Save the image to the specified subfolder. Renaming tags can also be used in this field."));
    m_allowOverwrite->setText(trCopy("Overwrite existing output files"));
    m_removeCheck->setText(trCopy("Delete original files"));
    askForJob->setText(trCopy("Ask each time for Job Name"));
    m_importGroup->setTitle(trCopy(" Import into Catalog"));
    label->setText(trCopy("Import Location"));
    askForLibrary->setText(trCopy("Prompt"));
    askForLibrary->setToolTip(trCopy("Prompt for catalog location"));
    askForLibrary->setWhatsThis(trCopy("Prompt for the import location when files are sent to the queue"));
    // Only an empty label gets the placeholder, so running this again while a catalog folder is
    // shown keeps the folder.
    if (locationLabel->text().isEmpty())
        locationLabel->setText(trCopy("< Prompt >"));
    locationLabel->setToolTip(trCopy("Catalog for imported files"));
    locationButton->setText(QStringLiteral("..."));
    locationButton->setToolTip(trCopy("Select a folder"));
    label_5->setText(trCopy("Keywords:"));
    keywordEdit->setToolTip(trCopy("Keywords applied to the images after they are imported, separated by commas. "
                                   "A semicolon separates the levels of a keyword hierarchy (Places;France;Paris)."));
    label_2->setText(trCopy("Apply Presets:"));
    m_addPresetButton->setToolTip(trCopy("Add Preset"));
    m_removePresetButton->setToolTip(trCopy("Remove Selected Preset"));
    m_presetList->setToolTip(trCopy("Lists all presets in order they will be applied. Double-click to remove a preset."));
}

// The controls exist and are connected before the first states are set, so those states pass
// through the same slots as a user's clicks. The shared tab set-up comes last and receives
// finished controls.
CopyOutputWidget::CopyOutputWidget(QWidget *parent)
    : QWidget(parent)
    , OutputTabBase(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);

    // The form's setupUi makes no connectSlotsByName call, so the on_... names connect nothing by
    // themselves; a new slot needs its own line here.
    connect(locationButton, &QAbstractButton::clicked, this, &CopyOutputWidget::on_locationButton_clicked);
    connect(askForLibrary, &QAbstractButton::toggled, this, &CopyOutputWidget::on_askForLibrary_toggled);
    connect(keywordEdit, &QTextEdit::textChanged, this, &CopyOutputWidget::on_keywordEdit_textChanged);
    // textEdited reports typing only, so filling the field with setText does not rebuild the
    // title; the code that fills it has to call setTabText itself.
    connect(m_saveinEdit, &QLineEdit::textEdited, this, &CopyOutputWidget::on_m_saveinEdit_textEdited);
    connect(m_removeCheck, &QAbstractButton::toggled, this, &CopyOutputWidget::on_m_removeCheck_toggled);
    connect(m_importGroup, &QGroupBox::toggled, this, &CopyOutputWidget::on_m_importGroup_toggled);
    connect(m_renameEdit, &QLineEdit::editingFinished, this, &CopyOutputWidget::on_m_renameEdit_editingFinished);

    followShortcuts(this, kCopyContext, [this] { setTabText(); });

    const DbManager *manager = DbManager::instance();
    // Set before anything can switch the import on: setImportSettings and the import group's slot
    // both fall back to asking when it is false.
    m_catalogAvailable = manager && manager->firstSpec() != DbSpec::Invalid;

    askForLibrary->setChecked(true);
    // setChecked emits toggled only when the state changes, so the direct call makes sure that the
    // label and button match the box in either case.
    on_askForLibrary_toggled(true);
    m_importGroup->setChecked(false);

    setUpOutputTab(this, kCopyContext, askForJob, m_presetList, m_addPresetButton, m_removePresetButton,
                   m_addRenameButton);
}

CopyOutputWidget::~CopyOutputWidget() = default;

// Shows a known location, or switches to asking when there is no catalog or no stored location.
// With a known location askForLibrary is left as it stands, for the caller to set. m_libraryId
// changes only when the stored GUID leads to a catalog.
void CopyOutputWidget::setImportSettings(const ImportSettings &settings)
{
    m_importSettings = settings;
    if (!m_catalogAvailable || m_importSettings.LibraryLoc.isEmpty()) {
        locationLabel->setText(trCopy("<Ask>"));
        askForLibrary->setChecked(true);
    } else {
        locationLabel->setText(m_importSettings.LibraryLoc);
    }
    // Setting the text fires on_keywordEdit_textChanged, so the trimmed list also replaces the one
    // just copied into m_importSettings.
    keywordEdit->setPlainText(trimKeywordList(m_importSettings.KeywordList));
    const QUuid guid = m_importSettings.LibraryUuid.isEmpty() ? QUuid() : QUuid(m_importSettings.LibraryUuid);
    const DbSpec spec = catalogSpec(guid);
    // A record id means something only inside its own catalog, and the connection id is looked up
    // now from the GUID, which is what gets stored. A null GUID or an unknown catalog leaves
    // m_libraryId as it was.
    if (!guid.isNull() && spec != DbSpec::Invalid)
        m_libraryId = DbID(spec.connectionId(), m_importSettings.LibraryID);
}

// Looks only at the end of the text and ignores case. "[oname][ext]" loses its last 5 characters
// and becomes "[oname][oext]", and "[EXT]" is treated the same way. A token followed by more text,
// as in "[ext]_copy", does not match.
bool CopyOutputWidget::fixExtension(QString &text)
{
    const auto endsWith = [&text](const char *ending) {
        return text.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
    };
    // The full-name tokens count as good endings too, so no extension token is added after them.
    for (const char *good : {"[oext]", "[>oext]", "[<oext]", "[ofullname]", "[>ofullname]", "[<ofullname]"}) {
        if (endsWith(good)) {
            qDebug() << "rename format is good" << text;
            return false;
        }
    }
    // A copy keeps the source file's format, so its name takes the source file's extension.
    if (endsWith("[ext]")) {
        text = text.left(text.size() - 5) + QStringLiteral("[oext]");
        return true;
    }
    if (endsWith("[>ext]")) {
        text = text.left(text.size() - 6) + QStringLiteral("[>oext]");
        return true;
    }
    if (endsWith("[<ext]")) {
        text = text.left(text.size() - 6) + QStringLiteral("[<oext]");
        return true;
    }
    // An empty template would give the copies no name, so it becomes the original name and
    // extension.
    if (text.isEmpty()) {
        text = QStringLiteral("[oname][oext]");
        return true;
    }
    // No extension token at all: batch output adds the source's extension when it names the copy.
    return false;
}

// Two check boxes give four titles: with both on it is "Move and Import", with only the import on
// "Copy and Import". The tooltip is rich text, so whatever comes from a field is escaped before it
// is joined in.
void CopyOutputWidget::setTabText()
{
    const bool move = m_removeCheck->isChecked();
    const bool import = m_importGroup->isChecked();
    QString title;
    QString tip;
    if (import) {
        title = move ? trCopy("Move and Import") : trCopy("Copy and Import");
        tip = (move ? trCopy("<b>Move Files</b><br>Import into: %1") : trCopy("<b>Copy Files</b><br>Import into: %1"))
                  .arg(locationLabel->text().toHtmlEscaped());
    } else {
        title = move ? trCopy("Move") : trCopy("Copy");
        tip = move ? trCopy("<b>Move Files</b>") : trCopy("<b>Copy Files</b>");
    }
    tip += trCopy("<br>Filename Format: ") + m_renameEdit->text().toHtmlEscaped();
    // An empty sub-folder adds no line to the tooltip.
    if (!m_saveinEdit->text().isEmpty())
        tip += trCopy("<br>Folder name Format: ") + m_saveinEdit->text().toHtmlEscaped();
    showOnPage(this, title, tip);
}

// The check works on a copy with outer blanks removed and inner runs of blanks made single, so a
// field holding only blanks counts as empty and gets the default template. The field is rewritten
// only when the extension changed; otherwise it keeps the text as typed.
void CopyOutputWidget::on_m_renameEdit_editingFinished()
{
    QString text = m_renameEdit->text().simplified();
    if (fixExtension(text))
        outputtabs::writeQuietly(m_renameEdit, text);
}

void CopyOutputWidget::on_m_removeCheck_toggled(bool)
{
    setTabText();
}

void CopyOutputWidget::on_m_saveinEdit_textEdited(const QString &)
{
    setTabText();
}

void CopyOutputWidget::on_m_importGroup_toggled(bool on)
{
    // Without a catalog there is no folder to name in advance, so the import can only ask.
    // Checking the box also disables the location controls through its own slot.
    if (on && !m_catalogAvailable)
        askForLibrary->setChecked(true);
    setTabText();
}

// Asking and a fixed location exclude each other. The shown location is only disabled, not
// cleared, so it is usable again once the box is unticked.
void CopyOutputWidget::on_askForLibrary_toggled(bool on)
{
    locationLabel->setEnabled(!on);
    locationButton->setEnabled(!on);
}

// Keeps the text just as typed at every change; trimming it here would work against someone who is
// still typing a comma or a blank.
void CopyOutputWidget::on_keywordEdit_textChanged()
{
    m_importSettings.KeywordList = keywordEdit->toPlainText();
}

void CopyOutputWidget::on_locationButton_clicked()
{
    const std::optional<CatalogFolderChoice> chosen =
        Prompter::current()->askCatalogFolder(trCopy("Choose Library import location"), m_libraryId);
    // A cancelled chooser leaves the label, the members and the settings store as they were.
    if (!chosen)
        return;
    locationLabel->setText(chosen->path);
    m_libraryId = chosen->folder;
    // Stays null when the folder is invalid or its catalog cannot be found; setImportSettings then
    // takes no catalog from it.
    QUuid guid;
    if (m_libraryId.isValid()) {
        const DbSpec spec = catalogSpec(static_cast<DbIndex>(m_libraryId.database()));
        if (spec != DbSpec::Invalid)
            guid = spec.guid();
    }
    m_importSettings.LibraryUuid = guid.toString(QUuid::WithBraces);
    m_importSettings.LibraryID = m_libraryId.id();
    m_importSettings.LibraryLoc = chosen->path;
    // The folder is remembered as three values that belong together: the GUID finds the catalog,
    // the id finds the folder in it, and the path is what the label shows.
    if (QSettings *settings = globals ? globals->appSettings() : nullptr) {
        settings->setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryUuid"), m_importSettings.LibraryUuid);
        settings->setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryID"),
                           QVariant::fromValue<qulonglong>(m_importSettings.LibraryID));
        settings->setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryLoc"), m_importSettings.LibraryLoc);
    }
    // The tooltip quotes locationLabel while the import is on, so this has to follow the label's
    // change.
    setTabText();
}
