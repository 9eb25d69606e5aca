#include "SettingsForm.h"

#include "RawRefusalNotice.h"
#include "SliderHandle.h"

#include "Commander.h"
#include "CustomWidgetFactory.h"
#include "ExifAsset.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LensDB.h"
#include "LumoraStyle.h"
#include "OptionCombo.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "RawRefusalNotice.h"
#include "SettingsAsset.h"
#include "SettingsReceiver.h"
#include "ToolPluginHost.h"
#include "VersionAsset.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// Whether a spin box shows a value it has taken, rather than text the user is typing.
const char *const kCommittedProperty = "lumoraCommitted";

const char *const kPluginNameProperty = "MARLET_PLUGIN_NAME";
const char *const kPluginGroupProperty = "MARLET_PLUGIN_GROUP";

// Everything up to the last "_", or the whole name without one: the stem whose "_slider" a
// label or edit field forwards the wheel to.
QString stemOf(const QString &name)
{
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    return underscore < 0 ? name : name.left(underscore);
}

} // namespace

SettingsForm::SettingsForm(const QString &fileName, QWidget *parent, Qt::WindowFlags flags)
    : QFrame(parent, flags), m_fileName(fileName)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    LumoraStyle::Style::instance()->applyTo(this);
    setFrameShape(QFrame::NoFrame);
    Commander *commander = Commander::the();
    connect(commander, &Commander::hotnessChanged, this, &SettingsForm::hotnessChanged);
    connect(commander, &Commander::hotnessVisibilityChanged, this, &SettingsForm::updateHotnessVisibility);
    // A raw refused while it is the hot picture: its development controls cannot act.
    connect(&RawRefusalNotice::instance(), &RawRefusalNotice::refused, this, [this](const QString &path) {
        const AssetPtr<ImageMasterAsset> master = m_hotVersion.isNull() ? AssetPtr<ImageMasterAsset>() : m_hotVersion->imageMaster();
        if (!master.isNull() && QFileInfo(master->filePathName().qstring()).absoluteFilePath() == path)
            updateHotnessVisibility();
    });
    m_receiver = new SettingsReceiver;
    if (!load())
        return;
    findPluginName();
    if (isPluginForm()) {
        ToolPluginHost *host = ToolPluginHost::instance();
        if (!host || !host->hasLibrary(m_pluginName))
            return;
        host->initOptions(m_pluginName, m_rootWidget);
    } else {
        fillLensCombos();
    }
    setupToolTips();
    fillForHotVersion();
}

SettingsForm::~SettingsForm()
{
    delete m_receiver;
}

bool SettingsForm::load()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("SettingsForm - cannot open the form file %s: %s", qPrintable(m_fileName),
                 qPrintable(file.errorString()));
        return false;
    }
    CustomWidgetFactory loader;
    loader.setWorkingDirectory(QFileInfo(m_fileName).absoluteDir());
    auto *layout = new QHBoxLayout(this);
    m_rootWidget = loader.load(&file, this);
    if (!m_rootWidget) {
        qWarning("SettingsForm - the form file %s is not a readable form: %s", qPrintable(m_fileName),
                 qPrintable(loader.errorString()));
        return false;
    }
    m_rootWidget->setAutoFillBackground(true);
    m_rootWidget->setContentsMargins(0, 0, 0, 0);
    // Found once: widgets a form makes later are not watched.
    m_rootWidget->installEventFilter(this);
    for (QLineEdit *edit : m_rootWidget->findChildren<QLineEdit *>())
        edit->installEventFilter(this);
    for (QLabel *label : m_rootWidget->findChildren<QLabel *>())
        label->installEventFilter(this);
    for (QSlider *slider : m_rootWidget->findChildren<QSlider *>())
        slider->installEventFilter(this);
    for (QComboBox *combo : m_rootWidget->findChildren<QComboBox *>())
        optioncombo::takeValues(*combo);
    for (QAbstractSpinBox *spin : m_rootWidget->findChildren<QAbstractSpinBox *>())
        watchCommits(spin);
    QPalette palette;
    palette.setColor(QPalette::AlternateBase, QColor(73, 73, 73));
    m_rootWidget->setPalette(palette);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rootWidget, 0);
    setObjectName(m_rootWidget->windowTitle());
    setAcceptDrops(true);
    return true;
}

void SettingsForm::findPluginName()
{
    // The dock's own property is not the form's: the walk stops there.
    for (QObject *at = m_rootWidget; at && !at->inherits("SettingsWindow"); at = at->parent()) {
        const QString name = at->property(kPluginNameProperty).toString();
        if (!name.isEmpty()) {
            m_pluginName = name;
            return;
        }
    }
}

void SettingsForm::fillLensCombos()
{
    const LensDB *lenses = globals ? globals->lensDB() : nullptr;
    if (!lenses)
        return;
    if (auto *makers = m_rootWidget->findChild<QComboBox *>(QStringLiteral("profilemake_combo"))) {
        const QSignalBlocker quiet(makers);
        QStringList names;
        lenses->getMakers(names);
        makers->clear();
        makers->insertItem(0, tr("Manufacturer"));
        makers->insertItems(1, names);
    }
    if (auto *models = m_rootWidget->findChild<QComboBox *>(QStringLiteral("profilemodel_combo"))) {
        const QSignalBlocker quiet(models);
        models->insertItem(0, tr("Model"));
    }
    if (auto *lensCombo = m_rootWidget->findChild<QComboBox *>(QStringLiteral("profilelens_combo"))) {
        const QSignalBlocker quiet(lensCombo);
        lensCombo->insertItem(0, tr("Lens"));
    }
}

void SettingsForm::fillForHotVersion()
{
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull())
        return;
    m_hotVersion = hot;
    // The form shows the version's settings as soon as it appears, so it waits for them here;
    // an asset that ends in error still lets the fill go ahead with what there is.
    AutoUser user;
    watch(BaseAssetPtr(hot.get()), user);
    const AssetPtr<SettingsAsset> settings = hot->settingsAsset();
    if (!settings.isNull())
        watch(BaseAssetPtr(settings.get()), user);
    const AssetPtr<ImageMasterAsset> master = hot->imageMaster();
    if (!master.isNull()) {
        master->waitBlock(user);
        const AssetPtr<ExifAsset> exif = master->exifAsset();
        if (!exif.isNull())
            exif->waitBlock(user);
    }
    m_fillingForHot = true;
    settingsChanged(settings, hot, settings.isNull() ? nullptr : settings->settings(), false);
    m_fillingForHot = false;
}

void SettingsForm::watch(const BaseAssetPtr &asset, AutoUser &user)
{
    if (asset.isNull())
        return;
    addAsset(asset, 0);
    m_watched << asset;
    asset->waitBlock(user);
}

int SettingsForm::rootGroup() const
{
    const QString groupName = m_rootWidget ? m_rootWidget->property(kPluginGroupProperty).toString() : QString();
    return SettingsReceiver::groupId(groupName);
}

void SettingsForm::setupToolTips()
{
    if (!m_rootWidget || !OptionList::s_table || !OptionList::s_table->defaultList())
        return;
    const int group = rootGroup();
    if (group < 0)
        return;
    const BaseOptionList *options = OptionList::s_table->defaultList();
    for (QWidget *child : m_rootWidget->findChildren<QWidget *>()) {
        const QString option = SettingsReceiver::optionName(child);
        if (option.isEmpty() || !options->contains(option, group))
            continue;
        bool found = false;
        const QString description = options->getDescription(option, group, found);
        if (found)
            child->setToolTip(description);
    }
}

void SettingsForm::watchCommits(QAbstractSpinBox *spin)
{
    // Committed until the user types; a value taken (as typed, or at Return or on leaving the
    // field) is committed again.
    spin->setProperty(kCommittedProperty, true);
    spin->installEventFilter(this);
    const auto commit = [spin] { spin->setProperty(kCommittedProperty, true); };
    connect(spin, &QAbstractSpinBox::editingFinished, spin, commit);
    if (auto *whole = qobject_cast<QSpinBox *>(spin))
        connect(whole, &QSpinBox::valueChanged, spin, commit);
    else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(spin))
        connect(decimal, &QDoubleSpinBox::valueChanged, spin, commit);
    if (auto *edit = spin->findChild<QLineEdit *>())
        connect(edit, &QLineEdit::textEdited, spin, [spin] { spin->setProperty(kCommittedProperty, false); });
}

bool SettingsForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !widget->isEnabled())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Undo and redo in a spin box whose value is committed are the program's: its undo takes
        // the commit back. While the user types, they are the field's own.
        auto *spin = qobject_cast<QAbstractSpinBox *>(widget);
        if (!spin)
            spin = qobject_cast<QAbstractSpinBox *>(widget->parentWidget());
        auto *key = static_cast<QKeyEvent *>(event);
        if (spin && spin->property(kCommittedProperty).toBool()
            && (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo))) {
            event->ignore();
            return true;
        }
        return false;
    }
    auto *label = qobject_cast<QLabel *>(widget);
    auto *edit = qobject_cast<QLineEdit *>(widget);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (label)
            return m_receiver->clearOption(label);
        if (auto *slider = qobject_cast<QSlider *>(widget))
            return doubleClickOnSlider(slider, static_cast<QMouseEvent *>(event)->position().toPoint());
        return false;
    case QEvent::Wheel:
        if (label || edit)
            return forwardWheel(widget, static_cast<QWheelEvent *>(event));
        return false;
    case QEvent::Enter:
    case QEvent::Leave:
        if (label || edit)
            markHover(widget, event->type() == QEvent::Enter);
        return false;
    default:
        return false;
    }
}

bool SettingsForm::doubleClickOnSlider(QSlider *slider, const QPoint &position)
{
    QRect handle = sliderHandleRect(slider);
    // The handle's centre as the form files' sliders draw it: 9 pixels in from each end. A slider
    // of no range has its handle at the start instead of dividing by zero.
    const int range = slider->maximum() - slider->minimum();
    const double fraction = range == 0 ? 0.0 : double(slider->value() - slider->minimum()) / range;
    handle.moveCenter(QPoint(int(9 + fraction * (slider->width() - 18)), slider->height() / 2));
    if (!handle.contains(position))
        return false;
    return m_receiver->clearOption(slider);
}

bool SettingsForm::forwardWheel(QWidget *watched, QWheelEvent *wheel)
{
    const QString sliderName = stemOf(watched->objectName()) + QStringLiteral("_slider");
    auto *slider = qobject_cast<QSlider *>(findChild<QWidget *>(sliderName));
    if (slider) {
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent forwarded(at, slider->mapToGlobal(at), wheel->pixelDelta(), wheel->angleDelta(),
                              wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
        QCoreApplication::sendEvent(slider, &forwarded);
    }
    // Used either way: a label or edit field never scrolls the dock.
    return true;
}

void SettingsForm::markHover(QWidget *watched, bool inside)
{
    if (qobject_cast<QLabel *>(watched)) {
        const QPalette style = LumoraStyle::Style::instance()->palette();
        QPalette palette = watched->palette();
        palette.setColor(QPalette::WindowText, inside ? style.color(QPalette::Text) : style.color(QPalette::WindowText));
        watched->setPalette(palette);
    }
    watched->setProperty("MouseIn", inside);
    watched->update();
}

void SettingsForm::mousePressEvent(QMouseEvent *event)
{
    // A press on the form's own area stays here, off the tool box and the dock.
    event->accept();
}

void SettingsForm::dragEnterEvent(QDragEnterEvent *event)
{
    auto *source = qobject_cast<QWidget *>(event->source());
    bool accept = event->mimeData()->hasFormat(QStringLiteral("application/marlet")) && source;
    if (accept) {
        if (source->parentWidget() != parentWidget())
            accept = !(parentWidget() && parentWidget()->findChild<QObject *>(source->objectName()));
        else
            accept = source != this;
    }
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void SettingsForm::dropEvent(QDropEvent *event)
{
    // A drop changes nothing; taking it keeps it from the panels beneath.
    event->accept();
}
