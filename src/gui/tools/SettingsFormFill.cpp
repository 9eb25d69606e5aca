// The tool form's refill: from a settings notice, or a new hot version's settings, to the values
// its widgets show. Filling never feeds back: each widget's signals are blocked while its value
// is set, and values already shown are left alone, so a slider being dragged is not moved.

#include "SettingsForm.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MModulator.h"
#include "OptionBot.h"
#include "OptionCombo.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsReceiver.h"
#include "VersionAsset.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// A widget names its plug-in group in this dynamic property; the fill reads it only while the
// group in force is 0.
const char *const kFillGroupProperty = "MARLET_PLUGIN_GROUP";

// Widgets are filled by their exact class: a subclass of a slider is some other control, with a
// meaning of its own for the value.
bool isClass(const QWidget *widget, const char *name)
{
    // Compares the class name itself, where inherits() or qobject_cast would accept subclasses
    // too. So a HundredthsSpinBox does not pass for a "QSpinBox", and the decimal case of
    // fillWidget has to test for both names.
    return std::strcmp(widget->metaObject()->className(), name) == 0;
}

// Null when the version, its master or the master's metadata asset is missing; the fill then takes
// its values from the settings alone.
ExifList *exifListOf(const AssetPtr<VersionAsset> &version)
{
    if (version.isNull())
        return nullptr;
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    const AssetPtr<ExifAsset> exif = master.isNull() ? AssetPtr<ExifAsset>() : master->exifAsset();
    return exif.isNull() ? nullptr : exif->exifList();
}

QString displayText(const QVariant &value, const QString &option)
{
    // Without globals or a modulator the value's plain text is shown.
    const MModulator *modulator = globals ? globals->modulator() : nullptr;
    return modulator ? modulator->displayString(value, option) : value.toString();
}

} // namespace

// Works in three steps: choose the layer and the settings to read from, fill the widget tree
// recursively from them, then put back the restrictions the fill may have lifted. Notices sent
// ahead of a change are dropped, since the values to show do not exist yet.
void SettingsForm::settingsChanged(const AssetPtr<SettingsAsset> &settingsAsset, const AssetPtr<VersionAsset> &version,
                                   Settings *change, bool before)
{
    if (!m_rootWidget)
        return;
    const int group = rootGroup();
    if (group < 0 || before || settingsAsset.isNull())
        return;
    AutoUser user;
    if (!settingsAsset->valid())
        settingsAsset->waitBlock(user);
    Settings *full = settingsAsset->settings();
    // The layer being edited may no longer exist; the main layer, id 0, is shown instead and
    // recorded as current in the settings themselves.
    int current = full->currentLayer();
    if (!full->layerByID(current)) {
        current = 0;
        // Settings are shared with the writers on other threads.
        std::lock_guard<AssetMutex> lock(*settingsAsset->assetMutex());
        full->setCurrentLayer(0);
    }

    // A change is read directly when it holds the current layer. Otherwise the widgets are
    // refilled only if they still show another layer, and then from the full settings. With layer
    // 2 current, a change to layer 1 alone fills nothing if layer 2 was shown last; if layer 1
    // was, everything is filled from the full settings.
    Settings *source = change;
    const SettingsLayer *changed = change ? change->layerByID(current) : nullptr;
    bool refresh = changed || m_fillingForHot;
    const bool deletes = changed && changed->delOptions();
    // After a deletion the widgets need what remains, so the full settings are read instead of the
    // change.
    if (deletes) {
        refresh = true;
        source = full;
    } else if (!refresh && m_lastShownLayer != current) {
        refresh = true;
        source = full;
    }
    if (refresh && source) {
        // Metadata is passed on only in the fill for a new hot version; later notices leave the
        // metadata fields alone.
        ExifList *exif = m_fillingForHot ? exifListOf(version) : nullptr;
        // Options a layer does not hold show their neutral value, not what the last layer left.
        if (deletes || (m_lastShownLayer != current && source->numLayers() > 0))
            fillBaseline(group, source, full, current, exif, settingsAsset);
        // Must follow the baseline, because the layer's own values overwrite the neutral ones. In
        // the other order each widget would end up neutral.
        settingsChanged(group, source, m_rootWidget->children(), current, exif, settingsAsset);
    }
    m_lastShownLayer = current;

    // Runs after the fill because fillWidget enables disabled widgets again on the main layer
    // while editing is on, which would include the raw-only controls of a file that is not raw.
    if (!m_hotVersion.isNull()) {
        const AssetPtr<ImageMasterAsset> master = m_hotVersion->imageMaster();
        const AssetPtr<CameraReaderAsset> readerAsset =
            master.isNull() ? AssetPtr<CameraReaderAsset>() : master->cameraReaderAsset();
        if (!readerAsset.isNull()) {
            if (!readerAsset->valid())
                readerAsset->waitBlock(user);
            if (const CameraReader *reader = readerAsset->cameraReader())
                setupRawControls(reader->isRAW(), reader->dataFormat() == 0);
        }
    }
    // A fill gave the blanked balance values back.
    if (m_balanceBlank && refresh) {
        m_balanceBlank = false;
        // Sets the flag again, so the values are blanked anew after the next fill too.
        showBalanceValues(false);
    }
}

// Runs the normal fill once with a made-up option list: the zero list, overlaid with main-layer
// values where those apply. The list is put into a copy of the settings, so the source keeps its
// own options.
void SettingsForm::fillBaseline(int group, Settings *source, Settings *full, int layer, ExifList *exif,
                                const AssetPtr<SettingsAsset> &settingsAsset)
{
    Settings copy(*source);
    SettingsLayer *target = copy.currentSettingsLayer();
    const BaseOptionList *zero = OptionList::zeroList();
    if (!target || !zero)
        return;
    // The zero list is shared, so the main layer's values go into a copy of it.
    auto *baseline = new OptionList(true);
    *baseline = *zero;
    // Options that only the main layer sets show the main layer's value on every layer.
    const SettingsLayer *main = full->mainLayer();
    const OptionList *mainOptions = main ? main->options() : nullptr;
    if (mainOptions) {
        // The index runs over slots, not ids; a slot without an id and group is skipped. An option
        // is copied only if it is marked mainLayerZero and the main layer really holds it;
        // otherwise the zero value stands.
        for (int index = 0; index < baseline->maxOptions(); ++index) {
            int id = 0;
            int optionGroup = 0;
            if (!baseline->getIdGroup(index, id, optionGroup) || !baseline->mainLayerZero(id, optionGroup)
                || !mainOptions->contains(id, optionGroup))
                continue;
            bool found = false;
            const int type = baseline->getType(id, optionGroup, found);
            // Relies on the order of the enum: the types from eInt to eVariant are copied, and one
            // outside that range keeps its zero value.
            if (type >= OptionTable::eInt && type <= OptionTable::eVariant)
                baseline->copyOption(mainOptions, id, optionGroup);
        }
    }
    OptionList *own = target->options();
    target->setOptions(baseline);
    settingsChanged(group, &copy, m_rootWidget->children(), layer, exif, settingsAsset);
    // The copy's layer gets its own list back before the baseline is deleted, so it is never left
    // pointing at freed options.
    target->setOptions(own);
    delete baseline;
}

// Walks the tree depth first, filling a widget before its children. The group in force is handed
// down, so a container that names a plug-in group sets it for the widgets inside it.
void SettingsForm::settingsChanged(int group, Settings *settings, QObjectList widgets, int layer, ExifList *exif,
                                   AssetPtr<SettingsAsset> settingsAsset)
{
    if (!settings)
        return;
    // Set before the loop, because fillWidget and the metadata button below depend on it. A
    // negative current layer leaves the flag as it was.
    if (settings->currentLayer() > 0)
        m_showingSideLayer = true;
    else if (settings->currentLayer() == 0)
        m_showingSideLayer = false;
    // A layer without options is still worth walking when there is metadata, since the metadata
    // widgets do not read the layer.
    SettingsLayer *shown = settings->numLayers() > 0 ? settings->layerByID(layer) : nullptr;
    if (!shown || (!shown->options() && !exif))
        return;
    int inForce = group;
    for (QObject *object : widgets) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget)
            continue;
        // Only group 0 can be replaced; a group already handed in takes precedence over the
        // property.
        if (inForce == 0) {
            const QString groupName = widget->property(kFillGroupProperty).toString();
            if (!groupName.isEmpty())
                inForce = SettingsReceiver::groupId(groupName);
        }
        // A plug-in group no loaded plug-in has: its widgets are left as they are.
        if (inForce < 0)
            return;
        // Reading the metadata of a side layer would overwrite the main layer's.
        if (widget->objectName() == QLatin1String("MPTLreadEXIF"))
            widget->setEnabled(!m_showingSideLayer);
        const QString option = SettingsReceiver::optionName(widget);
        if (!option.isEmpty())
            fillWidget(widget, option, inForce, settings, shown, exif);
        // Children are visited even if the widget has no option itself, as frames and group boxes
        // merely hold the option widgets.
        if (!widget->children().isEmpty())
            settingsChanged(inForce, settings, widget->children(), layer, exif, settingsAsset);
    }
}

// Finds the list holding the main layer's value of an option. The settings being filled come
// first, as they may carry a newer value; the hot version's settings are the fallback for a change
// that lacks the option. The list remains the property of its settings, and from is untouched when
// the result is false.
bool SettingsForm::fromMainLayer(int id, int group, Settings *settings, const BaseOptionList *&from)
{
    const SettingsLayer *main = settings->mainLayer();
    if (main && main->options() && main->options()->contains(id, group)) {
        from = main->options();
        return true;
    }
    if (m_hotVersion.isNull())
        return false;
    const AssetPtr<SettingsAsset> hotSettings = m_hotVersion->settingsAsset();
    if (hotSettings.isNull())
        return false;
    AutoUser user;
    if (!hotSettings->valid())
        hotSettings->waitBlock(user);
    main = hotSettings->settings()->mainLayer();
    if (main && main->options() && main->options()->contains(id, group)) {
        from = main->options();
        return true;
    }
    return false;
}

// Settles first whether the widget may be edited, then sets its value if the list holds the
// option. The option's type picks the case, and the widget's exact class picks the setter.
void SettingsForm::fillWidget(QWidget *widget, const QString &option, int group, Settings *settings,
                              SettingsLayer *layer, ExifList *exif)
{
    // Both conditions are needed: without a metadata list, a widget marked isEXIF is looked up in
    // the layer's options.
    const bool metadata = exif && widget->property("isEXIF").toBool();
    const BaseOptionList *list = metadata ? static_cast<const BaseOptionList *>(exif) : layer->options();
    if (!list)
        return;
    const int id = list->idFromName(option, group);
    if (id < 0)
        return;
    // Comes before the contains() check, so the enabled state is right even for an option this
    // change does not carry. A side layer only disables, namely options that are neither layered
    // nor global; returning to the main layer enables them again.
    if (!metadata) {
        if (m_showingSideLayer) {
            if (widget->isEnabled() && !list->layered(id, group) && !list->global(id, group))
                widget->setEnabled(false);
        } else if (!widget->isEnabled() && m_editingEnabled) {
            // While editing is off (a missing file, a hidden version) it stays off.
            widget->setEnabled(true);
        }
    }
    // A change usually holds few options, and the widgets of the others keep their values. This is
    // why a switch of layers needs the baseline first.
    if (!list->contains(id, group))
        return;
    // A global option has one value for the whole image, so a side layer shows the main layer's.
    // If that cannot be found, the widget is left alone.
    const BaseOptionList *from = list;
    if (!metadata && layer->layerID() != 0 && list->global(id, group) && !fromMainLayer(id, group, settings, from))
        return;

    bool found = false;
    const int type = from->getType(id, group, found);
    // Holds until the function returns. Without it, setting a value would signal the receiver,
    // which would turn the fill into a new settings change.
    const QSignalBlocker quiet(widget);
    switch (type) {
    case OptionTable::eInt: {
        // Combo boxes that carry values look up the stored number; the other widgets show the
        // converted one.
        const int stored = from->getInt(id, group, found);
        const int value = OptionBot::instance().toDisplay(option, stored);
        if (isClass(widget, "QSlider"))
            static_cast<QSlider *>(widget)->setValue(value);
        else if (isClass(widget, "QLineEdit"))
            static_cast<QLineEdit *>(widget)->setText(QString::number(value));
        else if (isClass(widget, "QComboBox")) {
            // Without carried values the number is used as an index, clamped to the items: with
            // three items, 7 selects index 2 and -1 selects index 0.
            auto *combo = static_cast<QComboBox *>(widget);
            // The item that stands for the value; a value no item stands for shows none.
            if (optioncombo::carriesValues(*combo))
                combo->setCurrentIndex(optioncombo::itemOf(*combo, stored));
            else if (combo->count() > 0)
                combo->setCurrentIndex(qBound(0, value, combo->count() - 1));
        } else if (isClass(widget, "QProgressBar"))
            static_cast<QProgressBar *>(widget)->setValue(value);
        else if (isClass(widget, "QSpinBox"))
            static_cast<QSpinBox *>(widget)->setValue(value);
        else if (isClass(widget, "CColorWell"))
            QMetaObject::invokeMethod(widget, "setColor", Q_ARG(QColor, QColor::fromRgba(QRgb(value))));
        break;
    }
    case OptionTable::eDouble: {
        // Sliders and whole-number spin boxes take hundredths, so 1.25 becomes 125. Rounding
        // matters: 0.29 * 100 comes out just below 29, and plain truncation would show 28.
        const double value = from->getDouble(id, group, found);
        if (isClass(widget, "QSlider"))
            static_cast<QSlider *>(widget)->setValue(int(std::lround(value * 100.0)));
        else if (isClass(widget, "QLineEdit")) {
            auto *edit = static_cast<QLineEdit *>(widget);
            // Six significant digits: 0.1234567 is shown as 0.123457.
            const QString text = metadata ? displayText(value, option) : QString::number(value, 'g', 6);
            bool shownIsNumber = false;
            bool textIsNumber = false;
            const double shown = edit->text().toDouble(&shownIsNumber);
            const double wanted = text.toDouble(&textIsNumber);
            // "1.50" already shows 1.5: rewriting it would move the user's cursor for nothing.
            const bool same = shownIsNumber && textIsNumber ? shown == wanted : edit->text() == text;
            if (!same)
                edit->setText(text);
        } else if (isClass(widget, "QSpinBox") || isClass(widget, "HundredthsSpinBox"))
            // The forms edit decimal options as whole hundredths in spin boxes as on sliders;
            // the hundredths spin box shows them as the decimal they stand for (decisions 765,
            // 1351).
            static_cast<QSpinBox *>(widget)->setValue(int(std::lround(value * 100.0)));
        else if (isClass(widget, "QDoubleSpinBox")) {
            auto *spin = static_cast<QDoubleSpinBox *>(widget);
            // Differences below a thousandth are ignored: with 1.25 shown, a value of 1.2504 does
            // not rewrite the box.
            if (std::fabs(spin->value() - value) >= 0.001)
                spin->setValue(value);
        }
        break;
    }
    case OptionTable::eString: {
        const QString raw = from->getString(id, group, found).qstring();
        if (isClass(widget, "QLineEdit")) {
            auto *edit = static_cast<QLineEdit *>(widget);
            const QString text = metadata ? displayText(raw, option) : raw;
            if (edit->text() != text) {
                // setText() moves the cursor to the end, so its place is restored for a user who
                // is typing. If the new text is shorter than that position, the cursor stays at
                // the end.
                const int cursor = edit->cursorPosition();
                edit->setText(text);
                edit->setCursorPosition(cursor);
            }
        } else if (isClass(widget, "QComboBox")) {
            auto *combo = static_cast<QComboBox *>(widget);
            // Matching is exact and case-sensitive, so "linear" does not select "Linear"; an
            // editable combo box then shows the text itself.
            const int index = combo->findText(raw, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0)
                combo->setCurrentIndex(index);
            else if (combo->isEditable())
                combo->setEditText(raw);
            else if (combo->currentIndex() >= 0)
                combo->setItemText(combo->currentIndex(), raw);
        } else if (isClass(widget, "CSelectiveColorWidget"))
            QMetaObject::invokeMethod(widget, "setDataText", Q_ARG(QString, raw));
        break;
    }
    case OptionTable::eBool: {
        const bool value = from->getBool(id, group, found);
        if (isClass(widget, "QCheckBox") || isClass(widget, "QRadioButton"))
            static_cast<QAbstractButton *>(widget)->setChecked(value);
        else if (isClass(widget, "QGroupBox"))
            static_cast<QGroupBox *>(widget)->setChecked(value);
        else if (isClass(widget, "QLineEdit"))
            static_cast<QLineEdit *>(widget)->setText(value ? QStringLiteral("true") : QStringLiteral("false"));
        else if (isClass(widget, "QToolButton")) {
            auto *button = static_cast<QToolButton *>(widget);
            // The pressed look is set as well because setChecked() has no effect on a button that
            // is not checkable.
            button->setDown(value);
            button->setChecked(value);
        }
        break;
    }
    // A variant has no single form a widget could show, so nothing is set.
    case OptionTable::eVariant:
        break;
    default:
        qDebug("settingsChanged() - couldn't get the type of option %d,%d", id, group);
        break;
    }
}
