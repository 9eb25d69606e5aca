// The crop panel: its form, following the hot version and its crop, and posting changes. The
// edits behind the controls are in CropToolEdits.cpp, the presets in CropToolPresets.cpp and the
// fit in CropToolFit.cpp.

#include "CropToolWidget.h"

#include "CameraReaderAsset.h"
#include "Commander.h"
#include "CursorMode.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "MarletMainWindow.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>

#include <cmath>

namespace {

// The options whose change the panel follows; a change of the preset name alone is not one.
const char *const kFollowedOptions[] = {"cropheight", "cropwidth", "cropleft", "croptop",
                                        "cropon",     "cropstyle", "cropdpi",  "croplocked"};

QPushButton *squareButton(const QString &name, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setMinimumSize(22, 22);
    button->setMaximumSize(22, 22);
    button->setIconSize(QSize(22, 22));
    button->setFlat(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolTip(tip);
    // An icon-only button is known by its tooltip.
    button->setAccessibleName(tip);
    return button;
}

QDoubleSpinBox *sizeEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QDoubleSpinBox(parent);
    edit->setObjectName(name);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    edit->setSizePolicy(policy);
    edit->setMinimumSize(50, 20);
    edit->setMaximumWidth(50);
    edit->setCursor(Qt::IBeamCursor);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setAcceptDrops(true);
    edit->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setRange(1, 32766);
    edit->setSingleStep(10);
    edit->setDecimals(0);
    return edit;
}

} // namespace

// The order matters. The form must exist before the combo is filled, and the combo before
// followVersion(), which looks for the preset matching the version's crop. The edit slots are
// connected last, so setting up the controls posts nothing.
CropToolWidget::CropToolWidget(QWidget *parent, const char *name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    buildForm();
    LumoraStyle::Style::instance()->applyTo(this);

    // Set before fillCombo(), since loadSettings() reads from this path.
    m_presetsPath = croppresets::path();
    fillCombo(tr("Custom"));
    m_aspectSize = QSizeF(-1, -1);
    m_imageSize = QSize(-1, -1);
    m_aspectDpi = 300;
    // hotnessChanged reports only later changes, so the version that is already hot has to be
    // fetched here.
    m_version = Commander::the()->hotness();
    if (!m_version.isNull())
        followVersion();

    const QString images = (globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/images/");
    m_savePresetButton->setIcon(QIcon(images + QStringLiteral("addButtonMuted.svg")));
    m_swapButton->setIcon(QIcon(images + QStringLiteral("refresh.svg")));
    // One icon with two states: the checkable button shows the closed lock while checked and the
    // open one otherwise, so no slot has to change the icon.
    QIcon lock;
    lock.addFile(images + QStringLiteral("unlock.svg"), QSize(), QIcon::Normal, QIcon::Off);
    lock.addFile(images + QStringLiteral("lock.svg"), QSize(), QIcon::Normal, QIcon::On);
    m_lockButton->setIcon(lock);

    connect(Commander::the(), &Commander::hotnessChanged, this, &CropToolWidget::hotnessChanged);
    connect(m_enableCheck, &QCheckBox::toggled, this, &CropToolWidget::enableCrop);
    // activated comes only from the user's own choice, so the setCurrentIndex() calls that bring
    // the panel in line with the settings do not select a preset again.
    connect(m_presetsCombo, &QComboBox::activated, this, &CropToolWidget::selectSize);
    connect(m_swapButton, &QPushButton::clicked, this, &CropToolWidget::swapDimensions);
    connect(m_fitButton, &QPushButton::clicked, this, &CropToolWidget::fitCrop);
    connect(m_widthEdit, &QDoubleSpinBox::editingFinished, this, &CropToolWidget::setWidth);
    connect(m_heightEdit, &QDoubleSpinBox::editingFinished, this, &CropToolWidget::setHeight);
    // editingFinished also comes when an edit merely loses the focus. The flag set here tells a
    // real change from that.
    connect(m_widthEdit, &QDoubleSpinBox::valueChanged, this, [this] { m_widthTouched = true; });
    connect(m_heightEdit, &QDoubleSpinBox::valueChanged, this, [this] { m_heightTouched = true; });
    connect(m_unitsCombo, &QComboBox::currentIndexChanged, this, &CropToolWidget::unitsChanged);
    connect(m_lockButton, &QPushButton::toggled, this, &CropToolWidget::setLockAspect);
    connect(m_savePresetButton, &QPushButton::clicked, this, &CropToolWidget::saveCropPreset);
    connect(m_doneButton, &QPushButton::clicked, this, &CropToolWidget::cropDone);
}

// Takes back the registrations made by followVersion(), so that neither asset keeps a requestor
// that is gone.
CropToolWidget::~CropToolWidget()
{
    if (!m_version.isNull())
        removeAsset(BaseAssetPtr(m_version.get()));
    if (!m_settingsAsset.isNull())
        removeAsset(BaseAssetPtr(m_settingsAsset.get()));
}

// Builds the controls, but neither fills the presets nor connects anything; the constructor does
// that afterwards. Row 2 of the grid reads width, swap, height, units, lock, although the height
// edit is created before the width edit.
void CropToolWidget::buildForm()
{
    // The constructor has already applied a name given by the caller; this one is only the
    // fallback.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CropToolSettingsWidget"));
    setWindowTitle(tr("Crop Tool"));
    resize(300, 114);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumSize(300, 84);
    setMaximumWidth(300);
    setFocusPolicy(Qt::NoFocus);

    m_grid = new QGridLayout(this);
    m_grid->setObjectName(QStringLiteral("gridLayout"));
    m_grid->setSpacing(3);
    m_grid->setContentsMargins(5, 5, 5, 5);
    m_grid->setSizeConstraint(QLayout::SetMinimumSize);

    m_enableCheck = new QCheckBox(tr("Enable Crop"), this);
    m_enableCheck->setObjectName(QStringLiteral("cropenable_check"));
    m_enableCheck->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_enableCheck->setMinimumSize(161, 0);
    m_enableCheck->setFocusPolicy(Qt::StrongFocus);
    m_grid->addWidget(m_enableCheck, 0, 0, 1, 3);

    m_fitButton = new QPushButton(tr("Fit"), this);
    m_fitButton->setObjectName(QStringLiteral("cropfit_button"));
    m_fitButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_fitButton->setMinimumSize(70, 22);
    m_fitButton->setMaximumHeight(22);
    m_fitButton->setFocusPolicy(Qt::StrongFocus);
    m_fitButton->setToolTip(tr("Fit the crop to the maximum size"));
    m_grid->addWidget(m_fitButton, 0, 3, 1, 1);

    m_presetsCombo = new QComboBox(this);
    m_presetsCombo->setObjectName(QStringLiteral("croppresets_combo"));
    m_presetsCombo->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    m_presetsCombo->setMinimumSize(225, 22);
    // The policy concerns text typed into an editable combo. addItem() still appends, so "Custom"
    // keeps index 0, which saveSettings() and settingsChanged() rely on.
    m_presetsCombo->setInsertPolicy(QComboBox::InsertAlphabetically);
    m_presetsCombo->setToolTip(tr("Select a crop preset"));
    m_presetsCombo->setFocusPolicy(Qt::StrongFocus);
    m_grid->addWidget(m_presetsCombo, 1, 0, 1, 4);

    m_unitsCombo = new QComboBox(this);
    m_unitsCombo->setObjectName(QStringLiteral("units_combo"));
    m_unitsCombo->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    m_unitsCombo->setMinimumSize(60, 22);
    m_unitsCombo->setMaxCount(3);
    m_unitsCombo->setMaxVisibleItems(3);
    m_unitsCombo->setMinimumContentsLength(3);
    m_unitsCombo->setFrame(true);
    // The order is fixed: index 0 is the aspect mode and index 1 the pixel mode, the same numbers
    // as CropSettings::unit and the "cropstyle" option.
    m_unitsCombo->addItem(tr("Aspect"));
    m_unitsCombo->addItem(tr("Pixels"));
    m_unitsCombo->setToolTip(tr("Crop mode"));
    m_unitsCombo->setFocusPolicy(Qt::StrongFocus);
    m_grid->addWidget(m_unitsCombo, 2, 3, 1, 1);

    m_lockButton = squareButton(QStringLiteral("croplockaspect_button"), tr("Lock height and width aspect ratio"), this);
    m_lockButton->setCheckable(true);
    m_grid->addWidget(m_lockButton, 2, 4, 1, 1);
    m_swapButton = squareButton(QStringLiteral("cropswap_button"), tr("Switch height and width"), this);
    m_swapButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_grid->addWidget(m_swapButton, 2, 1, 1, 1);
    m_savePresetButton = squareButton(QStringLiteral("cropsavepreset_button"), tr("Add the current crop as a preset"), this);
    m_savePresetButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_grid->addWidget(m_savePresetButton, 1, 4, 1, 1);

    m_heightEdit = sizeEdit(QStringLiteral("cropheight_edit"), this);
    m_heightEdit->setAccessibleName(tr("Crop height"));
    m_grid->addWidget(m_heightEdit, 2, 2, 1, 1);
    m_widthEdit = sizeEdit(QStringLiteral("cropwidth_edit"), this);
    m_widthEdit->setAccessibleName(tr("Crop width"));
    m_grid->addWidget(m_widthEdit, 2, 0, 1, 1);

    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addItem(new QSpacerItem(125, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_doneButton = new QPushButton(tr("Done"), this);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    m_doneButton->setMinimumSize(0, 22);
    m_doneButton->setAutoDefault(true);
    m_doneButton->setDefault(true);
    m_doneButton->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_doneButton);
    m_grid->addLayout(row, 3, 0, 1, 5);

    // The reading order of the form; the preset button and Done, which the keyboard must reach
    // too, take their places in it.
    QWidget *const order[] = {m_enableCheck, m_presetsCombo, m_savePresetButton, m_widthEdit, m_swapButton,
                              m_heightEdit,  m_unitsCombo,   m_lockButton,       m_fitButton, m_doneButton};
    // Each call links one neighbouring pair, so the chain has to be built from front to back.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Puts the free crop at index 0 and the file's presets after it. The result of loadSettings() is
// not needed: when the file cannot be read, the combo simply holds "Custom" alone.
void CropToolWidget::fillCombo(const QString &customText)
{
    m_presetsCombo->clear();
    m_presetsCombo->addItem(customText, QString::fromLatin1(kCustomData));
    loadSettings();
}

// --- following the hot version ---

void CropToolWidget::hotnessChanged(AssetPtr<VersionAsset> newhot)
{
    // The same version announced again must not be registered a second time.
    if (newhot.get() == m_version.get())
        return;
    // The old assets are released while the members still point to them; once m_version is
    // overwritten, there is nothing left to name in removeAsset().
    if (!m_version.isNull())
        removeAsset(BaseAssetPtr(m_version.get()));
    if (!m_settingsAsset.isNull())
        removeAsset(BaseAssetPtr(m_settingsAsset.get()));
    // Cleared before the null check, so that without a hot version updateUI() finds neither asset
    // and returns early.
    m_settingsAsset = AssetPtr<SettingsAsset>();
    m_version = newhot;
    if (m_version.isNull())
        return;
    followVersion();
}

// Registers for notices of m_version and its settings, then fills the panel from them. m_version
// must not be null, which both callers check, and the previous pair must already have been
// removed.
void CropToolWidget::followVersion()
{
    AutoUser user;
    m_settingsAsset = m_version->settingsAsset();
    addAsset(BaseAssetPtr(m_version.get()), 0);
    if (!m_settingsAsset.isNull())
        addAsset(BaseAssetPtr(m_settingsAsset.get()), 0);
    // The image's size is measured when a fit or a crop without dpi first needs it: the panel
    // follows every hot version from the start, shown or not, and browsing should not wait for
    // each image's reader and stack.
    m_imageSizeMeasured = false;
    m_imageSize = QSize(-1, -1);
    // A nonzero result from waitBlock() ends the update here. The registrations stay, so a later
    // notice can still fill the controls.
    if (m_version->waitBlock(user) != 0 || m_settingsAsset.isNull() || m_settingsAsset->waitBlock(user) != 0)
        return;
    // The aspect pair belongs to the version it was read from. It is forgotten here, and
    // settingsChanged() sets it again if the new version has an aspect crop.
    m_aspectSize = QSizeF(-1, -1);
    // The complete settings are passed as if they were the change, so the same code serves the
    // first fill and the later notices.
    settingsChanged(m_settingsAsset, m_version, m_settingsAsset->settings(), false);
}

// Waits for the reader and the image stack on the first call and answers from m_imageSize
// afterwards. The measured flag is set only once a stack has delivered its size, so after a failed
// attempt the caller gets -1 x -1 and the next call tries again.
QSize CropToolWidget::imageSize()
{
    if (m_imageSizeMeasured || m_version.isNull())
        return m_imageSize;
    AutoUser user;
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
    const AssetPtr<CameraReaderAsset> reader = master.isNull() ? AssetPtr<CameraReaderAsset>() : master->cameraReaderAsset();
    if (master.isNull() || master->waitBlock(user) != 0 || reader.isNull() || reader->waitBlock(user) != 0
        || !reader->cameraReader())
        return m_imageSize;
    const AssetPtr<TileStack> stack = m_version->tileStack(0, false);
    if (!stack.isNull() && stack->waitBlock(user) == 0) {
        m_imageSize = stack->size();
        m_imageSizeMeasured = true;
    }
    return m_imageSize;
}

// Reads the crop again by handing the current settings to settingsChanged() as the change. Hiding
// the panel returns at once, without waiting for the asset.
void CropToolWidget::updateUI(bool visible)
{
    if (!visible || m_version.isNull() || m_settingsAsset.isNull())
        return;
    AutoUser user;
    if (m_settingsAsset->waitBlock(user) != 0)
        return;
    settingsChanged(m_settingsAsset, m_version, m_settingsAsset->settings(), false);
}

// Brings every control in line with the version's crop. It serves both the asset's notices and the
// direct calls from followVersion() and updateUI(). It first collects the values, then picks the
// combo entry, and only then touches the controls, with their signals blocked.
void CropToolWidget::settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &,
                                     Settings *changes, bool before)
{
    // A notice can still arrive for a version that is no longer the hot one; it must not overwrite
    // the panel.
    if (!changes || before || m_version.isNull() || Commander::the()->hotness().get() != m_version.get())
        return;
    const SettingsLayer *changedLayer = changes->layerByID(0);
    if (!changedLayer || !changedLayer->options())
        return;
    const AssetPtr<SettingsAsset> live = settings.isNull() ? m_version->settingsAsset() : settings;
    if (live.isNull())
        return;
    AutoUser user;
    if (live->waitBlock(user) != 0)
        return;
    const OptionList *change = changedLayer->options();
    bool relevant = false;
    for (const char *name : kFollowedOptions)
        relevant = relevant || change->contains(QLatin1String(name), 0);
    if (!relevant)
        return;
    M_ASSERT(live->settings()->layerByID(0) != nullptr, "sa->settings().layerByID(0) != NULL");
    M_ASSERT(live->settings()->layerByID(0)->options() != nullptr, "sa->settings().layerByID(0)->options() != NULL");
    const OptionList *full = live->settings()->layerByID(0)->options();

    bool found = false;
    // A change may carry only some of the crop options. Each one is taken from the change if it is
    // there and from the live settings otherwise: a change holding just "cropwidth" is combined
    // with the stored height, mode and lock.
    const auto from = [&](const char *name) -> const OptionList * {
        return change->contains(QLatin1String(name), 0) ? change : full;
    };
    const int style = from("cropstyle")->getInt(QStringLiteral("cropstyle"), 0, found);
    const double width = from("cropwidth")->getDouble(QStringLiteral("cropwidth"), 0, found);
    const double height = from("cropheight")->getDouble(QStringLiteral("cropheight"), 0, found);
    const bool on = from("cropon")->getBool(QStringLiteral("cropon"), 0, found);
    float dpi = float(from("cropdpi")->getDouble(QStringLiteral("cropdpi"), 0, found));
    const bool locked = from("croplocked")->getBool(QStringLiteral("croplocked"), 0, found);
    // The preset name and the percentage are taken from the change alone. When it lacks them, they
    // count as no name and the full size, even if the live settings hold values.
    const QString menuItem = change->contains(QStringLiteral("cropmenuitem"), 0)
                                     ? change->getString(QStringLiteral("cropmenuitem"), 0, found).qstring()
                                     : QString();
    const double percent = change->contains(QStringLiteral("croppercent"), 0)
                                   ? change->getDouble(QStringLiteral("croppercent"), 0, found)
                                   : 1.0;

    int index = 0;
    // Only the name before the first ";" is looked up: "Custom;0;0;1;Size" gives "Custom". A name
    // not in the list gives -1, raised to 0, so an unknown name and "Custom" both go on to the
    // search by size below.
    if (!menuItem.isEmpty())
        index = std::max(0, m_presetsCombo->findText(menuItem.section(u';', 0, 0), Qt::MatchExactly | Qt::MatchCaseSensitive));

    // An aspect crop without a dpi gets one here, by laying its longer term along the same side of
    // the image. For 3 x 2 on a 6000 x 4000 image at percent 1.0 that is 6000 / 3 = 2000 pixels
    // per unit. The test for zero terms keeps the division valid, and imageSize() is called only
    // in this case because it may wait.
    if (style == 0 && dpi <= 0 && width != 0 && height != 0) {
        if (width > height)
            dpi = float(float(imageSize().width() * percent) / width);
        else
            dpi = float(float(imageSize().height() * percent) / height);
    }

    if (index == 0) {
        CropSettings current;
        current.size = QSizeF(width, height);
        current.dpi = dpi;
        current.aspect = style == 0;
        current.unit = style;
        // The entry already shown wins if it still matches. With both 4 x 5 and 8 x 10 in the
        // list, a crop made from 8 x 10 would otherwise jump to whichever comes first.
        const int shown = m_presetsCombo->currentIndex();
        if (shown >= 0 && settingsCompatible(presetAt(shown), current)) {
            index = shown;
        } else {
            // Starts at 1 because index 0 is the free crop. If no entry matches, index stays 0 and
            // the combo shows "Custom".
            for (int i = 1; i < m_presetsCombo->count(); ++i)
                if (settingsCompatible(presetAt(i), current)) {
                    index = i;
                    break;
                }
        }
    }

    // The calls below would otherwise emit toggled, currentIndexChanged and valueChanged and so
    // run the edit slots in answer to a mere refresh. The blockers last until the method returns.
    const QSignalBlocker blockPresets(m_presetsCombo), blockEnable(m_enableCheck), blockUnits(m_unitsCombo),
            blockWidth(m_widthEdit), blockHeight(m_heightEdit), blockLock(m_lockButton);
    const CropSettings preset = presetAt(index);
    m_presetsCombo->setCurrentIndex(index);
    m_enableCheck->setChecked(on);
    m_cropSettings = preset;
    // The decimals are set before the value because the spin box rounds to them: 1.78 entered at 0
    // decimals would become 2. A value already shown to within 0.01 is left alone, so a refresh
    // does not rewrite the edit needlessly.
    const auto show = [](QDoubleSpinBox *edit, double value, bool aspect) {
        edit->setDecimals(aspect ? 2 : 0);
        edit->setSingleStep(aspect ? 0.1 : 10);
        // Pixel sizes are cut, not rounded: 1999.7 shows as 1999. The exact size is kept in
        // m_cropSettings.
        const double shown = aspect ? value : std::trunc(value);
        if (std::fabs(edit->value() - shown) >= 0.01)
            edit->setValue(shown);
    };
    // In aspect mode the lock always shows as on, whatever "croplocked" says; only a pixel crop
    // takes it from the option. The pixel branch leaves m_aspectSize alone, so the last aspect
    // pair stays remembered.
    if (style == 0) {
        show(m_widthEdit, width, true);
        show(m_heightEdit, height, true);
        m_unitsCombo->setCurrentIndex(0);
        m_cropSettings.unit = 0;
        m_cropSettings.aspect = true;
        m_lockButton->setChecked(true);
        m_aspectSize = preset.size;
    } else {
        show(m_widthEdit, width, false);
        show(m_heightEdit, height, false);
        m_unitsCombo->setCurrentIndex(1);
        m_cropSettings.unit = 1;
        m_cropSettings.aspect = false;
        m_lockButton->setChecked(locked);
    }
    // The name comes from the matched preset, but size and dpi come from the settings. The two can
    // differ, as a match needs only the same ratio: a 3000 x 2000 crop may be shown under a 3 x 2
    // preset.
    m_cropSettings.size = QSizeF(width, height);
    m_cropSettings.dpi = dpi;
    m_widthTouched = false;
    m_heightTouched = false;
}

// The values are narrowed to float and then compared exactly, so nearly equal ratios do not match:
// 1.33 x 1 is not 4 x 3.
bool CropToolWidget::settingsCompatible(const CropSettings &a, const CropSettings &b)
{
    const float aw = float(a.size.width()), ah = float(a.size.height());
    const float bw = float(b.size.width()), bh = float(b.size.height());
    if (aw == 0 || ah == 0 || bw == 0 || bh == 0)
        return false;
    // One aspect side is enough to compare ratios. A preset of 2 x 3 matches 6000 x 4000 through
    // the second test, since 2 / 3 equals 4000 / 6000.
    if (a.aspect || b.aspect) {
        const float ratio = aw / ah;
        return ratio == bw / bh || ratio == bh / bw;
    }
    // Between two pixel crops the orientation counts: 6000 x 4000 does not match 4000 x 6000.
    return aw == bw && ah == bh;
}

// An index outside the list, such as the -1 of a combo without a current entry, also gives the
// default record, so callers need no range check of their own.
CropSettings CropToolWidget::presetAt(int index) const
{
    CropSettings preset;
    if (index >= 0 && index < m_presetsCombo->count())
        preset.fromString(m_presetsCombo->itemData(index).toString());
    return preset;
}

// --- posting ---

std::unique_ptr<Settings> CropToolWidget::newChange()
{
    auto change = std::make_unique<Settings>(true);
    change->setCurrentLayer(-1);
    optionsOf(*change).setBool(QStringLiteral("optionchanged"), 0, true);
    return change;
}

// The change must have a layer 0 with an option list, as those from newChange() do; neither
// pointer is tested here.
OptionList &CropToolWidget::optionsOf(Settings &change)
{
    return *change.layerByID(0)->options();
}

// Takes over the change and posts it as one command. An exception ends in a log line and is not
// passed on, so a caller cannot tell whether the change was posted.
void CropToolWidget::sendSettingsChange(std::unique_ptr<Settings> change, const QString &caption)
{
    if (m_version.isNull() || !change)
        return;
    try {
        // Validation comes while the unique_ptr still owns the change: if it throws, the change is
        // freed and nothing reaches the command stack. release() then hands it to the command.
        m_version->validateOptions(change.get());
        Commander::the()->push(new SettingsChangedCmd({m_version->getID()}, change.release(), caption, {}));
    } catch (...) {
        qDebug() << "Error sending cropping settings";
    }
}

void CropToolWidget::showMessage(const QString &text) const
{
    Commander::the()->showMessage(text, 5.0, true);
}

// Triggers the main window's own pan action when there is one, and requests the cursor mode
// directly only without a window or such an action.
void CropToolWidget::cropDone()
{
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    if (QAction *pan = window ? window->getAction(MarletMainWindow::ePan) : nullptr)
        pan->trigger();
    else
        CursorMode::request(CursorMode::ePan);
}

// --- the pause of the size edits ---

void CropToolWidget::widthChanged()
{
    startPause(QStringLiteral("width_edit_pause"));
}

void CropToolWidget::heightChanged()
{
    startPause(QStringLiteral("height_edit_pause"));
}

// One timer serves both edits. Its object name records which side is waiting, and
// editingFinished() reads it to choose between setWidth() and setHeight().
void CropToolWidget::startPause(const QString &timerName)
{
    if (m_editTimer.isActive())
        return;
    m_editTimer.setObjectName(timerName);
    // Drops the connection of an earlier pause; with two in place, one timeout would run
    // editingFinished() twice.
    m_editTimer.disconnect();
    connect(&m_editTimer, &QTimer::timeout, this, &CropToolWidget::editingFinished);
    m_editTimer.setSingleShot(true);
    m_editTimer.start(1000);
}

// Runs on the timeout or when called directly. In the second case the timer may still be running
// and is stopped, so the same edit is not committed again a moment later.
void CropToolWidget::editingFinished()
{
    if (m_editTimer.isActive()) {
        qDebug() << "CropToolWidget - stopping timer";
        m_editTimer.stop();
    }
    m_editTimer.disconnect();
    if (m_editTimer.objectName() == QLatin1String("width_edit_pause")) {
        qDebug() << "Setting width";
        setWidth();
    } else if (m_editTimer.objectName() == QLatin1String("height_edit_pause")) {
        qDebug() << "Setting height";
        setHeight();
    } else {
        qDebug() << "CropToolWidget - Editing finished with no timer name";
    }
}

void CropToolWidget::setPreset(QString) {}
