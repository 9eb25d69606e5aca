/*
 * Shows the colour under the pointer as numbers and a swatch, sampled from 16-bit pipeline tiles.
 * When a version becomes hot, bindStack finds its tile stack, if need be after waiting for the
 * master and its camera reader. Pointer moves enter through pixelHover, which stores the position
 * and calls updateUi; that finds the tile, starts it if it is not valid, or samples, converts and
 * shows it. Completions in assetComplete and a short timer lead back to updateUi. The bound
 * version, stack, tile and awaited asset are shared state: each is registered with addAsset and
 * must go through removeAsset before its pointer is replaced.
 */
#include "CRGBStatusWidget.h"

#include "CColorWell.h"
#include "CGammaLut.h"
#include "CameraReaderAsset.h"
#include "Commander.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ICCTransform.h"
#include "ICCTypes.h"
#include "ImageMasterAsset.h"
#include "ImagePipeline.h"
#include "LumoraStyle.h"
#include "MError.h"
#include "MImage.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "SettingsAsset.h"
#include "StackTile.h"
#include "TMWaitList.h"
#include "TileStack.h"
#include "TonnixConversion.h"
#include "TonnixParam.h"
#include "VersionAsset.h"
#include "Zezurude.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace rgbreadout {

// Averages a square of side 1, 3 or 5 centred on x, y, which are relative to the image's own
// origin and not to the whole picture. The image must hold 16-bit samples in three planes, since
// the channels are read planeWords apart. An image without a first scan line gives a default
// Sample.
Sample blockMean(const MImage &image, int x, int y, int side)
{
    const int reach = side >= 5 ? 2 : side >= 3 ? 1 : 0;
    const int pad = image.pad();
    // The extra lines are taken as split evenly above and below the image, so a padded height of
    // 104 over a height of 100 gives 2 on each side.
    const int padLines = (image.paddedHeight() - image.height()) / 2;
    const uint16_t *origin = image.scanLine16(0);
    if (!origin)
        return {};
    const std::ptrdiff_t rowWords = image.rowWords();
    const std::ptrdiff_t planeWords = image.planeWords();
    const int step = std::max(1, image.nextPixel16());
    long sums[3] = {0, 0, 0};
    for (int dy = -reach; dy <= reach; ++dy) {
        // The block may reach into the padding but not past it. With a height of 100 and 2 pad
        // lines, y = 99 reads rows 97 to 101; without padding row 99 is read three times instead,
        // so the divisor stays the same.
        const int sy = std::clamp(y + dy, -padLines, image.height() + padLines - 1);
        for (int dx = -reach; dx <= reach; ++dx) {
            const int sx = std::clamp(x + dx, -pad, image.width() + pad - 1);
            const uint16_t *sample = origin + sy * rowWords + std::ptrdiff_t(sx) * step;
            for (int k = 0; k < 3; ++k)
                sums[k] += sample[k * planeWords];
        }
    }
    // Clamped positions were added as often as they were visited, so the divisor is the full
    // block: 1, 9 or 25. The largest sum, 25 x 65535 = 1638375, fits a 32-bit long, and the
    // division rounds down.
    const long count = long(2 * reach + 1) * (2 * reach + 1);
    return {int(sums[0] / count), int(sums[1] / count), int(sums[2] / count)};
}

// Stretches samples that run to 16383 over the full 16-bit range: 1000 becomes 4000 and 16383
// becomes 65535. Larger samples stop at 65535, which keeps the result usable as an index into a
// 16-bit table.
int scaleCameraSample(int value)
{
    return std::min(65535, qRound(value * 65535.0 / 16383.0));
}

// The weights add up to 1, so a grey keeps its value: three times 32768 gives 32768. Pure green at
// 65535 gives 38469.
int luminance(int r, int g, int b)
{
    return qRound(0.299 * r + 0.587 * g + 0.114 * b);
}

QString coordinates(int x, int y)
{
    // The precision pads with zeros to four digits, so 12 and 345 read as X 0012  Y 0345; larger
    // numbers simply grow wider.
    return QString::asprintf("X %4.4d  Y %4.4d", x, y);
}

// All inputs are on the 16-bit scale whatever the format. 32768 reads as 128 in the default form
// (the high byte), as 32768 in case 1 and as 50.0% in case 2. The case numbers have to agree with
// eDisplayFormat, whose value is passed in as a plain int.
std::array<QString, 4> rgbTexts(int displayFormat, int r, int g, int b, int l)
{
    const int values[4] = {r, g, b, l};
    std::array<QString, 4> texts;
    for (int i = 0; i < 4; ++i) {
        switch (displayFormat) {
        case 1: texts[size_t(i)] = QString::asprintf("%3d", values[i]); break;
        case 2: texts[size_t(i)] = QString::asprintf("%3.1f%%", values[i] / 65535.0 * 100.0); break;
        default: texts[size_t(i)] = QString::asprintf("%3d", values[i] >> 8); break;
        }
    }
    return texts;
}

// Takes the three samples as encoded 16-bit Lab and lets the converter turn them into real L, a
// and b values. The casts keep just the low 16 bits, so the arguments must lie between 0 and
// 65535.
std::array<QString, 3> labTexts(int l, int a, int b)
{
    UPixel16 lab{{uint16_t(l), uint16_t(a), uint16_t(b)}};
    UPixelF out{};
    CTonnixConversion::Lab16ToLabF(lab, &out);
    return {QString::asprintf("%3.2f", double(out.c[0])), QString::asprintf("%3.2f", double(out.c[1])),
            QString::asprintf("%3.2f", double(out.c[2]))};
}

} // namespace rgbreadout

namespace {

constexpr int kReadoutPriority = 200000;
// How soon a tile that was not readable is looked at again.
constexpr int kLookAgainMs = 20;
// Both readChoices and writeChoice open this group, so a change to the name loses the choices
// stored under the old one.
const QString kReadoutGroup = QStringLiteral("rgbStatus");

// Null when there are no globals yet; both callers check for it and then leave the choices unsaved
// or at their defaults.
QSettings *readoutStore()
{
    return globals ? globals->appSettings() : nullptr;
}

// Value labels get a minimum width of 40 so that a short text such as 7 does not pull the row
// together. With the fixed policy a longer text still widens the label through its size hint.
QLabel *readoutLabel(QWidget *parent, const char *name, const QString &text, bool value)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (value) {
        label->setMinimumSize(40, 0);
        label->setAlignment(Qt::AlignCenter);
    } else {
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    return label;
}

// Making the group the action's parent also enters it in the group, whose default exclusivity
// unchecks the other choices. The data holds the enum value that the setters and checkStored read
// back.
QAction *choice(QMenu *menu, QActionGroup *group, const QString &text, int value)
{
    auto *action = new QAction(text, group);
    action->setCheckable(true);
    action->setData(value);
    menu->addAction(action);
    return action;
}

// A stored choice as one of the enum's own values: the file is anyone's to edit, and a number
// past the enum's last value is no value of it at all, so such a number (or none) reads as the
// choice the read-out starts with.
template <typename Choice>
Choice storedChoice(QSettings *settings, const char *key, Choice fallback, Choice last)
{
    // A missing key gives an invalid QVariant and text such as abc does not parse; both leave ok
    // false and so lead to the fallback.
    bool ok = false;
    const int value = settings->value(QString::fromLatin1(key)).toInt(&ok);
    return ok && value >= 0 && value <= int(last) ? Choice(value) : fallback;
}

// Ticks the action that carries the value, passing over headings and separators because they are
// not checkable.
void checkStored(QActionGroup *group, int value)
{
    for (QAction *action : group->actions())
        if (action->isCheckable() && action->data().toInt() == value) {
            // setChecked does not emit triggered, so restoring a choice neither writes it back nor
            // updates the read-out.
            action->setChecked(true);
            return;
        }
}

} // namespace

// The order matters: buildForm makes the labels and the swatch that the later lines set up,
// buildMenu makes the groups that checkStored ticks, and readChoices has to run before the
// pipeline step is worked out from the source.
CRGBStatusWidget::CRGBStatusWidget(QWidget *parent) : QWidget(parent)
{
    buildForm();
    LumoraStyle::Style::instance()->applyTo(this);
    // One pixel of three 16-bit channels, kept for the widget's life so that setSwatch need not
    // allocate an image on each pointer move.
    m_conversion = new MImage(1, 1, 1, 3, 2, true, 0);
    if (!m_conversion->isNull())
        for (int k = 0; k < 3; ++k)
            m_conversion->scanLine16(0)[k * m_conversion->planeWords()] = 0;
    if (Commander *commander = Commander::the()) {
        connect(commander, &Commander::hotnessChanged, this, &CRGBStatusWidget::hotnessChanged);
        connect(commander, &Commander::hotnessChangedAWhileAgo, this, &CRGBStatusWidget::hotnessChangedAWhileAgo);
        connect(commander, &Commander::pixelHover, this, &CRGBStatusWidget::pixelHover);
    }
    connect(m_colorWell, &QAbstractButton::clicked, this, &CRGBStatusWidget::showPopup);
    setBasePriority(kReadoutPriority);
    m_colorWell->setColor(Qt::black);
    m_colorWell->setDisplayOnly(true);
    const bool small = globals && globals->smallUI();
    m_colorWell->setFixedSize(16, small ? 14 : 16);
    if (small)
        for (QLabel *label : {m_valueR, m_valueG, m_valueB})
            label->setFixedSize(29, 20);
    m_valueR->setStyleSheet(QStringLiteral("color: #BC8B8D;"));
    m_valueG->setStyleSheet(QStringLiteral("color: #8DB98D;"));
    m_valueB->setStyleSheet(QStringLiteral("color: #9A9DB8;"));
    // The swatch is display-only, so it is the menu's keyboard way too: Space opens the menu.
    m_colorWell->setFocusPolicy(Qt::StrongFocus);
    m_colorWell->setAccessibleName(tr("Read-out options"));
    m_colorWell->setToolTip(tr("Read-out options"));
    // A left click opens the plain menu, while the context menu request opens the advanced one
    // with the source section.
    m_colorWell->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_colorWell, &QWidget::customContextMenuRequested, this, &CRGBStatusWidget::showAdvancedPopup);
    buildMenu();
    readChoices();
    // Derived from the source just read; m_sourceStep and m_pipelineStep must change together, as
    // setSourceStep also does.
    m_pipelineStep = sourceFilterStep(m_sourceStep);
    checkStored(m_displayGroup, m_displayFormat);
    checkStored(m_sampleGroup, m_sampleSize);
    checkStored(m_sourceGroup, m_sourceStep);
    checkStored(m_gammaGroup, m_gamma);
    connect(m_displayGroup, &QActionGroup::triggered, this, qOverload<QAction *>(&CRGBStatusWidget::setDisplayFormat));
    connect(m_sampleGroup, &QActionGroup::triggered, this, qOverload<QAction *>(&CRGBStatusWidget::setSampleSize));
    connect(m_sourceGroup, &QActionGroup::triggered, this, qOverload<QAction *>(&CRGBStatusWidget::setSourceStep));
    connect(m_gammaGroup, &QActionGroup::triggered, this, qOverload<QAction *>(&CRGBStatusWidget::setGamma));
}

// Gives back each registration still held, the same ones that hotnessChangedAWhileAgo, bindStack
// and updateUi made. The settings asset is reached through the version, so m_version must still be
// set at that point.
CRGBStatusWidget::~CRGBStatusWidget()
{
    if (!m_tile.isNull())
        removeAsset(BaseAssetPtr(m_tile.get()));
    if (!m_stack.isNull())
        removeAsset(BaseAssetPtr(m_stack.get()));
    if (!m_waitingFor.isNull())
        removeAsset(m_waitingFor);
    if (!m_version.isNull()) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
    // The menu was made without a parent and needs its own delete, which takes the action groups,
    // its children, along.
    delete m_menu;
    delete m_conversion;
}

void CRGBStatusWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("RGBStatus"));
    resize(396, 34);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(4);
    grid->setContentsMargins(0, 0, 0, 0);
    m_imageStatus = new QLabel(QStringLiteral("X ----  Y ----"), this);
    m_imageStatus->setObjectName(QStringLiteral("imageStatus"));
    m_imageStatus->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    grid->addWidget(m_imageStatus, 0, 0);
    // The gaps around the swatch and at the end close up on a narrow window (see ColorStatusWidget).
    grid->addItem(new QSpacerItem(10, 20, QSizePolicy::Maximum, QSizePolicy::Minimum), 0, 2);
    m_colorWell = new CColorWell(this);
    m_colorWell->setObjectName(QStringLiteral("colorWell"));
    m_colorWell->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addWidget(m_colorWell, 0, 3);
    grid->addItem(new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 4);
    m_labelR = readoutLabel(this, "labelR", QStringLiteral("R"), false);
    m_valueR = readoutLabel(this, "label_RVal", QStringLiteral("---"), true);
    m_labelG = readoutLabel(this, "labelG", QStringLiteral(" G"), false);
    m_valueG = readoutLabel(this, "label_GVal", QStringLiteral("---"), true);
    m_labelB = readoutLabel(this, "labelB", QStringLiteral(" B"), false);
    m_valueB = readoutLabel(this, "label_BVal", QStringLiteral("---"), true);
    m_labelL = readoutLabel(this, "labelL", QStringLiteral("L"), false);
    m_valueL = readoutLabel(this, "label_LVal", QStringLiteral("---"), true);
    // The eight labels fill columns 5 to 12, right after the swatch and its spacer, and the
    // closing spacer sits in column 13. Another label here would run into that column.
    int column = 5;
    for (QLabel *label : {m_labelR, m_valueR, m_labelG, m_valueG, m_labelB, m_valueB, m_labelL, m_valueL})
        grid->addWidget(label, 0, column++);
    grid->addItem(new QSpacerItem(10, 20, QSizePolicy::Maximum, QSizePolicy::Minimum), 0, 13);
}

// Builds the menu from groups whose actions carry enum values. The groups are children of the
// menu, and the constructor connects their triggered signals only after the stored choices have
// been ticked.
void CRGBStatusWidget::buildMenu()
{
    m_menu = new QMenu();
    LumoraStyle::Style::instance()->applyTo(m_menu);
    m_displayGroup = new QActionGroup(m_menu);
    m_sampleGroup = new QActionGroup(m_menu);
    m_sourceGroup = new QActionGroup(m_menu);
    m_gammaGroup = new QActionGroup(m_menu);
    m_menu->addAction(tr("Display Format"))->setEnabled(false);
    choice(m_menu, m_displayGroup, tr("8-bit"), eFormat8Bit);
    choice(m_menu, m_displayGroup, tr("16-bit"), eFormat16Bit);
    choice(m_menu, m_displayGroup, tr("Percent"), eFormatPercent);
    m_menu->addSeparator();
    m_menu->addAction(tr("Sample Size"))->setEnabled(false);
    choice(m_menu, m_sampleGroup, tr("1 x 1"), eSample1x1);
    choice(m_menu, m_sampleGroup, tr("3 x 3"), eSample3x3);
    choice(m_menu, m_sampleGroup, tr("5 x 5"), eSample5x5);
    m_menu->addSeparator();
    m_menu->addAction(tr("Gamma"))->setEnabled(false);
    choice(m_menu, m_gammaGroup, tr("Linear (1.0)"), eGammaLinear);
    choice(m_menu, m_gammaGroup, tr("sRGB (~2.2)"), eGammaSRGB);
    // The source section: its separator and heading belong to the group, so that the whole
    // section hides together.
    auto *separator = new QAction(m_sourceGroup);
    separator->setSeparator(true);
    separator->setData(-1);
    m_menu->addAction(separator);
    auto *heading = new QAction(tr("Source"), m_sourceGroup);
    heading->setEnabled(false);
    heading->setData(-1);
    m_menu->addAction(heading);
    choice(m_menu, m_sourceGroup, tr("Camera Space"), eCameraSpace);
    choice(m_menu, m_sourceGroup, tr("Working Space"), eWorkingSpace);
}

// Without a settings store the members keep the values they were initialised with. The last
// argument of each call is the highest value accepted, so an enum that gains a choice at its end
// needs this limit raised.
void CRGBStatusWidget::readChoices()
{
    QSettings *settings = readoutStore();
    if (!settings)
        return;
    settings->beginGroup(kReadoutGroup);
    m_sampleSize = storedChoice(settings, "sampleSize", eSample5x5, eSample5x5);
    m_displayFormat = storedChoice(settings, "displayFormat", eFormat8Bit, eFormatPercent);
    m_sourceStep = storedChoice(settings, "sourceStep", eWorkingSpace, eWorkingSpace);
    m_gamma = storedChoice(settings, "gamma", eGammaSRGB, eGammaSRGB);
    settings->endGroup();
}

// The key must be spelt as in readChoices, or the choice is saved but not found at the next start.
void CRGBStatusWidget::writeChoice(const char *key, int value)
{
    QSettings *settings = readoutStore();
    if (!settings)
        return;
    settings->beginGroup(kReadoutGroup);
    settings->setValue(QString::fromLatin1(key), value);
    settings->endGroup();
}

// Gives the step whose output the read-out samples, found through the filter that follows it: if
// that filter is step 12, the source is step 11. A filter that is unknown or stands at step 0
// gives -1.
int CRGBStatusWidget::sourceFilterStep(eSourceStep step) const
{
    // The last step is the monitor conversion: its samples are the monitor's values, already
    // through the monitor's tone curve, so neither the working space nor the gamma choice
    // would mean anything there. Each source reads the step before the conversion that ends it.
    const char *next = step == eCameraSpace ? "CameraRgbToWorkingspace_Raw" : step == eLab ? "LabToRgb" : "WorkingToMonitor";
    const PipeFilter *filter = Pipe::instance().filter(QString::fromLatin1(next));
    return filter && filter->step() > 0 ? filter->step() - 1 : -1;
}

void CRGBStatusWidget::configureMenu(bool advanced)
{
    // The plain menu hides the source section only while the working space is chosen. After a
    // switch to Camera Space it stays visible there too, so the way back does not depend on
    // knowing the advanced menu.
    for (QAction *action : m_sourceGroup->actions())
        action->setVisible(advanced || m_sourceStep != eWorkingSpace);
}

void CRGBStatusWidget::popupAt(bool advanced)
{
    if (!m_menu)
        return;
    const QPoint at = m_colorWell->mapToGlobal(QPoint(m_colorWell->width(), 0));
    // Visibility is settled before the menu is shown, since popup lays it out for the visible
    // actions and returns without waiting for a choice.
    configureMenu(advanced);
    m_menu->popup(at);
}

void CRGBStatusWidget::showPopup()
{
    popupAt(false);
}

void CRGBStatusWidget::showAdvancedPopup()
{
    popupAt(true);
}

// The block size changes only how the tile is averaged, so the bound tile can be read again
// without another pipeline run.
void CRGBStatusWidget::setSampleSize(eSampleSize size)
{
    m_sampleSize = size;
    writeChoice("sampleSize", size);
    updateUi();
}

void CRGBStatusWidget::setSampleSize(QAction *action)
{
    // The number is checked before the cast, so an action whose data is outside the enum changes
    // nothing.
    if (action && action->data().toInt() >= eSample1x1 && action->data().toInt() <= eSample5x5)
        setSampleSize(eSampleSize(action->data().toInt()));
}

void CRGBStatusWidget::setDisplayFormat(eDisplayFormat format)
{
    m_displayFormat = format;
    writeChoice("displayFormat", format);
    updateUi();
}

void CRGBStatusWidget::setDisplayFormat(QAction *action)
{
    if (action && action->data().toInt() >= eFormat8Bit && action->data().toInt() <= eFormatPercent)
        setDisplayFormat(eDisplayFormat(action->data().toInt()));
}

// Both the source and its pipeline step are set before updateUi, which compares the bound tile's
// step with m_pipelineStep and fetches another tile when they differ.
void CRGBStatusWidget::setSourceStep(eSourceStep step)
{
    m_sourceStep = step;
    m_pipelineStep = sourceFilterStep(step);
    writeChoice("sourceStep", step);
    updateUi();
}

void CRGBStatusWidget::setSourceStep(QAction *action)
{
    // The heading and separator carry -1 and are no choice.
    if (action && action->data().toInt() >= 0)
        setSourceStep(eSourceStep(action->data().toInt()));
}

// The curve is applied after sampling, so this needs no new tile. It changes the numbers, while a
// swatch converted through a profile keeps its colour.
void CRGBStatusWidget::setGamma(eGamma gamma)
{
    m_gamma = gamma;
    writeChoice("gamma", gamma);
    updateUi();
}

void CRGBStatusWidget::setGamma(QAction *action)
{
    if (action && action->data().toInt() >= eGammaLinear && action->data().toInt() <= eGammaSRGB)
        setGamma(eGamma(action->data().toInt()));
}

// Clears only what is shown. The position in m_x and m_y stays, so that bindStack can read the
// same spot in the next version without waiting for the pointer to move.
void CRGBStatusWidget::showEmpty()
{
    m_imageStatus->setText(QStringLiteral("X ----  Y ----"));
    for (QLabel *label : {m_valueR, m_valueG, m_valueB, m_valueL})
        label->setText(QStringLiteral("---"));
    m_colorWell->setColor(QColor(0, 0, 0, 255));
}

void CRGBStatusWidget::hotnessChanged(const AssetPtr<VersionAsset> &)
{
    // Passing a null version lets go of the old one and empties the read-out at once. The new
    // version is bound only when hotnessChangedAWhileAgo arrives, so quick stepping through
    // versions starts no work here.
    hotnessChangedAWhileAgo(AssetPtr<VersionAsset>());
}

// Drops the tile and the stack but leaves the version and the awaited asset alone, because
// pixelHover also uses it to change the frame within one version. Resetting the pointers prevents
// a second removeAsset later and makes bindStack look for a stack again.
void CRGBStatusWidget::unbindStack()
{
    if (!m_tile.isNull()) {
        removeAsset(BaseAssetPtr(m_tile.get()));
        m_tile = AssetPtr<StackTile>();
    }
    if (!m_stack.isNull()) {
        removeAsset(BaseAssetPtr(m_stack.get()));
        m_stack = AssetPtr<TileStack>();
    }
}

void CRGBStatusWidget::hotnessChangedAWhileAgo(const AssetPtr<VersionAsset> &newhot)
{
    AutoUser user;
    unbindStack();
    if (!m_waitingFor.isNull()) {
        removeAsset(m_waitingFor);
        m_waitingFor = BaseAssetPtr();
    }
    if (!m_version.isNull()) {
        removeAsset(BaseAssetPtr(m_version.get()));
        // The settings asset is fetched through the old version, so this has to happen before
        // m_version is reset.
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
        m_version = AssetPtr<VersionAsset>();
    }
    // Set before bindStack, which takes the master and the stack from m_version.
    m_version = newhot;
    if (newhot.isNull()) {
        showEmpty();
        return;
    }
    addAsset(BaseAssetPtr(newhot.get()), 0);
    addAsset(BaseAssetPtr(newhot->settingsAsset().get()), 0);
    bindStack();
}

// Returns true once a stack is bound, and at once if one already is. False means that there is no
// version, master, reader or stack, or that an asset is still awaited; in that last case
// assetComplete calls again. A new file can take two rounds, one for the master and one for its
// reader.
bool CRGBStatusWidget::bindStack()
{
    if (!m_stack.isNull())
        return true;
    if (m_version.isNull())
        return false;
    // The stack is made from the master and its camera reader and waits for both; asking only
    // once they are valid keeps the GUI thread from waiting for a file to be read.
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
    if (master.isNull())
        return false;
    BaseAssetPtr missing;
    if (!master->valid()) {
        missing = BaseAssetPtr(master.get());
    } else {
        const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
        if (reader.isNull())
            return false;
        if (!reader->valid())
            missing = BaseAssetPtr(reader.get());
    }
    if (!missing.isNull()) {
        // A repeated call while the same asset is missing must not register it twice, since it is
        // removed only once. A different asset, such as the reader after the master, replaces the
        // earlier wait.
        if (missing.asset() != m_waitingFor.asset()) {
            if (!m_waitingFor.isNull())
                removeAsset(m_waitingFor);
            m_waitingFor = missing;
            addAsset(m_waitingFor, 0);
        }
        startAsset(m_waitingFor);
        return false;
    }
    if (!m_waitingFor.isNull()) {
        removeAsset(m_waitingFor);
        m_waitingFor = BaseAssetPtr();
    }
    AutoUser user;
    // The cropped and the uncropped picture have separate stacks, so m_frame must be up to date
    // before this call.
    m_stack = m_version->tileStack(0, m_frame == Commander::HoverFrame::Cropped);
    if (m_stack.isNull())
        return false;
    addAsset(BaseAssetPtr(m_stack.get()), 0);
    user.use(BaseAssetPtr(m_stack.get()));
    // A position may be left over from before the stack was there, either from the previous
    // version or from a hover during the wait.
    if (m_x != -1 && m_y != -1) {
        const QSize size = m_stack->size();
        // The new picture may be smaller: a pointer at x = 5000 has no pixel in a stack 4000 wide,
        // so the position is forgotten until the next hover.
        if (m_x >= size.width() || m_y >= size.height()) {
            m_x = m_y = -1;
        } else {
            m_tile = m_stack->tileAtXY(m_x, m_y, m_pipelineStep);
            if (!m_tile.isNull())
                addAsset(BaseAssetPtr(m_tile.get()), 0);
            // Passing m_frame itself skips the frame change in pixelHover, so this goes straight
            // on to updateUi and does not come back into bindStack.
            pixelHover(m_version->id(), QPointF(m_x, m_y), m_frame);
        }
    }
    return true;
}

void CRGBStatusWidget::mouseHover(DbID id, QPointF pos)
{
    pixelHover(id, pos, Commander::HoverFrame::Cropped);
}

// Takes a position in the picture's pixels for the given frame. Hovers over any version other than
// the bound one are ignored, so a second view cannot mix its coordinates with this stack.
void CRGBStatusWidget::pixelHover(DbID id, QPointF pos, Commander::HoverFrame frame)
{
    if (m_version.isNull() || id != m_version->id())
        return;
    if (frame != m_frame) {
        // The crop tool came or went: the position lies in the other picture, whose stack is
        // another one.
        AutoUser user;
        unbindStack();
        m_frame = frame;
        // Cleared before bindStack, which would otherwise look up the old frame's position in the
        // new frame's stack.
        m_x = m_y = -1;
        if (!bindStack()) {
            const QPoint at = pos.toPoint();
            // The stack is not ready, so the position is only stored; bindStack picks it up when
            // the awaited asset completes.
            m_x = at.x();
            m_y = at.y();
            return;
        }
    }
    // toPoint rounds to the nearest whole pixel, so 10.6 becomes 11; updateUi then checks the
    // result against the stack's size.
    const QPoint at = pos.toPoint();
    m_x = at.x();
    m_y = at.y();
    updateUi();
}

// Handles two kinds of notice: the awaited master or reader, which lets bindStack continue, and
// the bound tile, which repeats the hover. Notices from the version, its settings, the stack or a
// tile no longer bound end at the check below.
void CRGBStatusWidget::assetComplete(const BaseAssetPtr &asset, int status)
{
    if (!m_waitingFor.isNull() && asset.asset() == m_waitingFor.asset()) {
        // After a failed load the wait stays registered, so a later successful completion can
        // still bind the stack.
        if (status == 0)
            bindStack();
        return;
    }
    AutoUser user;
    user.use(BaseAssetPtr(m_stack.get()));
    if (m_tile.isNull() || asset.asset() != m_tile.get() || m_x == -1 || m_y == -1 || m_stack.isNull())
        return;
    // A run overtaken by a settings change (the version's first settings, an edit) is asked
    // for again with the new settings; other failures leave the labels as they are.
    if (status != 0 && status != StackTile::kStale && status != StackTile::kAbandoned)
        return;
    const QSize size = m_stack->size();
    if (m_x < size.width() && m_y < size.height())
        pixelHover(m_version->id(), QPointF(m_x, m_y), m_frame);
}

// Brings the read-out up to date for the stored position. It can be called at any time: without a
// stack, position or tile it returns and the labels keep their text. The bound tile is reused
// while it covers the position at the right step; otherwise another is fetched, and its samples
// are read or waited for.
void CRGBStatusWidget::updateUi()
{
    AutoUser user;
    user.use(BaseAssetPtr(m_stack.get()));
    user.use(BaseAssetPtr(m_tile.get()));
    if (!m_stack.isNull()) {
        const QSize size = m_stack->size();
        // Both coordinates become -1 together, as the other methods test either one to tell that
        // there is no position.
        if (m_x < 0 || m_y < 0 || m_x >= size.width() || m_y >= size.height())
            m_x = m_y = -1;
    }
    if (m_stack.isNull() || m_x == -1 || m_y == -1)
        return;
    if (m_tile.isNull() || !m_tile->contains(m_x, m_y) || m_tile->step() != m_pipelineStep) {
        const AssetPtr<StackTile> found = m_stack->tileAtXY(m_x, m_y, m_pipelineStep);
        // The lookup can return the tile already bound; registrations are swapped only when it is
        // really another one, which keeps addAsset and removeAsset paired.
        if (found.get() != m_tile.get()) {
            if (!m_tile.isNull())
                removeAsset(BaseAssetPtr(m_tile.get()));
            m_tile = found;
            if (!m_tile.isNull())
                addAsset(BaseAssetPtr(m_tile.get()), 0);
        }
    }
    if (m_tile.isNull())
        return;
    user.use(BaseAssetPtr(m_tile.get()));

    // A kept tile is read under its wait-list lock, and only while it holds the stack's current
    // result: a run for newer settings writes the image without that lock.
    rgbreadout::Sample sample;
    bool read = false;
    {
        TMWaitList *list = m_tile->waitList();
        std::lock_guard<TMMutex> lock(*list->lock());
        if (m_tile->holdsResultOf(m_stack->currentSettingsRevision())) {
            const MImage *image = m_tile->image();
            // blockMean reads 16-bit samples from three planes, so an image of another layout is
            // not touched and counts as not read.
            if (image && image->bytesPerChannel() == 2 && image->numChannels() >= 3 && image->planer()
                && image->scanLine16(m_y - m_tile->y())) {
                // The position is in picture coordinates while the image starts at the tile's
                // corner: x = 300 in a tile that begins at 256 is column 44.
                sample = rgbreadout::blockMean(*image, m_x - m_tile->x(), m_y - m_tile->y(),
                                               m_sampleSize == eSample1x1 ? 1 : m_sampleSize == eSample3x3 ? 3 : 5);
                read = true;
            }
        }
    }
    if (!read) {
        // Not computed yet (or computing again): its completion repeats this update. A tile
        // already running for another consumer, or one whose run has not let go of it yet,
        // brings no notice of its own, so a short look again stands in for it while the
        // pointer stays there.
        if (!m_tile->valid())
            startAsset(BaseAssetPtr(m_tile.get()));
        // A tile whose filter failed stays as it is: the labels keep what they show.
        if (!m_retryPending && m_tile->runError() != StackTile::kFailed) {
            // Allows one pending timer at a time, however many pointer moves come in. The timer
            // clears the flag before calling updateUi, so that call can schedule the next look if
            // the tile is still not readable.
            m_retryPending = true;
            // Having the widget as context drops the call if the widget is destroyed within the
            // delay.
            QTimer::singleShot(kLookAgainMs, this, [this] {
                m_retryPending = false;
                updateUi();
            });
        }
        return;
    }
    int r = sample.r, g = sample.g, b = sample.b;
    // Raw camera samples run to 16383 and are stretched to 16 bits here; for other file types the
    // samples are used as they are.
    if (m_sourceStep == eCameraSpace && m_stack->pipeSettings().fileType() == PipeSettings::RawFile) {
        r = rgbreadout::scaleCameraSample(r);
        g = rgbreadout::scaleCameraSample(g);
        b = rgbreadout::scaleCameraSample(b);
    }
    // Copied after the camera scaling but before the tone curve below, which overwrites r, g and
    // b.
    const uint16_t converted[3] = {uint16_t(r), uint16_t(g), uint16_t(b)};
    // Lab samples are no RGB tone values: the sRGB curve would give wrong L, a and b.
    if (m_gamma == eGammaSRGB && m_sourceStep != eLab) {
        // The samples serve directly as indexes, so the table must cover 0 to 65535. If there is
        // no table, the linear values are shown.
        const CGammaLut *lut = Zezurude::sRgbLut();
        if (const uint16_t *table = lut ? lut->gammaLut() : nullptr) {
            r = table[r];
            g = table[g];
            b = table[b];
        }
    }
    const int l = rgbreadout::luminance(r, g, b);
    // Listeners get the 16-bit values after the tone curve, not the displayed texts; with the Lab
    // source these are the encoded Lab samples.
    emit rgbHover(r, g, b, l);

    QString sourceProfile;
    if (m_sourceStep == eLab) {
        const std::array<QString, 3> lab = rgbreadout::labTexts(r, g, b);
        m_labelR->setText(QStringLiteral("L"));
        m_labelG->setText(QStringLiteral("a"));
        m_labelB->setText(QStringLiteral("b"));
        m_valueR->setText(lab[0]);
        m_valueG->setText(lab[1]);
        m_valueB->setText(lab[2]);
        // There is no separate luminance in Lab, as L already stands in the first field.
        m_valueL->setText(QString());
        sourceProfile = QStringLiteral("zovid.icm");
    } else {
        const std::array<QString, 4> texts = rgbreadout::rgbTexts(m_displayFormat, r, g, b, l);
        m_labelR->setText(QStringLiteral("R"));
        m_labelG->setText(QStringLiteral("G"));
        m_labelB->setText(QStringLiteral("B"));
        m_labelL->setText(QStringLiteral("L"));
        m_valueR->setText(texts[0]);
        m_valueG->setText(texts[1]);
        m_valueB->setText(texts[2]);
        m_valueL->setText(texts[3]);
        // For camera space the profile stays empty, which makes setSwatch use the plain 8-bit
        // values.
        if (m_sourceStep == eWorkingSpace)
            sourceProfile = ICCManager::workingSpace(m_tile->workingSpace()).qstring();
    }
    // Set only once samples were read, so the coordinates and the values shown belong to the same
    // pixel.
    m_imageStatus->setText(rgbreadout::coordinates(m_x, m_y));
    // The swatch converts the samples as sampled (before the display gamma): they are what the
    // working space or Lab describes.
    setSwatch(converted, r >> 8, g >> 8, b >> 8, sourceProfile);
}

// Converts one pixel from the source profile to the monitor profile for the swatch. The colour
// starts as the 8-bit values and is replaced only by a successful conversion, so an empty profile
// name, a missing monitor profile or transform, or an MError thrown before that leaves a usable
// colour.
void CRGBStatusWidget::setSwatch(const uint16_t rgb[3], int r8, int g8, int b8, const QString &sourceProfile)
{
    QColor colour(r8, g8, b8);
    try {
        if (!sourceProfile.isEmpty() && m_conversion && !m_conversion->isNull()) {
            uint16_t *pixel = m_conversion->scanLine16(0);
            const std::ptrdiff_t plane = m_conversion->planeWords();
            // The samples go straight into the one-pixel image, overwriting the previous result,
            // because ApplyFast converts in place.
            for (int k = 0; k < 3; ++k)
                pixel[k * plane] = rgb[k];
            MString monitor;
            if (ICCManager *manager = ICCManager::instance()) {
                manager->getMonitorProfile(monitor, 0);
                if (!monitor.isEmpty()) {
                    // The order gives the direction of the transform: source first, monitor last.
                    const MString names[2] = {MString(sourceProfile), monitor};
                    const QSharedPointer<ICCTransform> transform =
                        manager->getTransform(2, names, true, iccflags::kPipeline, nullptr);
                    if (transform) {
                        volatile bool cancel = false;
                        const bool converted =
                            transform->ApplyFast(m_conversion, cancel, 0, 0, m_sourceStep == eLab, 0);
                        // The pixel is read back only on success; the high byte of each plane is
                        // the 8-bit colour, so 32768 gives 128.
                        if (converted)
                            colour = QColor(pixel[0] >> 8, pixel[plane] >> 8, pixel[2 * plane] >> 8);
                        // Also reached when ApplyFast returns false, so a failed conversion does
                        // not keep the transform.
                        transform->releaseTransform();
                    }
                }
            }
        }
    } catch (const MError &error) {
        error.printMessage();
    }
    colour.setAlpha(255);
    m_colorWell->setColor(colour);
}
