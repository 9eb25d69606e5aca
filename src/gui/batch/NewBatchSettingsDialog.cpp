/*
 * Edits a batch queue through one page of tabs per output. setConfig fills the dialog and makes
 * the tabs, setting aside clones of the outputs no tab can show, and the menu adds or removes
 * tabs. saveConfig builds a new output list from the pages, puts the clones back in their places
 * and swaps the list into the queue. The destination field serves two modes, with a remembered
 * text for each. setConfig has to run first, and once, because it removes the current tab as the
 * form's placeholder.
 */
#include "NewBatchSettingsDialog.h"

#include "BatchOutputRules.h"
#include "BatchQueue.h"
#include "CopyOutputWidget.h"
#include "FileDownloadBatch.h"
#include "FileExportBatch.h"
#include "GalleryOutputWidget.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "ScreenFit.h"
#include "NewFileOutputWidget.h"
#include "OutputFormat.h"
#include "Prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QShowEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>

#include <mutex>

namespace {

// The Unicode option lets \w accept letters of any script, not just the ASCII ones. The parent
// owns the validator.
QRegularExpressionValidator *makeValidator(const QString &pattern, QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption),
                                           parent);
}

// Requires globals and its settings store to exist.
QString preference(const char *key, const QString &fallback = QString())
{
    return globals->appSettings()->value(QLatin1String(key), fallback).toString();
}

// The controls and steps the File and Gallery tabs share, filled from a file or gallery output.
template <typename Tab>
void fillImageTab(Tab *tab, const FileOutputFormat &output, QValidator *fileNames, QValidator *paths)
{
    tab->m_renameEdit->setText(output.m_rename);
    // A validator limits typing only; a stored template is shown as it is, even where it does not
    // fit the pattern.
    tab->m_renameEdit->setValidator(fileNames);
    tab->m_saveinEdit->setText(output.m_subDir);
    tab->m_saveinEdit->setValidator(paths);
}

// The rename field is filled before this runs, by fillImageTab for a gallery. The external viewer
// is not covered here: its path and arguments need a separate setExternalViewer call from the
// caller.
template <typename Tab>
void fillImageSettings(Tab *tab, const FileOutputFormat &output)
{
    tab->m_qualitySpin->setValue(output.m_quality);
    tab->m_profileCheck->setChecked(output.m_saveProfile);
    tab->m_mipQuality->setCurrentIndex(output.m_mipQuality);
    tab->m_widthEdit->setValue(output.m_size.width());
    tab->m_heightEdit->setValue(output.m_size.height());
    tab->m_DPI->setValue(output.m_tiffDpi);
    tab->m_allowOverwrite->setChecked(output.m_allowOverwrite);
    tab->askForJob->setChecked(output.m_askForJob);
    // A template without a name selects "custom", which the gallery tab's handler takes as the
    // sign to leave the rename field alone.
    const QString format = batchrules::renameFormatName(output.m_rename);
    batchrules::setComboText(tab->m_renameCombo,
                             format.isEmpty() ? NewBatchSettingsDialog::tr("custom") : format);
    tab->setOutputSharpen(output.m_outputSharpenAmt, output.m_outputSharpRad, output.m_outputSharpThresh,
                          output.m_outputSharpOn);
    tab->setColorIndex(output.m_outputProfileName, output.m_outputProfilePath);
    tab->m_viewerCheck->setChecked(output.m_openExternal);
    tab->m_settingsEmbedEXIF->setChecked(output.m_embedExif);
    tab->m_settingsEmbedXMP->setChecked(output.m_embedXMP);
    tab->m_settingsEmbedIPTC->setChecked(output.m_embedIPTC);
    tab->m_settingsEmbedCopyright->setChecked(output.m_embedCopyright);
    // The one box stands for both flags; the embedding one is what the output applies.
    tab->m_profileCheck->setChecked(output.m_embedProfile);
    // Mode 0 is full size, 1 is m_resizeWH and 2 is m_resizeLS; readImageTab maps the radios back
    // to the same numbers.
    tab->m_fullRadio->setChecked(output.m_newScaleMode == 0);
    tab->m_resizeWH->setChecked(output.m_newScaleMode == 1);
    tab->m_resizeLS->setChecked(output.m_newScaleMode == 2);
    tab->setScaleMode(output.m_newScaleMode);
    tab->m_doNotEnlarge->setChecked(output.m_dontEnlarge);
    // The presets travel as one text, so "a" and "b" become "a,b", which readImageTab splits at
    // the comma again.
    tab->setPresets(output.m_presets.join(u','));
}

// The controls the File and Gallery tabs share, read into an output.
template <typename Tab>
void readImageTab(const Tab *tab, FileOutputFormat &output)
{
    output.m_outputProfileName = MString(tab->m_profileName);
    output.m_outputProfilePath = MString(tab->m_profilePath);
    output.m_rename = MString(tab->m_renameEdit->text());
    output.m_subDir = MString(tab->m_saveinEdit->text());
    output.m_quality = tab->m_qualitySpin->value();
    output.m_embedExif = tab->m_settingsEmbedEXIF->isChecked();
    output.m_embedProfile = tab->m_profileCheck->isChecked();
    output.m_embedXMP = tab->m_settingsEmbedXMP->isChecked();
    output.m_embedIPTC = tab->m_settingsEmbedIPTC->isChecked();
    output.m_embedCopyright = tab->m_settingsEmbedCopyright->isChecked();
    output.m_allowOverwrite = tab->m_allowOverwrite->isChecked();
    output.m_tiffDpi = tab->m_DPI->text().toInt();
    output.m_askForJob = tab->askForJob->isChecked();
    tab->getOutputSharpen(output.m_outputSharpenAmt, output.m_outputSharpRad, output.m_outputSharpThresh,
                          output.m_outputSharpOn);
    // Both profile flags come from the one box, so they are equal after a save even if the output
    // was loaded with different values.
    output.m_saveProfile = tab->m_profileCheck->isChecked();
    output.m_mipQuality = tab->m_mipQuality->currentIndex();
    // A text that is no number reads as 0, which the normalisation fills from the other side.
    output.m_size = batchrules::normalisedSize(tab->m_widthEdit->text().toInt(), tab->m_heightEdit->text().toInt(), 32,
                                               9999);
    output.m_openExternal = tab->m_viewerCheck->isChecked();
    output.m_viewer = MString(tab->m_externalViewer);
    output.m_viewerArgs = MString(tab->m_externalViewerArgs);
    // Split as stored, empty parts kept: an empty list reads back as one empty path.
    output.m_presets = tab->getPresets().split(u',');
    // With neither resize radio checked the mode is 0, full size.
    output.m_newScaleMode = tab->m_resizeWH->isChecked() ? 1 : tab->m_resizeLS->isChecked() ? 2 : 0;
    output.m_dontEnlarge = tab->m_doNotEnlarge->isChecked();
}

// What every tab added from the menu starts with: the "default" shortcut, no sub-folder, and the
// dialog's validators (the first File tab of an empty queue only takes the validators).
template <typename Tab>
void startNewTab(Tab *tab, bool fromTheMenu, QValidator *fileNames, QValidator *paths)
{
    if (fromTheMenu) {
        batchrules::setComboText(tab->m_renameCombo, NewBatchSettingsDialog::tr("default"));
        tab->m_saveinEdit->clear();
    }
    tab->m_renameEdit->setValidator(fileNames);
    tab->m_saveinEdit->setValidator(paths);
}

// The starting image settings of a new File or Gallery tab, the viewer from the preferences.
template <typename Tab>
void setNewTabDefaults(Tab *tab)
{
    // A store without this preference gives a quality of 80.
    tab->m_qualitySpin->setValue(globals->appSettings()->value(QStringLiteral("/Preferences/jpeglevel"), 80).toInt());
    tab->m_profileCheck->setChecked(true);
    tab->m_viewerCheck->setChecked(false);
    // The viewer and its arguments are filled in although the box is off, so ticking it is enough
    // to use them. Without stored arguments the line is "%1", which stands for the written file.
    tab->setExternalViewer(preference("/Preferences/externalviewer"),
                           preference("/Preferences/externalviewerArgs", QStringLiteral("%1")));
    // Amount 100, radius 0.8 and threshold 0 are prepared, but sharpening itself starts switched
    // off.
    tab->setOutputSharpen(100, 0.8f, 0, false);
}

} // namespace

NewBatchSettingsDialog::NewBatchSettingsDialog(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setupUi(this);
    // setConfig removes whichever page is current as the placeholder, so the form's own page has
    // to be current here.
    m_outputTabs->setCurrentWidget(tab);
    LumoraStyle::Style::instance()->applyTo(this);
    m_promptReset = false;

    // The dialog owns the menu and the menu its actions; the members only point to them.
    auto *menu = new QMenu(this);
    m_addFileAction = menu->addAction(tr("Add File Output"), this, &NewBatchSettingsDialog::addFileOuput);
    m_addCopyAction = menu->addAction(tr("Add Copy Output"), this, &NewBatchSettingsDialog::addCopyOuput);
    m_addGalleryAction = menu->addAction(tr("Add Gallery Output"), this, &NewBatchSettingsDialog::addGalleryOuput);
    menu->addSeparator();
    m_removeOutputAction = menu->addAction(tr("Remove Current Output"), this, &NewBatchSettingsDialog::removeOutputTab);
    m_addRemoveButton->setMenu(menu);

    // A file name may hold neither kind of slash, while the sub-folder pattern below allows both,
    // so "2024/raw" fits only there. Both leave out the angle brackets from the forbidden
    // characters, because rename tokens such as "[>oext]" need them.
    m_fileNameValidator = makeValidator(QStringLiteral("[^\\\\/:*?\"|]+"), this);
    m_pathValidator = makeValidator(QStringLiteral("[^:*?\"|]+"), this);
    // The name has to start with a word character, a dot or a hyphen, and blanks may follow later:
    // "Web small-2" fits, a leading blank does not.
    m_batchEdit->setValidator(makeValidator(QStringLiteral("^[\\w\\.\\-]+[\\w\\s\\.\\-]*$"), this));
    buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
    // The output tabs are the part that grows: on a small screen they scroll, and the name row,
    // the destination and OK and Cancel stay in sight.
    ScreenFit::scrollInPlace(m_outputTabs);
}

NewBatchSettingsDialog::~NewBatchSettingsDialog() = default;

void NewBatchSettingsDialog::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns, and leave the user's size alone. Otherwise the dialog grows to its size hint and
    // the room on the screen has the last word: 600x400 with a hint of 700x380 and ample room
    // becomes 700x400.
    if (!event->spontaneous())
        resize(size().expandedTo(sizeHint()).boundedTo(ScreenFit::roomFor(this)));
    QDialog::showEvent(event);
}

// Reads the queue without changing it. Tabs are made in the order of the outputs, and what the
// tabs cannot show goes into m_enabledOf and m_untabbed for saveConfig.
void NewBatchSettingsDialog::setConfig(const BatchQueue &queue)
{
    // Download and export queues keep a fixed name and a fixed set of outputs. The name field is
    // hidden but still filled below, because saveConfig reads the name from it.
    if (dynamic_cast<const FileDownloadBatch *>(&queue) || dynamic_cast<const FileExportBatch *>(&queue)) {
        m_batchLabel->hide();
        m_batchEdit->hide();
        m_addRemoveButton->hide();
    }
    m_batchEdit->setText(queue.name());
    // Has to come before the folder's text: for a fixed or relative destination setDst writes the
    // remembered folder into the field and would overwrite the queue's own.
    setDst(queue.dstDirMode());
    m_dstDirEdit->setText(queue.dstDir());
    m_promptCheck->setChecked(queue.promptOnce());
    if (QWidget *placeholder = m_outputTabs->currentWidget()) {
        m_outputTabs->removeTab(m_outputTabs->indexOf(placeholder));
        placeholder->deleteLater();
    }

    // The last page made so far, which serves as the anchor for outputs without a tab.
    QWidget *lastTab = nullptr;
    for (const OutputFormat *output : queue.outputs()) {
        QWidget *page = nullptr;
        // The type value decides the static_cast in each case, so an output has to report the type
        // that matches its class.
        switch (output->getType()) {
        case OutputFormat::File: {
            const auto &file = static_cast<const FileOutputFormat &>(*output);
            NewFileOutputWidget *fileTab = makeFileTab();
            fileTab->m_renameEdit->setValidator(m_fileNameValidator);
            fileTab->m_saveinEdit->setValidator(m_pathValidator);
            fileTab->showOutput(file);
            page = fileTab;
            break;
        }
        case OutputFormat::Gallery: {
            const auto &gallery = static_cast<const GalleryOutputFormat &>(*output);
            GalleryOutputWidget *galleryTab = makeGalleryTab();
            fillImageTab(galleryTab, gallery, m_fileNameValidator, m_pathValidator);
            fillImageSettings(galleryTab, gallery);
            // fillImageSettings sets only the viewer's check box, so the path and arguments are
            // passed separately.
            galleryTab->setExternalViewer(gallery.m_viewer, gallery.m_viewerArgs);
            galleryTab->m_thumbWidth->setValue(gallery.m_thumbSize.width());
            galleryTab->m_thumbHeight->setValue(gallery.m_thumbSize.height());
            galleryTab->m_previewWidth->setValue(gallery.m_previewSize.width());
            galleryTab->m_previewHeight->setValue(gallery.m_previewSize.height());
            galleryTab->m_displayMetaDataCheckBox->setChecked(gallery.m_galleryOutputMetaData);
            galleryTab->m_showThumbNameCheckBox->setChecked(gallery.m_showThumbName);
            const int set = galleryTab->m_metaDataSetComboBox->findText(gallery.m_galleryMetaDataSet,
                                                                         Qt::MatchExactly | Qt::MatchCaseSensitive);
            // A metadata set that no longer exists under this exact name leaves the list's current
            // choice in place.
            if (set >= 0)
                galleryTab->m_metaDataSetComboBox->setCurrentIndex(set);
            galleryTab->m_galleryTypeComboBox->setCurrentIndex(gallery.m_galleryStyle);
            galleryTab->m_galleryTitleLineEdit->setText(gallery.m_galleryTitle);
            galleryTab->m_galleryHeadingLineEdit->setText(gallery.m_galleryHeading);
            page = galleryTab;
            break;
        }
        case OutputFormat::Copy: {
            const auto &copy = static_cast<const CopyOutputFormat &>(*output);
            CopyOutputWidget *copyTab = makeCopyTab();
            copyTab->m_renameEdit->setValidator(m_fileNameValidator);
            copyTab->m_saveinEdit->setValidator(m_pathValidator);
            copyTab->showOutput(copy);
            page = copyTab;
            break;
        }
        case OutputFormat::NoOutput:
            // Nothing to show and nothing to run: it goes when the dialog is accepted.
            continue;
        default:
            // A clone is kept, because saveConfig's swap takes the queue's own objects out of it.
            // It remembers the page before it: in File, X, Copy the anchor of X is the File page.
            // With no page before it, it is marked as belonging at the start.
            m_untabbed.push_back({lastTab, lastTab == nullptr, std::unique_ptr<OutputFormat>(output->clone())});
            continue;
        }
        // The enabled flag has no control on the page, so it is kept here by page and written back
        // on saving.
        m_enabledOf.insert(page, output->m_enabled);
        lastTab = page;
    }
    // The test is on the queue and not on the tabs: a queue holding only outputs without a tab
    // opens with no tab at all.
    if (queue.outputs().isEmpty())
        doNewFile();
}

// The page gets the tab widget as its parent at construction, since that is how it learns which
// widget shows its title, and only then is it added.
NewFileOutputWidget *NewBatchSettingsDialog::makeFileTab()
{
    auto *page = new NewFileOutputWidget(m_outputTabs);
    m_outputTabs->addTab(page, tr("File"));
    return page;
}

GalleryOutputWidget *NewBatchSettingsDialog::makeGalleryTab()
{
    auto *page = new GalleryOutputWidget(m_outputTabs);
    m_outputTabs->addTab(page, tr("Gallery"));
    return page;
}

CopyOutputWidget *NewBatchSettingsDialog::makeCopyTab()
{
    auto *page = new CopyOutputWidget(m_outputTabs);
    m_outputTabs->addTab(page, tr("Copy"));
    return page;
}

// Shared by the menu and by the empty queue's first tab. The caller adds whatever differs between
// the two, such as DPI or colour profile.
NewFileOutputWidget *NewBatchSettingsDialog::makeNewFileTab(bool fromTheMenu)
{
    NewFileOutputWidget *page = makeFileTab();
    startNewTab(page, fromTheMenu, m_fileNameValidator, m_pathValidator);
    // The entry after JPEG first, so that the format's handler runs.
    page->setFileFormat(1);
    page->setFileFormat(0);
    setNewTabDefaults(page);
    page->m_fullRadio->setChecked(true);
    // The size waits in the fields for the moment a resize mode is picked; the tab itself starts
    // at full size.
    page->m_widthEdit->setValue(640);
    page->m_heightEdit->setValue(480);
    page->m_fullRadio->setChecked(true);
    return page;
}

// The tab that an empty queue opens with. It gets 150 DPI and, not coming from the menu, no
// "default" shortcut.
void NewBatchSettingsDialog::doNewFile()
{
    makeNewFileTab(false)->m_DPI->setValue(150);
}

void NewBatchSettingsDialog::addFileOuput()
{
    NewFileOutputWidget *page = makeNewFileTab(true);
    page->setScaleMode(0);
    page->m_allowOverwrite->setChecked(false);
    page->setColorIndex(QStringLiteral("sRGB"), QStringLiteral("srgb.icm"));
    // Brings the new tab to the front, so that "Remove Current Output" would act on it next.
    m_outputTabs->setCurrentWidget(page);
}

// Unlike a file output, a gallery starts by resizing: 640x480 images, 320x240 previews and 64x64
// thumbnails. The mode passed to setScaleMode, 1, has to agree with the checked m_resizeWH.
void NewBatchSettingsDialog::addGalleryOuput()
{
    GalleryOutputWidget *page = makeGalleryTab();
    startNewTab(page, true, m_fileNameValidator, m_pathValidator);
    setNewTabDefaults(page);
    page->m_resizeWH->setChecked(true);
    page->m_widthEdit->setValue(640);
    page->m_heightEdit->setValue(480);
    page->m_thumbWidth->setValue(64);
    page->m_thumbHeight->setValue(64);
    page->m_previewWidth->setValue(320);
    page->m_previewHeight->setValue(240);
    page->m_resizeWH->setChecked(true);
    page->setScaleMode(1);
    page->m_allowOverwrite->setChecked(false);
    page->m_galleryHeadingLineEdit->setText(tr("Gallery of Photographs"));
    page->m_galleryTitleLineEdit->setText(tr("Lumora Pro Web Gallery"));
    page->setColorIndex(QStringLiteral("sRGB"), QStringLiteral("srgb.icm"));
    m_outputTabs->setCurrentWidget(page);
}

void NewBatchSettingsDialog::addCopyOuput()
{
    CopyOutputWidget *page = makeCopyTab();
    startNewTab(page, true, m_fileNameValidator, m_pathValidator);
    page->m_allowOverwrite->setChecked(false);
    page->m_removeCheck->setChecked(false);
    page->m_importGroup->setChecked(false);
    page->locationLabel->clear();
    // Clearing the field also empties the tab's KeywordList, through the slot that follows the
    // text.
    page->keywordEdit->clear();
    m_outputTabs->setCurrentWidget(page);
}

// Works on the current page and does nothing when no tabs are left. Outputs anchored to the page
// are not removed with it; saveConfig puts them at the end.
void NewBatchSettingsDialog::removeOutputTab()
{
    QWidget *page = m_outputTabs->currentWidget();
    if (!page)
        return;
    m_outputTabs->removeTab(m_outputTabs->indexOf(page));
    // removeTab only takes the page out of the tab widget, so it is deleted here. Its flag goes
    // first: a later page could be given the same address and would inherit the old value.
    m_enabledOf.remove(page);
    delete page;
}

// Switches the mode, the enabled controls and the folder text together. It disables the folder
// controls first and enables them again for the two modes that use them; an unknown mode counts as
// asking. The prompt box is only enabled or disabled and keeps its tick.
void NewBatchSettingsDialog::setDst(int mode)
{
    const QSignalBlocker ask(m_dstAskRadio);
    const QSignalBlocker fixed(m_dstFixedRadio);
    const QSignalBlocker relative(m_dstRelativeRadio);
    m_dstDirEdit->setEnabled(false);
    m_dstBrowseButton->setEnabled(false);
    // Checking one of the exclusive radios unchecks the others.
    if (mode == BatchQueue::FixedFolder) {
        // The radio has to be checked before the text is set, because on_m_dstDirEdit_textChanged
        // files the text under the checked mode. With the relative radio still checked, the fixed
        // folder would end up in m_relativeDstDir.
        m_dstFixedRadio->setChecked(true);
        m_promptCheck->setEnabled(false);
        m_dstDirEdit->setEnabled(true);
        m_dstDirEdit->setText(m_fixedDstDir);
        m_dstBrowseButton->setEnabled(true);
    } else if (mode == BatchQueue::RelativeFolder) {
        m_dstRelativeRadio->setChecked(true);
        m_promptCheck->setEnabled(false);
        m_dstDirEdit->setEnabled(true);
        m_dstDirEdit->setText(m_relativeDstDir);
    } else {
        // The folder text stays in the disabled field, and saveConfig still stores it with the
        // queue.
        m_dstAskRadio->setChecked(true);
        m_promptCheck->setEnabled(true);
    }
}

void NewBatchSettingsDialog::on_m_dstAskRadio_clicked()
{
    setDst(BatchQueue::AskFolder);
}

void NewBatchSettingsDialog::on_m_dstFixedRadio_clicked()
{
    setDst(BatchQueue::FixedFolder);
}

void NewBatchSettingsDialog::on_m_dstRelativeRadio_clicked()
{
    setDst(BatchQueue::RelativeFolder);
}

// Remembers the text for the mode it was entered in, so switching from fixed to relative and back
// brings the first folder up again. In asking mode nothing is recorded.
void NewBatchSettingsDialog::on_m_dstDirEdit_textChanged(const QString &text)
{
    if (m_dstFixedRadio->isChecked())
        m_fixedDstDir = text;
    else if (m_dstRelativeRadio->isChecked())
        m_relativeDstDir = text;
}

// A question closed without an answer counts as No.
bool NewBatchSettingsDialog::askRelativeIsFixed()
{
    return Prompter::current()
            ->askYesNo(tr("Confirm Destination Path"),
                       tr("You selected a relative destination, but you entered an absolute path.<br>Did you mean to "
                          "set the destination to fixed?"))
            .value_or(false);
}

// Tidies the path once editing ends, so "out//a/../b" becomes "out/b", while an empty field stays
// empty. After that, only an absolute path in relative mode needs the question.
void NewBatchSettingsDialog::on_m_dstDirEdit_editingFinished()
{
    const QString typed = m_dstDirEdit->text();
    const QString cleaned = typed.isEmpty() ? typed : QDir::cleanPath(typed);
    if (cleaned != typed)
        m_dstDirEdit->setText(cleaned);
    if (!m_dstRelativeRadio->isChecked() || !QDir::isAbsolutePath(cleaned))
        return;
    if (askRelativeIsFixed()) {
        // The radio is checked directly and not through setDst, which would replace the typed path
        // with the older fixed folder. The path had been filed as the relative folder while it was
        // typed, so it moves to m_fixedDstDir and the relative text is cleared.
        m_dstFixedRadio->setChecked(true);
        m_fixedDstDir = cleaned;
        m_relativeDstDir.clear();
    } else {
        // The mode stays relative, and the path is selected so that typing replaces it.
        m_dstDirEdit->setFocus();
        m_dstDirEdit->selectAll();
    }
}

void NewBatchSettingsDialog::on_m_dstBrowseButton_pressed()
{
    QSettings *settings = globals->appSettings();
    QString start = settings->value(QStringLiteral("/BatchDir")).toString();
    // The chooser starts at the last folder picked here, else at the last destination of another
    // prompt, else at the database home.
    if (start.isEmpty())
        start = settings->value(QStringLiteral("/LastPrompt/destDirName")).toString();
    if (start.isEmpty())
        start = globals->getDBHome().qstring();
    const QString folder = Prompter::current()->askExistingFolder(tr("Select a destination"), start, this);
    if (folder.isEmpty())
        return;
    // Picking a folder switches to the fixed mode, whichever mode was active. The mode comes
    // first, because setDst writes the previous fixed folder into the field, and the new one then
    // replaces it.
    setDst(BatchQueue::FixedFolder);
    m_dstDirEdit->setText(folder);
    settings->setValue(QStringLiteral("/BatchDir"), folder);
}

void NewBatchSettingsDialog::on_m_promptCheck_clicked(bool checked)
{
    // Only the last click counts: unticking asks saveConfig to forget the queue's last
    // destination, and ticking the box again takes that back.
    m_promptReset = !checked;
}

// Settles the destination, writes the queue's own fields, and then builds the outputs apart from
// the queue. One call per setConfig: the clones of outputs without a tab are handed over here and
// would be absent from a second run.
void NewBatchSettingsDialog::saveConfig(BatchQueue &queue)
{
    if (m_dstRelativeRadio->isChecked()) {
        const QString typed = m_dstDirEdit->text();
        const QString cleaned = typed.isEmpty() ? typed : QDir::cleanPath(typed);
        if (QDir::isAbsolutePath(cleaned)) {
            // The question returns here because a No while editing leaves the absolute path in
            // place. This time a No leads to asking mode, as an absolute path cannot be stored as
            // a relative one. The radios are set before the mode is read from them below.
            if (askRelativeIsFixed())
                m_dstFixedRadio->setChecked(true);
            else
                m_dstAskRadio->setChecked(true);
        }
    }
    // The display name only: the per-language names and the file are the caller's, which
    // compares the names and renames.
    queue.setLanguageNames(queue.names(), MString(m_batchEdit->text()));
    queue.m_promptOnce = m_promptCheck->isChecked();
    queue.m_dstDir = MString(m_dstDirEdit->text());
    // A fixed destination without a folder is stored as asking, since there is nothing to write
    // to; a relative one may be empty.
    if (m_dstRelativeRadio->isChecked())
        queue.m_dstDirMode = BatchQueue::RelativeFolder;
    else if (m_dstFixedRadio->isChecked() && !queue.m_dstDir.isEmpty())
        queue.m_dstDirMode = BatchQueue::FixedFolder;
    else
        queue.m_dstDirMode = BatchQueue::AskFolder;
    if (m_promptReset)
        queue.setLastDstDir(QString());

    // The new outputs gather in this local list, and the queue keeps its old ones until the swap
    // at the end.
    OutputList outputs;
    // Appends the clones that belong at the start or right after the given page. release() hands
    // each object to the list and leaves a null behind, so no clone is added twice.
    const auto keepUntabbed = [this, &outputs](const QWidget *after, bool atStart) {
        for (Untabbed &untabbed : m_untabbed) {
            if (untabbed.output && untabbed.atStart == atStart && (atStart || untabbed.after == after))
                outputs << untabbed.output.release();
        }
    };
    keepUntabbed(nullptr, true);
    // widget() returns null past the last page, which ends the loop.
    for (int index = 0; QWidget *page = m_outputTabs->widget(index); ++index) {
        // Stays null for a page of no known kind; such a page adds no output, but the clones
        // anchored to it are still kept.
        OutputFormat *output = nullptr;
        bool toggled = false;
        if (auto *fileTab = qobject_cast<NewFileOutputWidget *>(page)) {
            auto *file = new FileOutputFormat;
            fileTab->readOutput(*file);
            toggled = fileTab->m_askForJobToggled;
            output = file;
        } else if (auto *galleryTab = qobject_cast<GalleryOutputWidget *>(page)) {
            auto *gallery = new GalleryOutputFormat;
            readImageTab(galleryTab, *gallery);
            gallery->m_thumbSize = batchrules::normalisedSize(galleryTab->m_thumbWidth->value(),
                                                              galleryTab->m_thumbHeight->value(), 32, 512);
            gallery->m_previewSize = batchrules::normalisedSize(galleryTab->m_previewWidth->value(),
                                                                galleryTab->m_previewHeight->value(), 32);
            gallery->m_galleryOutputMetaData = galleryTab->m_displayMetaDataCheckBox->isChecked();
            gallery->m_showThumbName = galleryTab->m_showThumbNameCheckBox->isChecked();
            gallery->m_galleryMetaDataSet = MString(galleryTab->m_metaDataSetComboBox->currentText());
            gallery->m_galleryStyle = galleryTab->m_galleryTypeComboBox->currentIndex();
            gallery->m_galleryHeading = MString(galleryTab->m_galleryHeadingLineEdit->text());
            gallery->m_galleryTitle = MString(galleryTab->m_galleryTitleLineEdit->text());
            toggled = galleryTab->m_askForJobToggled;
            output = gallery;
        } else if (auto *copyTab = qobject_cast<CopyOutputWidget *>(page)) {
            auto *copy = new CopyOutputFormat;
            copyTab->readOutput(*copy);
            toggled = copyTab->m_askForJobToggled;
            output = copy;
        }
        if (output) {
            // The "ask for job name" box was changed on this page, so the name given last no
            // longer applies to the queue.
            if (toggled)
                queue.setLastJobName(QString());
            // Pages added in this dialog have no entry in m_enabledOf and start enabled.
            output->m_enabled = m_enabledOf.value(page, true);
            outputs << output;
        }
        // Runs after the page's own output has been added, which restores the old order: File,
        // then X, then Copy.
        keepUntabbed(page, false);
    }
    // Outputs whose tab was removed leave their untabbed neighbours at the end.
    for (Untabbed &untabbed : m_untabbed) {
        // Whatever is still held here had an anchor that no longer exists among the tabs.
        if (untabbed.output)
            outputs << untabbed.output.release();
    }

    // Swapped under the lock, so that an item queued meanwhile copies one whole list; the old
    // outputs go with this list (queued items hold their own copies).
    {
        const std::lock_guard<std::recursive_mutex> lock(queue.queueLock());
        // The cast reaches the plain list's swap, which exchanges the contents without copying an
        // output. The local list then holds the old outputs until the function returns, after the
        // lock is gone.
        static_cast<QList<OutputFormat *> &>(outputs).swap(queue.outputs());
        // Follows the swap, so that it works on the new outputs, and stays under the same lock.
        queue.initAskForJob();
    }
}
