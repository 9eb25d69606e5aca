// The tool form following the hot version: the assets it watches, the fill for a new version and
// what may be edited (nothing while the file is missing, refused by its reader or hidden by the
// browser; the white-balance, tone, highlight and raw-noise controls only for raw files).

#include "SettingsForm.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "ExifAsset.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "PluginRecords.h"
#include "RawDataAsset.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsReceiver.h"
#include "SettingsWindow.h"
#include "ToolPluginHost.h"
#include "VersionAsset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <cstring>
#include <iterator>

namespace {

struct RawControl
{
    const char *name;
    const char *className;
    // The raw-noise controls work on the default raw format only, and other rules may have
    // disabled them: here they are only ever disabled.
    bool rawNoise;
};

const RawControl kRawControls[] = {
    {"whitetype_combo", "QComboBox", false},        {"newTone_combo", "QComboBox", false},
    {"highlightrecval_edit", "QSpinBox", false},    {"kelvin_edit", "QSpinBox", false},
    {"tint_edit", "QSpinBox", false},               {"rn_limit_edit", "QSpinBox", true},
    {"rn_threshold_edit", "QSpinBox", true},        {"highlightrecval_slider", "QSlider", false},
    {"kelvin_slider", "QSlider", false},            {"tint_slider", "QSlider", false},
    {"rn_limit_slider", "QSlider", true},           {"rn_threshold_slider", "QSlider", true},
    {"highlightrecmono_checkbox", "QCheckBox", false}, {"rn_smooth_enabled_check", "QCheckBox", true},
    {"rn_enabled_check", "QCheckBox", true},        {"highlightrecval_label", "QLabel", false},
    {"newTone_label", "QLabel", false},             {"kelvin_label", "QLabel", false},
    {"tint_label", "QLabel", false},                {"rn_limit_label", "QLabel", true},
    {"rn_threshold_label", "QLabel", true},         {"rn_enabled_label", "QLabel", true},
};

// The first widget of the name below the root that is of the class (or derives from it).
QWidget *findControl(QWidget *root, const RawControl &control)
{
    for (QWidget *widget : root->findChildren<QWidget *>(QString::fromLatin1(control.name)))
        if (widget->inherits(control.className))
            return widget;
    return nullptr;
}

QString withoutTrailingSlash(const QString &path)
{
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

} // namespace

void SettingsForm::hotnessChanged(AssetPtr<VersionAsset> version)
{
    if (!m_rootWidget) {
        qDebug("Null widget in SettingsForm::hotnessChanged()");
        return;
    }
    for (const BaseAssetPtr &asset : std::as_const(m_watched))
        removeAsset(asset);
    m_watched.clear();
    m_hotVersion = version;
    m_showingSideLayer = false;
    enableEditing(true);
    if (version.isNull())
        return;

    AutoUser user;
    watch(BaseAssetPtr(version.get()), user);
    const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();
    watch(BaseAssetPtr(settingsAsset.get()), user);
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    watch(BaseAssetPtr(master.get()), user);
    const AssetPtr<CameraReaderAsset> readerAsset =
        master.isNull() ? AssetPtr<CameraReaderAsset>() : master->cameraReaderAsset();
    watch(BaseAssetPtr(readerAsset.get()), user);
    const AssetPtr<ExifAsset> exif = master.isNull() ? AssetPtr<ExifAsset>() : master->exifAsset();
    watch(BaseAssetPtr(exif.get()), user);

    Settings *settings = settingsAsset.isNull() ? nullptr : settingsAsset->settings();
    const SettingsLayer *main = settings ? settings->mainLayer() : nullptr;
    if (!main || !main->options()) {
        qDebug("SettingsForm::hotnessChanged() - no options on the main layer");
        return;
    }
    if (m_rootWidget->objectName() == QLatin1String("mquietrix_registered_qzx"))
        updateQZProfileDisplay(main->options(), version);
    m_receiver->PopulateLensCorrectionControls(m_rootWidget);

    ToolPluginHost *host = ToolPluginHost::instance();
    if (isPluginForm() && host && host->hasLibrary(m_pluginName)) {
        OptionData record{};
        record.layer = settings->currentLayer();
        const SettingsLayer *current = settings->layerByID(record.layer);
        record.layerOptions = current ? current->options() : nullptr;
        record.mainOptions = main->options();
        record.widget = m_rootWidget;
        host->hotnessChanged(m_pluginName, record);
    }

    showBalanceValues(true);
    m_fillingForHot = true;
    const SettingsLayer *current = settings->layerByID(settings->currentLayer());
    if (!current) {
        qDebug("SettingsForm::hotnessChanged() - invalid current settings layer");
        m_fillingForHot = false;
        return;
    }
    // Every option shows a value, its default where the layer sets none.
    Settings whole(*settings);
    SettingsLayer *filled = whole.layerByID(settings->currentLayer());
    OptionList *merged = current->options() ? current->options()->mergedWithDefault() : new OptionList(false);
    delete filled->options();
    filled->setOptions(merged);
    settingsChanged(settingsAsset, version, &whole, false);
    m_fillingForHot = false;

    const bool refused = !master.isNull() && !rawRefusal(master).isEmpty();
    if (!master.isNull() && (!master->fileExists() || refused))
        enableEditing(false);
    if (refused)
        showBalanceValues(false);
    const CameraReader *reader = readerAsset.isNull() ? nullptr : readerAsset->cameraReader();
    if (reader) {
        setupRawControls(reader->isRAW(), reader->dataFormat() == 0);
        nameShotBalance(reader->asShotEstimated());
    }
}

void SettingsForm::nameShotBalance(bool estimated)
{
    // The balance a camera recorded is "As Shot"; where it recorded none the reader's estimate
    // over the picture stands in that place, and is named for what it is.
    const QString name = estimated ? tr("Estimated (none recorded)") : tr("As Shot");
    for (QComboBox *combo : m_rootWidget->findChildren<QComboBox *>(QStringLiteral("whitetype_combo"))) {
        const QStringList values = combo->property("optionValues").toString().split(QLatin1Char(','));
        const qsizetype index = values.indexOf(QStringLiteral("8"));
        if (index >= 0 && index < combo->count())
            combo->setItemText(int(index), name);
    }
}

void SettingsForm::updateHotnessVisibility()
{
    if (m_hotVersion.isNull()) {
        enableEditing(false);
        return;
    }
    const AssetPtr<ImageMasterAsset> master = m_hotVersion->imageMaster();
    const bool exists = !master.isNull() && master->fileExists();
    // Without a thumbnail view nothing can hide the hot version.
    const auto &selection = CommanderNeighbours::installed().thumbnailSelection;
    const SelectionList *list = selection ? selection() : nullptr;
    const bool visible = !list || list->hotness().isVisible();
    const bool refused = !rawRefusal(master).isEmpty();
    enableEditing(exists && visible && !refused);
    // A refusal that came with a decode after the form was filled blanks the balance now.
    if (refused && !m_balanceBlank)
        showBalanceValues(false);
}

void SettingsForm::assetChanged(const BaseAssetPtr &asset)
{
    if (m_hotVersion.isNull()) {
        enableEditing(false);
        return;
    }
    const AssetPtr<ImageMasterAsset> master = m_hotVersion->imageMaster();
    if (!master.isNull() && asset.asset() == master.get())
        updateHotnessVisibility();
}

void SettingsForm::enableEditing(bool enabled)
{
    if (enabled == m_editingEnabled)
        return;
    m_editingEnabled = enabled;
    if (!m_rootWidget)
        return;
    const int group = rootGroup();
    const BaseOptionList *options = OptionList::s_table ? OptionList::s_table->defaultList() : nullptr;
    if (group < 0 || !options)
        return;
    bool imageFields = false;
    bool developmentOptions = false;
    for (QWidget *widget : m_rootWidget->findChildren<QWidget *>()) {
        const QString option = SettingsReceiver::optionName(widget);
        if (option.isEmpty() || !options->contains(option, group))
            continue;
        // Titles, keywords and the like belong to the image, not to its development.
        if (options->metaData(options->idFromName(option, group), group)) {
            imageFields = true;
            continue;
        }
        developmentOptions = true;
        widget->setEnabled(enabled);
    }
    // A form of the development alone also has controls that are no option's (Pick Grey, the
    // curve and its buttons, the profile and lens buttons, the reset buttons of a plug-in): the
    // whole form is greyed with them. Greying the form, not each of them, leaves the states
    // their own widgets give them (a curve's delete button without a point) to come back.
    if (developmentOptions && !imageFields)
        m_rootWidget->setEnabled(enabled);
}

void SettingsForm::setupRawControls(bool raw, bool defaultRawFormat)
{
    if (!m_rootWidget)
        return;
    // Looked up once: every settings notice comes here, and the form's widgets do not change.
    if (m_rawControls.empty()) {
        for (const RawControl &control : kRawControls)
            m_rawControls.emplace_back(findControl(m_rootWidget, control));
    }
    for (size_t i = 0; i < std::size(kRawControls); ++i) {
        const RawControl &control = kRawControls[i];
        QWidget *widget = m_rawControls[i];
        if (!widget)
            continue;
        if (control.rawNoise)
            widget->setEnabled(raw && defaultRawFormat && widget->isEnabled());
        else
            // A raw file that has gone missing is not edited either.
            widget->setEnabled(raw && m_editingEnabled);
    }
}

void SettingsForm::showBalanceValues(bool shown)
{
    if (!m_rootWidget || (shown && !m_balanceBlank))
        return;
    m_balanceBlank = !shown;
    // The special text the form gave the number, to come back when it shows values again.
    static const char *const kOwnSpecialText = "lumoraOwnSpecialText";
    if (!shown) {
        for (QComboBox *combo : m_rootWidget->findChildren<QComboBox *>(QStringLiteral("whitetype_combo"))) {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(-1);
        }
    }
    for (const QString &name : {QStringLiteral("kelvin_edit"), QStringLiteral("tint_edit")}) {
        for (QSpinBox *spin : m_rootWidget->findChildren<QSpinBox *>(name)) {
            if (!spin->property(kOwnSpecialText).isValid())
                spin->setProperty(kOwnSpecialText, spin->specialValueText());
            const QSignalBlocker quiet(spin);
            if (shown) {
                spin->setSpecialValueText(spin->property(kOwnSpecialText).toString());
            } else {
                // A spin box shows its special text, here a blank, only at its minimum.
                spin->setSpecialValueText(QStringLiteral(" "));
                spin->setValue(spin->minimum());
            }
        }
    }
}

void SettingsForm::updateQZProfileDisplay(OptionList *options, const AssetPtr<VersionAsset> &version)
{
    const QList<SettingsWindow *> &docks = SettingsWindow::settingsWindows();
    QLabel *label = docks.isEmpty() ? nullptr : docks.first()->findChild<QLabel *>(QStringLiteral("mqz_currentprofile_display"));
    if (!label || !options)
        return;
    bool found = false;
    const bool automatic = options->getBool(QStringLiteral("mqz_auto"), 0, found);
    const QString profile = options->getString(QStringLiteral("mqz_profile"), 0, found).qstring().simplified();
    QString text;
    QString path;
    if (automatic)
        text = tr("Auto Profile");
    else if (!profile.isEmpty())
        text = tr("Custom Profile");
    else if (!version.isNull() && version->defaultQuietrixProfile(path)) {
        const QString folder = withoutTrailingSlash(QFileInfo(path).absolutePath());
        const QString home = withoutTrailingSlash(Globals::getQuietrixHome().qstring());
        text = folder == home ? tr("Lumora Pro Profile") : tr("User Profile");
    } else
        text = tr("Auto Profile");
    label->setText(text);
}
