/*
 * Gives the output tabs their shared behaviour: rename shortcuts, the list of presets and, for
 * image outputs, colour profile, sizing, sharpening and external viewer. A tab's form first makes
 * the controls, then the set-up functions connect them to lambdas that work on the tab's members.
 * Choosing a shortcut writes its template into the rename edit, and typing something else sends
 * the combo back to custom; blocked signals keep these two from answering each other. Image
 * settings live in controls, in the part's members and in its sharpening dialog, from which the
 * tab reads them when an output is saved.
 */
#include "OutputTabParts.h"

#include "CIconButton.h"
#include "CPresetsController.h"
#include "CPresetsDataModel.h"
#include "CPresetsItem.h"
#include "ExternalAppDialog.h"
#include "GalleryOutputWidget.h"
#include "Globals.h"
#include "NewFileOutputWidget.h"
#include "OutputSharpeningDialog.h"
#include "PresetPicker.h"
#include "Prompter.h"
#include "RenameFormats.h"
#include "SimplePresetsView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

namespace outputtabs {

namespace {

QString tr(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

RenameFormats *renameFormats()
{
    return globals ? globals->getRenameFormats() : nullptr;
}

QString imageFile(const char *name)
{
    const QString home = globals ? QString(globals->getSystemHome()) : QString();
    return home + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

// Has to run before followShortcuts(), which connects these controls. Qt takes the order of
// creation as the default focus order, so moving a line here also changes where the Tab key goes
// next.
QGridLayout *RenameGroupForm::makeRenameGroup(QWidget *tab)
{
    m_renameGroup = made<QGroupBox>(tab, "m_renameGroup");
    auto *grid = new QGridLayout(m_renameGroup);
    m_renameCombo = made<QComboBox>(m_renameGroup, "m_renameCombo");
    m_addRenameButton = made<CIconButton>(m_renameGroup, "m_addRenameButton");
    m_addRenameButton->setMaximumSize(16, 16);
    m_renameEdit = made<QLineEdit>(m_renameGroup, "m_renameEdit");
    m_saveinLabel = made<QLabel>(m_renameGroup, "m_saveinLabel");
    m_saveinEdit = made<QLineEdit>(m_renameGroup, "m_saveinEdit");
    m_saveinLabel->setBuddy(m_saveinEdit);
    m_allowOverwrite = made<QCheckBox>(m_renameGroup, "m_allowOverwrite");
    grid->addWidget(m_renameCombo, 0, 0);
    grid->addWidget(m_addRenameButton, 0, 1);
    grid->addWidget(m_renameEdit, 1, 0, 1, 2);
    grid->addWidget(m_saveinLabel, 2, 0, 1, 2);
    grid->addWidget(m_saveinEdit, 3, 0, 1, 2);
    grid->addWidget(m_allowOverwrite, 4, 0, 1, 2);
    return grid;
}

// The lambdas keep the context pointer itself, not a copy of the text, so it must stay valid as
// long as the tab; a string literal does. The callback already runs for the row changes at the end
// of this function, so it must be ready to be called by then.
void RenameGroupForm::followShortcuts(QWidget *tab, const char *context, const std::function<void()> &shortcutChosen)
{
    QObject::connect(m_renameCombo, &QComboBox::currentIndexChanged, tab, [this, context, shortcutChosen](int index) {
        showShortcut(m_renameEdit, m_renameCombo->itemText(index), context);
        shortcutChosen();
    });
    QObject::connect(m_renameEdit, &QLineEdit::textChanged, tab,
                     [this] { followRenameEdit(m_renameCombo, m_renameEdit); });
    QObject::connect(m_addRenameButton, &QAbstractButton::clicked, tab,
                     [this, tab, context] { addRenameShortcut(tab, m_renameCombo, m_renameEdit, context); });
    fillRenameCombo(m_renameCombo, context);
    // Going through -1 makes the selection of row 1 a change whatever row was current, so the
    // handler runs and the edit starts with "[vname]".
    m_renameCombo->setCurrentIndex(-1);
    m_renameCombo->setCurrentIndex(1);
}

QStringList offeredShortcuts(const char *context)
{
    QStringList names;
    const RenameFormats *formats = renameFormats();
    if (!formats)
        return names;
    const QString defaultName = tr(context, "default");
    for (auto it = formats->formats().constBegin(); it != formats->formats().constEnd(); ++it) {
        // A stored shortcut with the translated name "default" would double the fixed entry of
        // that name, and showShortcut(), which goes by text, could not tell them apart.
        if (it.key() == defaultName || it.value().contains(QLatin1String("rseq]"))
            || it.value().contains(QLatin1String("[rseq")))
            continue;
        names << it.key();
    }
    return names;
}

void fillRenameCombo(QComboBox *combo, const char *context)
{
    // The first item added to an empty combo becomes current, which would fire the handler before
    // the list is complete. Other code counts on the order here: row 0 is custom, row 1 default,
    // and stored shortcuts start at row 2.
    const QSignalBlocker blocker(combo);
    combo->addItem(tr(context, "custom"));
    combo->addItem(tr(context, "default"));
    combo->addItems(offeredShortcuts(context));
}

void showShortcut(QLineEdit *edit, const QString &entry, const char *context)
{
    if (entry == tr(context, "custom"))
        return;
    // Written loudly, "[vname]" would reach followRenameEdit(), which compares it with what is
    // stored under the name "default" and could throw the combo back to custom.
    writeQuietly(edit, entry == tr(context, "default") ? QStringLiteral("[vname]") : storedTemplate(entry));
}

void writeQuietly(QLineEdit *edit, const QString &text)
{
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

QString storedTemplate(const QString &entry)
{
    const RenameFormats *formats = renameFormats();
    return formats ? formats->format(entry) : QString();
}

void followRenameEdit(QComboBox *combo, const QLineEdit *edit)
{
    if (combo->currentIndex() <= 0)
        return;
    // Surplus blanks do not count: with a stored "[vname]", typing "[vname] " leaves the shortcut
    // selected.
    if (edit->text().simplified() != storedTemplate(combo->currentText())) {
        // Keeps the tab's callback from running for a change that is only the combo following the
        // text.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
}

bool addRenameShortcut(QWidget *tab, QComboBox *combo, const QLineEdit *edit, const char *context)
{
    const std::optional<QString> name =
        Prompter::current()->askText(tr(context, "New shortcut"), tr(context, "Enter a name for the renaming shortcut."),
                                     tr(context, "new shortcut"), tab);
    RenameFormats *formats = renameFormats();
    if (!name || !formats)
        return false;
    // Stored before the combo is touched: selecting the entry below runs the handler, which looks
    // the template up by name.
    formats->add(*name, edit->text(), true);
    // The formats keep names trimmed; the entry carries the name they answer to, once.
    const QString stored = name->trimmed();
    if (stored.isEmpty())
        return false;
    // MatchFixedString alone ignores case, so "Proof" would find an existing "proof" and get no
    // row of its own.
    if (combo->findText(stored, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        combo->addItem(stored);
    combo->setCurrentIndex(combo->findText(stored, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    return true;
}

void setAddIcon(CIconButton *button)
{
    button->setIconFile(imageFile("images/addButton.svg"));
}

void setRemoveIcon(CIconButton *button)
{
    button->setIconFile(imageFile("images/removeButton.svg"));
}

OutputTabBase::OutputTabBase(QWidget *parent) : m_ownerTabs(qobject_cast<QTabWidget *>(parent)) {}

OutputTabBase::~OutputTabBase()
{
    // In NewFileOutputWidget this base is destroyed before the QWidget base deletes the child
    // widgets, so the view can outlive the model and has to let go of it first.
    if (m_presetsView)
        m_presetsView->setModel(nullptr);
    delete m_presetsModel;
}

// Has to run before setPresets() and getPresetsList(), which work on the list and the controller
// stored here.
void OutputTabBase::setUpOutputTab(QWidget *tab, const char *context, QAbstractButton *askForJob,
                                   QListWidget *presets, CIconButton *addPreset, CIconButton *removePreset,
                                   CIconButton *addRename)
{
    m_presetRows = presets;
    setAddIcon(addPreset);
    setAddIcon(addRename);
    setRemoveIcon(removePreset);
    presetpicker::buildPresetPicker(tab, context, m_presetsDialog, m_presetsView, m_presetsController, m_presetsModel);
    QObject::connect(addPreset, &QAbstractButton::clicked, tab,
                     [this] { presetpicker::pickPreset(m_presetsDialog, m_presetsView, m_presetRows); });
    QObject::connect(removePreset, &QAbstractButton::clicked, tab,
                     [this] { presetpicker::removeSelectedPresets(m_presetRows); });
    QObject::connect(presets, &QListWidget::itemDoubleClicked, tab, [](QListWidgetItem *item) { delete item; });
    // setChecked() does not emit clicked, so filling the tab leaves the flag alone; a second click
    // by the user flips it back.
    QObject::connect(askForJob, &QAbstractButton::clicked, tab, [this] { m_askForJobToggled = !m_askForJobToggled; });
}

void OutputTabBase::setPresets(const QString &presets)
{
    presetpicker::setPresets(m_presetRows, m_presetsController, presets);
}

QStringList OutputTabBase::getPresetsList() const
{
    return presetpicker::presetPaths(m_presetRows);
}

QString OutputTabBase::getPresets() const
{
    return getPresetsList().join(QLatin1Char(','));
}

void OutputTabBase::showOnPage(QWidget *tab, const QString &title, const QString &tip) const
{
    // The page is looked up afresh, since tabs can move. Until the caller has added the page,
    // indexOf() gives -1 and the title is dropped, so it takes a later call to show one.
    const int index = m_ownerTabs ? m_ownerTabs->indexOf(tab) : -1;
    if (index < 0)
        return;
    m_ownerTabs->setTabText(index, title);
    m_ownerTabs->setTabToolTip(index, tip);
}

template <typename Tab> QString ImageOutputPart<Tab>::translated(const char *text)
{
    return QCoreApplication::translate(Tab::staticMetaObject.className(), text);
}

template <typename Tab> void ImageOutputPart<Tab>::setUpImageOutput(const QString &profileFilter)
{
    constexpr int kSrgbRow = 1;
    Tab &page = tab();
    m_profileFilter = profileFilter;
    m_sharpeningDialog = new OutputSharpeningDialog(&page);
    m_externalAppDialog = new ExternalAppDialog(&page);
    {
        const QSignalBlocker blocker(page.m_settingColor);
        for (const QString &name : NewFileOutputWidget::builtInProfileNames())
            page.m_settingColor->addItem(translated(name.toLatin1().constData()));
        page.m_settingColor->addItem(translated("Browse..."));
        page.m_settingColor->setCurrentIndex(kSrgbRow);
    }
    m_customProfileIndex = -1;
    setColorIndex(QString(), QString());

    // Connected after the rows are filled and the first profile is set, so set-up cannot open the
    // profile browser.
    QObject::connect(page.m_settingColor, &QComboBox::currentIndexChanged, &page, [this](int row) {
        batchrules::profileRowChosen(tab().m_settingColor, profileChoice(), row,
                                     NewFileOutputWidget::builtInProfileFiles(), [this] { browseProfile(); });
    });
    QObject::connect(page.m_fullRadio, &QAbstractButton::clicked, &page, [this] { setScaleMode(0); });
    QObject::connect(page.m_resizeWH, &QAbstractButton::clicked, &page, [this] { setScaleMode(1); });
    QObject::connect(page.m_resizeLS, &QAbstractButton::clicked, &page, [this] { setScaleMode(2); });
    QObject::connect(page.m_outputSharpeningAdjust, &QAbstractButton::pressed, &page, [this] { adjustSharpening(); });
    QObject::connect(page.m_selectButton, &QAbstractButton::pressed, &page, [this] { chooseViewer(); });
}

template <typename Tab> void ImageOutputPart<Tab>::setColorIndex(const QString &name, const QString &path)
{
    batchrules::chooseProfile(tab().m_settingColor, profileChoice(), name, path,
                              NewFileOutputWidget::builtInProfileFiles());
}

// A cancelled choice returns the combo to m_profileIndex. That change is not blocked, so the row
// handler runs once more, this time for the restored row.
template <typename Tab> void ImageOutputPart<Tab>::browseProfile()
{
    const std::optional<batchrules::ChosenProfile> chosen = batchrules::askOutputProfile(&tab(), m_profileFilter);
    if (chosen)
        setColorIndex(chosen->name, chosen->path);
    else
        tab().m_settingColor->setCurrentIndex(m_profileIndex);
}

// Modes 1 and 2 share the two boxes: with 1200 and 800, mode 1 means width and height, mode 2 the
// long and short edge. Mode 0 disables them but keeps their numbers.
template <typename Tab> void ImageOutputPart<Tab>::setScaleMode(int mode)
{
    Tab &page = tab();
    const bool sized = mode != 0;
    // The casts give the list one element type; pointers to different classes in braces would not
    // compile here.
    for (QWidget *widget : {static_cast<QWidget *>(page.m_widthEdit), static_cast<QWidget *>(page.m_heightEdit),
                            static_cast<QWidget *>(page.m_widthLabel), static_cast<QWidget *>(page.m_heightLabel),
                            static_cast<QWidget *>(page.m_doNotEnlarge)})
        widget->setEnabled(sized);
    const bool edges = mode == 2;
    page.m_widthLabel->setText(translated(edges ? "Long" : "Width"));
    page.m_heightLabel->setText(translated(edges ? "Short" : "Height"));
    page.setTabText();
}

template <typename Tab>
void ImageOutputPart<Tab>::setOutputSharpen(int amount, float radius, int threshold, bool enabled)
{
    m_sharpeningDialog->setAmount(amount);
    m_sharpeningDialog->setRadius(radius);
    m_sharpeningDialog->setThreshold(threshold);
    m_sharpeningDialog->setEnabled(enabled);
    showSharpening();
}

// Reads the dialog's members, not its controls, so an amount beyond the slider's range comes back
// as it was set.
template <typename Tab>
void ImageOutputPart<Tab>::getOutputSharpen(int &amount, float &radius, int &threshold, bool &enabled) const
{
    amount = m_sharpeningDialog->amount();
    radius = m_sharpeningDialog->radius();
    threshold = m_sharpeningDialog->threshold();
    enabled = m_sharpeningDialog->enabled();
}

template <typename Tab> void ImageOutputPart<Tab>::showSharpening()
{
    tab().m_outputSharpeningLabel->setText(batchrules::sharpeningSummary(
        m_sharpeningDialog->amount(), m_sharpeningDialog->radius(), m_sharpeningDialog->threshold(),
        m_sharpeningDialog->enabled()));
}

template <typename Tab> void ImageOutputPart<Tab>::adjustSharpening()
{
    // After a cancel the dialog has put its old values back, so the label is still right.
    if (m_sharpeningDialog->exec() == QDialog::Accepted)
        showSharpening();
}

template <typename Tab>
void ImageOutputPart<Tab>::setExternalViewer(const QString &application, const QString &arguments)
{
    if (ExternalAppDialog::isUsableApplication(application)) {
        m_externalViewer = application;
        m_externalViewerArgs = arguments;
    } else {
        // An unusable application takes its arguments with it: whatever was passed, they fall back
        // to "%1".
        m_externalViewer.clear();
        m_externalViewerArgs = QStringLiteral("%1");
    }
    showViewer();
}

template <typename Tab> void ImageOutputPart<Tab>::showViewer()
{
    batchrules::showViewer(tab().m_viewerLabel, m_externalViewer, m_externalViewerArgs);
}

template <typename Tab> void ImageOutputPart<Tab>::chooseViewer()
{
    // The dialog is kept between calls and may still hold what was typed before a cancel, so both
    // fields are refilled first.
    m_externalAppDialog->m_appLabel->setText(m_externalViewer);
    m_externalAppDialog->m_argsEdit->setText(m_externalViewerArgs);
    if (m_externalAppDialog->exec() == QDialog::Rejected)
        return;
    m_externalViewer = m_externalAppDialog->m_appLabel->text();
    m_externalViewerArgs = m_externalAppDialog->m_argsEdit->text();
    showViewer();
}

// The template definitions above are invisible to other sources, so a further image tab type needs
// its own line here or it will not link.
template class ImageOutputPart<NewFileOutputWidget>;
template class ImageOutputPart<GalleryOutputWidget>;

} // namespace outputtabs
