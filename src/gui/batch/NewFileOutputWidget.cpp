/*
 * Builds and runs the tab that edits one image file output: format and quality, renaming, sizing,
 * presets, color space, metadata and post processing. The constructor lays out the widgets and
 * fills in their texts first, then connects the handlers, so the starting values set off none of
 * them. Format, quality and rename text come together in setTabText, which composes the title and
 * tooltip shown for the tab. A stored format that the combo box does not list is kept beside it in
 * m_formatWithoutEntry, so that fileFormat can return it unchanged until a listed entry is picked.
 */
#include "NewFileOutputWidget.h"

#include "CIconButton.h"
#include "ICCManager.h"
#include "LumoraStyle.h"
#include "OutputTabParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The translation context under which this tab's texts are looked up. Translations are filed by
// context and source text, so changing either one drops the existing translation and shows the
// source text.
constexpr const char *kFileContext = "NewFileOutputWidget";

// The position in this table is the row passed to ICCManager::workingSpace, so the two must keep
// the same order. The assertion below compares the counts and would not notice two swapped names.
const char *const kProfilesDisplay[] = {
    "Adobe RGB (1998)", "sRGB",        "Pro Photo RGB",  "L-Star RGB",    "Apple RGB",  "CIERGB",
    "ColorMatch RGB",   "NTSC (1953)", "PAL/SECAM",      "SMPTE-C",       "WideGamut RGB", "Bruce RGB",
    "Ekta Space PS 5",  "RIMM",
};
constexpr int kBuiltInProfiles = static_cast<int>(std::size(kProfilesDisplay));
static_assert(kBuiltInProfiles == ICCManager::kWorkingSpaceCount, "one file per built-in output profile");

// The titles of stored formats the combo has no entry for.
QString formatTitle(int format)
{
    // The numbers carry on after the combo box entries 0 to 2. Any other number gives an empty
    // title.
    switch (format) {
    case 3:
        return QStringLiteral("PNG (8 bit)");
    case 4:
        return QStringLiteral("PNG (16 bit)");
    default:
        return QString();
    }
}

// Ignores case, so a typed "[EXT]" or "[OEXT]" is recognized like its lower-case form.
bool endsWith(const QString &text, const char *ending)
{
    return text.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
}

} // namespace

// Creates the widgets with their starting values and leaves the wording to retranslateUi, which
// runs last because it touches widgets from all the groups. The left column holds type, renaming
// and sizing, the right one presets, metadata and post processing.
void Ui_NewFileOutputWidget::setupUi(QWidget *tab)
{
    tab->setObjectName(QStringLiteral("NewFileOutputWidget"));
    auto *columns = new QHBoxLayout(tab);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    groupBox = outputtabs::made<QGroupBox>(tab, "groupBox");
    auto *type = new QHBoxLayout(groupBox);
    m_formatCombo = outputtabs::made<QComboBox>(groupBox, "m_formatCombo");
    m_qualityLabel = outputtabs::made<QLabel>(groupBox, "m_qualityLabel");
    m_qualitySpin = outputtabs::made<QSpinBox>(groupBox, "m_qualitySpin");
    m_qualitySpin->setRange(0, 100);
    m_qualitySpin->setValue(90);
    m_qualityLabel->setBuddy(m_qualitySpin);
    // Greyed to begin with, although JPEG is the first entry. The format handler enables both
    // controls, and setFileFormat makes sure that it runs.
    m_qualityLabel->setEnabled(false);
    m_qualitySpin->setEnabled(false);
    type->addWidget(m_formatCombo, 1);
    type->addWidget(m_qualityLabel);
    type->addWidget(m_qualitySpin);
    left->addWidget(groupBox);

    // Has to come before the next line, which already uses m_renameGroup. The returned grid is the
    // group's layout, and the job name box joins it in row 5.
    QGridLayout *rename = makeRenameGroup(tab);
    askForJob = outputtabs::made<QCheckBox>(m_renameGroup, "askForJob");
    rename->addWidget(askForJob, 5, 0, 1, 2);
    left->addWidget(m_renameGroup);

    groupBox_3 = outputtabs::made<QGroupBox>(tab, "groupBox_3");
    auto *sizing = new QGridLayout(groupBox_3);
    m_mipQuality = outputtabs::made<QComboBox>(groupBox_3, "m_mipQuality");
    m_fullRadio = outputtabs::made<QRadioButton>(groupBox_3, "m_fullRadio");
    // Checked before the constructor connects toggled, so this change reaches no handler; the
    // constructor calls sizingTabStop itself to make up for it.
    m_fullRadio->setChecked(true);
    m_doNotEnlarge = outputtabs::made<QCheckBox>(groupBox_3, "m_doNotEnlarge");
    m_doNotEnlarge->setEnabled(false);
    m_resizeWH = outputtabs::made<QRadioButton>(groupBox_3, "m_resizeWH");
    m_widthLabel = outputtabs::made<QLabel>(groupBox_3, "m_widthLabel");
    m_widthLabel->setEnabled(false);
    m_widthEdit = outputtabs::made<QSpinBox>(groupBox_3, "m_widthEdit");
    m_widthEdit->setRange(16, 10240);
    m_widthEdit->setSingleStep(10);
    m_widthEdit->setValue(16);
    m_widthLabel->setBuddy(m_widthEdit);
    m_resizeLS = outputtabs::made<QRadioButton>(groupBox_3, "m_resizeLS");
    m_heightLabel = outputtabs::made<QLabel>(groupBox_3, "m_heightLabel");
    m_heightLabel->setEnabled(false);
    m_heightEdit = outputtabs::made<QSpinBox>(groupBox_3, "m_heightEdit");
    m_heightEdit->setRange(16, 10240);
    m_heightEdit->setSingleStep(10);
    m_heightEdit->setValue(16);
    m_heightLabel->setBuddy(m_heightEdit);
    // "Do Not Resize" is checked: the sizes start greyed with their labels, as the mode greys them.
    m_widthEdit->setEnabled(false);
    m_heightEdit->setEnabled(false);
    sizing->addWidget(m_mipQuality, 0, 0, 1, 3);
    sizing->addWidget(m_fullRadio, 1, 0, 1, 2);
    sizing->addWidget(m_doNotEnlarge, 1, 2);
    sizing->addWidget(m_resizeWH, 2, 0, 1, 3);
    sizing->addWidget(m_widthLabel, 3, 1);
    sizing->addWidget(m_widthEdit, 3, 2);
    sizing->addWidget(m_resizeLS, 4, 0, 1, 3);
    sizing->addWidget(m_heightLabel, 5, 1);
    sizing->addWidget(m_heightEdit, 5, 2);
    // Column 0 is empty in the width and height rows, so its minimum width indents them under
    // their radio buttons.
    sizing->setColumnMinimumWidth(0, 16);
    left->addWidget(groupBox_3);
    left->addStretch(1);

    groupBox_4 = outputtabs::made<QGroupBox>(tab, "groupBox_4");
    auto *additional = new QGridLayout(groupBox_4);
    label = outputtabs::made<QLabel>(groupBox_4, "label");
    m_removePresetButton = outputtabs::made<CIconButton>(groupBox_4, "m_removePresetButton");
    m_addPresetButton = outputtabs::made<CIconButton>(groupBox_4, "m_addPresetButton");
    m_presetList = outputtabs::made<QListWidget>(groupBox_4, "m_presetList");
    // Rows can be dragged within the list to reorder them. The order matters, since the presets
    // are applied from top to bottom.
    m_presetList->setDragEnabled(true);
    m_presetList->setDragDropMode(QAbstractItemView::InternalMove);
    m_presetList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_presetList->setMaximumHeight(110);
    label_2 = outputtabs::made<QLabel>(groupBox_4, "label_2");
    m_settingColor = outputtabs::made<QComboBox>(groupBox_4, "m_settingColor");
    m_settingColor->setMaxVisibleItems(20);
    label_2->setBuddy(m_settingColor);
    additional->addWidget(label, 0, 0);
    additional->addWidget(m_removePresetButton, 0, 1);
    additional->addWidget(m_addPresetButton, 0, 2);
    additional->addWidget(m_presetList, 1, 0, 1, 3);
    additional->addWidget(label_2, 2, 0, 1, 3);
    additional->addWidget(m_settingColor, 3, 0, 1, 3);
    additional->setColumnStretch(0, 1);
    right->addWidget(groupBox_4);

    groupBox_2 = outputtabs::made<QGroupBox>(tab, "groupBox_2");
    auto *metadata = new QGridLayout(groupBox_2);
    m_settingsEmbedEXIF = outputtabs::made<QCheckBox>(groupBox_2, "m_settingsEmbedEXIF");
    m_settingsEmbedXMP = outputtabs::made<QCheckBox>(groupBox_2, "m_settingsEmbedXMP");
    m_settingsEmbedIPTC = outputtabs::made<QCheckBox>(groupBox_2, "m_settingsEmbedIPTC");
    m_settingsEmbedCopyright = outputtabs::made<QCheckBox>(groupBox_2, "m_settingsEmbedCopyright");
    m_profileCheck = outputtabs::made<QCheckBox>(groupBox_2, "m_profileCheck");
    m_dpiLabel = outputtabs::made<QLabel>(groupBox_2, "m_dpiLabel");
    m_DPI = outputtabs::made<QSpinBox>(groupBox_2, "m_DPI");
    // The range must be set before the value: a new QSpinBox stops at 99, so 300 would be cut down
    // to 99 if the two lines were swapped.
    m_DPI->setRange(1, 3000);
    m_DPI->setValue(300);
    m_dpiLabel->setBuddy(m_DPI);
    metadata->addWidget(m_settingsEmbedEXIF, 0, 0);
    metadata->addWidget(m_settingsEmbedXMP, 0, 1);
    metadata->addWidget(m_settingsEmbedIPTC, 1, 0);
    metadata->addWidget(m_settingsEmbedCopyright, 1, 1);
    metadata->addWidget(m_profileCheck, 2, 0, 1, 2);
    auto *dpi = new QHBoxLayout;
    dpi->addWidget(m_dpiLabel);
    dpi->addWidget(m_DPI);
    dpi->addStretch(1);
    metadata->addLayout(dpi, 3, 0, 1, 2);
    right->addWidget(groupBox_2);

    groupBox_5 = outputtabs::made<QGroupBox>(tab, "groupBox_5");
    auto *post = new QGridLayout(groupBox_5);
    label_3 = outputtabs::made<QLabel>(groupBox_5, "label_3");
    m_outputSharpeningLabel = outputtabs::made<QLabel>(groupBox_5, "m_outputSharpeningLabel");
    m_outputSharpeningAdjust = outputtabs::made<QPushButton>(groupBox_5, "m_outputSharpeningAdjust");
    // In a dialog a push button is an auto-default button unless told otherwise, and Enter pressed
    // in a field could then click it. The same goes for m_selectButton below.
    m_outputSharpeningAdjust->setAutoDefault(false);
    m_viewerCheck = outputtabs::made<QCheckBox>(groupBox_5, "m_viewerCheck");
    m_viewerLabel = outputtabs::made<QLabel>(groupBox_5, "m_viewerLabel");
    m_viewerLabel->setWordWrap(true);
    m_selectButton = outputtabs::made<QPushButton>(groupBox_5, "m_selectButton");
    m_selectButton->setAutoDefault(false);
    post->addWidget(label_3, 0, 0);
    post->addWidget(m_outputSharpeningLabel, 0, 1);
    post->addWidget(m_outputSharpeningAdjust, 0, 2);
    post->addWidget(m_viewerCheck, 1, 0);
    post->addWidget(m_viewerLabel, 1, 1);
    post->addWidget(m_selectButton, 1, 2);
    post->setColumnStretch(1, 1);
    right->addWidget(groupBox_5);
    right->addStretch(1);

    retranslateUi(tab);
}

// Can be called again on a tab already in use: combo boxes are filled when empty and otherwise
// have their entries renamed in place, which leaves the current index alone.
void Ui_NewFileOutputWidget::retranslateUi(QWidget *)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate(kFileContext, text); };
    groupBox->setTitle(tr("Image Type"));
    m_formatCombo->setToolTip(tr("Format for the output files"));
    // The entries are filled before the handlers are connected: the initial JPEG is no change of
    // the user's, and the quality controls wait for the first one.
    const QStringList formats = {tr("JPEG"), tr("TIFF (8 bit)"), tr("TIFF (16 bit)")};
    // The position in the list is the format number that fileFormat returns: 0 for JPEG, 1 and 2
    // for TIFF. Reordering the entries would change the meaning of stored numbers, and index 0 is
    // also what the handlers test for JPEG.
    if (m_formatCombo->count() == 0)
        m_formatCombo->addItems(formats);
    for (int i = 0; i < formats.size(); ++i)
        m_formatCombo->setItemText(i, formats[i]);
    m_qualityLabel->setText(tr("Quality:"));
    // The suffix is part of the spin box's text(), which is how the percent sign gets into the tab
    // title.
    m_qualitySpin->setSuffix(QStringLiteral("%"));
    m_renameGroup->setTitle(tr("Output Name and Location "));
    m_renameCombo->setToolTip(tr("Select a renaming format for the output images."));
    m_addRenameButton->setToolTip(tr("Save Format"));
    m_renameEdit->setToolTip(tr("Renaming format"));
    m_saveinLabel->setText(tr("Save in subfolder"));
    m_allowOverwrite->setText(tr("Overwrite existing output files"));
    askForJob->setText(tr("Ask for job name each time"));
    groupBox_3->setTitle(tr("Image Sizing"));
    const QStringList qualities = {tr("Normal"), tr("Proof")};
    if (m_mipQuality->count() == 0)
        m_mipQuality->addItems(qualities);
    for (int i = 0; i < qualities.size(); ++i)
        m_mipQuality->setItemText(i, qualities[i]);
    m_mipQuality->setToolTip(tr("Rendering quality of the output"));
    m_fullRadio->setText(tr("Do Not Resize"));
    m_doNotEnlarge->setText(tr("Do not enlarge"));
    m_resizeWH->setText(tr("Resize Width/Height"));
    m_widthLabel->setText(tr("Width"));
    m_resizeLS->setText(tr("Resize Long/Short"));
    m_heightLabel->setText(tr("Height"));
    groupBox_4->setTitle(tr("Additional Image Settings"));
    label->setText(tr("Apply Presets"));
    m_removePresetButton->setToolTip(tr("Remove Selected Preset"));
    m_addPresetButton->setToolTip(tr("Add Preset"));
    m_presetList->setToolTip(tr("Lists all presets in order they will be applied. Double-click to remove a preset."));
    label_2->setText(tr("Output Color Space"));
    m_settingColor->setToolTip(tr("Convert to the selected color space."));
    groupBox_2->setTitle(tr("Metadata"));
    m_settingsEmbedEXIF->setText(tr("Embed EXIF"));
    m_settingsEmbedXMP->setText(tr("Embed XMP"));
    m_settingsEmbedIPTC->setText(tr("Embed IPTC"));
    m_settingsEmbedCopyright->setText(tr("Embed copyright"));
    m_profileCheck->setText(tr("Embed color profile"));
    m_dpiLabel->setText(tr("DPI"));
    groupBox_5->setTitle(tr("Post Processing"));
    label_3->setText(tr("Output sharpening"));
    // Set just when the label is empty, so that a later call does not overwrite a sharpening text
    // already shown. The viewer label below is treated the same way.
    if (m_outputSharpeningLabel->text().isEmpty())
        m_outputSharpeningLabel->setText(tr("none"));
    m_outputSharpeningAdjust->setText(QStringLiteral("..."));
    m_outputSharpeningAdjust->setToolTip(tr("Adjust the output sharpening"));
    m_viewerCheck->setText(tr("Open with"));
    if (m_viewerLabel->text().isEmpty())
        m_viewerLabel->setText(tr("<none selected>"));
    // Plain text keeps a name containing characters such as "<" from being read as markup. The
    // placeholder itself has angle brackets.
    m_viewerLabel->setTextFormat(Qt::PlainText);
    m_selectButton->setText(QStringLiteral("..."));
    m_selectButton->setToolTip(tr("Choose the application that opens each output file"));
}

// The order matters: setupUi creates the widgets that the later steps connect or pass on, and the
// connections come after it so that filling the combo box does not call setTabText on a half-built
// tab.
NewFileOutputWidget::NewFileOutputWidget(QWidget *parent)
    : QWidget(parent)
    , OutputTabBase(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);

    connect(m_formatCombo, &QComboBox::currentIndexChanged, this, &NewFileOutputWidget::on_m_formatCombo_currentIndexChanged);
    connect(m_qualitySpin, &QSpinBox::textChanged, this, &NewFileOutputWidget::on_m_qualitySpin_valueChanged);
    connect(m_renameEdit, &QLineEdit::editingFinished, this, &NewFileOutputWidget::on_m_renameEdit_editingFinished);

    // The sizing modes are one Tab stop, the checked one; the arrow keys move between them.
    for (QRadioButton *radio : {m_fullRadio, m_resizeWH, m_resizeLS})
        connect(radio, &QAbstractButton::toggled, this, [this] { sizingTabStop(); });
    sizingTabStop();

    followShortcuts(this, kFileContext, [this] { setTabText(); });
    // QLineEdit emits editingFinished for the user's editing and not for setText, so the rename
    // handler does not run here. It would leave this text as it is anyway.
    m_renameEdit->setText(QStringLiteral("[vname]"));
    m_allowOverwrite->setChecked(false);

    setUpOutputTab(this, kFileContext, askForJob, m_presetList, m_addPresetButton, m_removePresetButton,
                   m_addRenameButton);
    setUpImageOutput(QCoreApplication::translate(kFileContext, "Color Profiles ( *.icm *.icc )"));
}

NewFileOutputWidget::~NewFileOutputWidget() = default;

// Row for row the display names of the files in builtInProfileFiles; an index into one list is
// valid in the other.
QStringList NewFileOutputWidget::builtInProfileNames()
{
    QStringList names;
    for (const char *name : kProfilesDisplay)
        names << QString::fromLatin1(name);
    return names;
}

QStringList NewFileOutputWidget::builtInProfileFiles()
{
    QStringList files;
    for (int row = 0; row < kBuiltInProfiles; ++row)
        files << QString(ICCManager::workingSpace(row));
    return files;
}

// StrongFocus accepts Tab and clicks, ClickFocus clicks alone, so Tab stops at the checked mode
// while the others can still be clicked. It reads the state of all three buttons, so it does not
// matter which one sent the signal.
void NewFileOutputWidget::sizingTabStop()
{
    for (QRadioButton *radio : {m_fullRadio, m_resizeWH, m_resizeLS})
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// Selects a stored format and makes sure the handler runs, even when the combo box already shows
// that entry. A number without an entry is remembered, and the combo box is left with no
// selection.
void NewFileOutputWidget::setFileFormat(int format)
{
    if (format >= 0 && format < m_formatCombo->count()) {
        m_formatWithoutEntry = -1;
        // Qt sends no signal when the index stays the same, so another entry is selected first.
        // With three entries, format 0 goes by way of 1, and format 2 by way of (2 + 1) % 3 = 0.
        // Without this step a fresh tab set to JPEG would keep its quality controls greyed.
        m_formatCombo->setCurrentIndex(format + 1 < m_formatCombo->count() ? format + 1 : (format + 1) % 3);
        m_formatCombo->setCurrentIndex(format);
        return;
    }
    // Must be stored before the index changes, because the handler reads it through setTabText for
    // the title.
    m_formatWithoutEntry = format;
    m_formatCombo->setCurrentIndex(-1);
    // Needed when the index was already -1: going from format 3 to 4 changes no index and sends no
    // signal, and the title would stay "PNG (8 bit)".
    on_m_formatCombo_currentIndexChanged(-1);
}

// A current entry wins over the remembered number. With neither, the result is -1.
int NewFileOutputWidget::fileFormat() const
{
    const int index = m_formatCombo->currentIndex();
    return index < 0 && m_formatWithoutEntry >= 0 ? m_formatWithoutEntry : index;
}

// Picking a listed entry drops the remembered number, while -1 keeps it, as setFileFormat relies
// on. The quality controls are enabled for JPEG alone, and the quality value survives a switch to
// TIFF and back.
void NewFileOutputWidget::on_m_formatCombo_currentIndexChanged(int index)
{
    if (index >= 0)
        m_formatWithoutEntry = -1;
    const bool jpeg = index == 0;
    m_qualitySpin->setEnabled(jpeg);
    m_qualityLabel->setEnabled(jpeg);
    setTabText();
}

// The title mentions the quality just for JPEG, so for other formats there is nothing to update.
void NewFileOutputWidget::on_m_qualitySpin_valueChanged(const QString &)
{
    if (m_formatCombo->currentIndex() == 0)
        setTabText();
}

// Builds a short title and a longer tooltip from the current widget values. JPEG at 90 gives the
// title "JPEG (90%)"; a remembered format 4 gives "PNG (16 bit)".
void NewFileOutputWidget::setTabText()
{
    const int format = m_formatCombo->currentIndex();
    QString title = format >= 0 ? m_formatCombo->currentText() : formatTitle(m_formatWithoutEntry);
    if (format == 0)
        title += QStringLiteral(" (%1)").arg(m_qualitySpin->text());
    // From index 2 on, the tooltip names the chosen combo entry. For the entries before that, or
    // with no selection, it shows the rename pattern itself.
    const int rename = m_renameCombo->currentIndex();
    // QString::arg fills the lowest-numbered marker present, so a single argument replaces %2 here
    // even though there is no %1.
    QString tip = title
                  + QCoreApplication::translate(kFileContext, " - Rename: %2")
                        .arg(rename >= 2 ? m_renameCombo->currentText() : m_renameEdit->text());
    if (!m_fullRadio->isChecked())
        tip += QCoreApplication::translate(kFileContext, "\nResize: %1x%2").arg(m_widthEdit->text(), m_heightEdit->text());
    showOnPage(this, title, tip);
}

// Tidies the pattern once editing ends, replacing a source extension token at the very end with
// the output one: "[vname].[oext]" becomes "[vname].[ext]". A token further forward stays. The
// case marks ">" and "<" are carried over.
void NewFileOutputWidget::on_m_renameEdit_editingFinished()
{
    // simplified() trims the ends and turns each run of white space into one space, so a pattern
    // of blanks counts as empty and falls back to "[vname]".
    QString text = m_renameEdit->text().simplified();
    // A name that already ends in the output's own extension token is kept exactly as typed.
    if (endsWith(text, "[ext]") || endsWith(text, "[>ext]") || endsWith(text, "[<ext]"))
        return;
    // An output file takes its own format's extension, not the source file's.
    if (endsWith(text, "[oext]"))
        text = text.left(text.size() - 6) + QStringLiteral("[ext]");
    else if (endsWith(text, "[>oext]"))
        text = text.left(text.size() - 7) + QStringLiteral("[>ext]");
    else if (endsWith(text, "[<oext]"))
        text = text.left(text.size() - 7) + QStringLiteral("[<ext]");
    else if (text.isEmpty())
        text = QStringLiteral("[vname]");
    outputtabs::writeQuietly(m_renameEdit, text);
}
