// The top tool bar towards versions: its rating, label, flag and rotation commands on the
// selected versions, its indicators of the hot version, the layer combo and the controls that a
// missing master file switches off.

#include "TopToolBar.h"

#include "BrowserWindow.h"
#include "BulkSettingsChangedCmd.h"
#include "Commander.h"
#include "DbManager.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MarletMainWindow.h"
#include "OptionList.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "VersionAsset.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Null when there are no globals yet, so callers test the result before they use it.
MarletMainWindow *toolBarMainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

// The main layer's label of the hot version, or -1 when none is hot or it has none.
int hotVersionLabel()
{
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull())
        return -1;
    AutoUser user;
    if (!hot->valid() && hot->waitBlock(user) != 0)
        return -1;
    const AssetPtr<SettingsAsset> settings = hot->settingsAsset();
    if (settings.isNull())
        return -1;
    // The locker holds the settings lock until the function returns, because the layer and its
    // options point into the asset's own settings. It is declared after the user, so it is
    // destroyed first.
    MMutexLocker locker;
    if (settings->waitBlock(user, &locker) != 0)
        return -1;
    SettingsLayer *main = settings->settings()->mainLayer();
    if (!main || !main->options())
        return -1;
    bool found = false;
    const int label = main->options()->getInt(QStringLiteral("label"), 0, found);
    // A stored label of 0 comes back as 0 and a missing label as -1; only found can tell the two
    // apart.
    return found ? label : -1;
}

} // namespace

// An empty list means that there is nothing to act on, either because the top window is not a
// browser window or because it has no thumbnail selection.
QList<DbID> TopToolBar::commandTargetVersions()
{
    auto *browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
    const SelectionList *selection = browser ? browser->thumbSelection() : nullptr;
    if (!selection)
        return {};
    MarletMainWindow *window = toolBarMainWindow();
    const bool multiView = globals && globals->preferences().multiView;
    // With the multi-view preference on and any view but the thumbnails shown, a command goes to
    // the active versions; in every other case it goes to the visible selected ones.
    if (multiView && window && window->viewMode() != MarletMainWindow::eThumbView)
        return selection->activeDbIDs();
    return selection->visibleDbIDs();
}

// A click on the label button itself counts as choosing the menu's own action. The code that
// action carries was put there by setLabelIndicator() or showIndicators(), so the click applies
// whatever the button offers at that moment.
void TopToolBar::triggered(bool)
{
    triggered(m_labelMenu->menuAction());
}

void TopToolBar::triggered(QAction *action)
{
    if (!action)
        return;
    const QList<DbID> targets = commandTargets();
    if (targets.isEmpty())
        return;
    bool isCode = false;
    const int code = action->data().toInt(&isCode);
    // Actions without a number or with a code outside the range are ignored. The branches below
    // rely on the codes being ordered: ratings first, then labels, then the flag codes.
    if (!isCode || code < eRate0 || code > eReject)
        return;

    // An edit in progress is committed before the change, as leaving the field would.
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)) {
        focus->clearFocus();
        // The focus goes back to the same field, so the user can go on typing after the command.
        focus->setFocus();
    }

    // Rotation is handled before the comparisons below, which would otherwise take its codes for a
    // rating, label or flag. It is a step relative to each target's own rotation, +1 for
    // counterclockwise and -1 for clockwise, so it cannot be written as one fixed value like the
    // others.
    if (code == eRotateCCW || code == eRotateCW) {
        const QString text = tr("Rotate");
        if (!neighbours().makeIncrementalChange) {
            qDebug("TopToolBar::triggered: no incremental change command is installed");
            return;
        }
        MUndoCommand *command =
            neighbours().makeIncrementalChange(targets, QStringLiteral("autorotate"), code == eRotateCCW ? 1 : -1, text);
        // No command may come back, in which case nothing is pushed.
        if (command) {
            command->setText(text);
            Commander::the()->push(command);
        }
        return;
    }

    QString option;
    int value = 0;
    QString text;
    if (code <= eRate5) {
        option = QStringLiteral("rating");
        // The code itself is the number of stars, so the rating codes have to start at 0.
        value = code;
        text = tr("Rating = %1 Star(s)").arg(code);
    } else if (code <= eLabel5) {
        option = QStringLiteral("label");
        value = code - eLabel0;
        // The hot version's own label again takes the label off every target.
        if (hotVersionLabel() == value)
            value = 0;
        text = tr("Label = ") + labelName(value);
    } else {
        option = QStringLiteral("tag");
        // Gives 0 for no flag, 1 for pick and 2 for reject, the same numbers that showFlag() reads
        // back in showIndicators().
        value = code - eClearFlag;
        text = code == eClearFlag ? tr("Clear Flag") : code == ePick ? tr("Flag as Pick") : tr("Flag as Reject");
    }

    // The change carries just the one option and the dirty mark, and one command applies it to all
    // targets.
    Settings change(true);
    // A rating or a label leaves the version's current layer where it is.
    change.setCurrentLayer(-1);
    change.mainLayer()->options()->setInt(option, 0, value);
    change.mainLayer()->options()->setBool(QStringLiteral("metaDirty"), 0, true);
    Commander::the()->push(new BulkSettingsChangedCmd(targets, &change, text));
    Commander::the()->showMessage(text, 1, false);
}

// The icon and the code have to change together: the icon is what the user sees, the code is what
// the next click on the button sends through triggered().
void TopToolBar::setLabelIndicator(const QIcon &labelIcon, int code, bool checked, const QString &toolTip)
{
    QAction *menuAction = m_labelMenu->menuAction();
    menuAction->setIcon(labelIcon);
    menuAction->setData(code);
    menuAction->setChecked(checked);
    menuAction->setToolTip(toolTip);
}

// Everything is set to neutral first, because showIndicators() touches only the options a change
// contains; without this, the stars or flag of the previous version could remain. The base class
// is called last so that the reset cannot wipe out what its handling shows.
void TopToolBar::hotnessChanged(AssetPtr<VersionAsset> version)
{
    // Button 0 stands for no stars and keeps its icon, so the loop starts at 1.
    for (int i = 1; i < kRatingButtons; ++i)
        m_ratingButtons[i]->setIcon(m_starOff);
    m_pickButton->setIcon(m_pickOff);
    m_rejectButton->setIcon(m_rejectOff);
    m_clearFlagButton->setIcon(m_clearOff);
    setLabelIndicator(m_labelOff[0], eLabel0, false, tr("Color Label"));
    // The label menu stays disabled until showIndicators() meets a change that contains a label.
    m_labelMenu->menuAction()->setEnabled(false);
    HotnessToolBar::hotnessChanged(version);
}

void TopToolBar::rebuildLayerCombo(const AssetPtr<SettingsAsset> &settingsAsset)
{
    // Clearing and refilling the combo would otherwise emit index changes as if the user had
    // picked a layer.
    const QSignalBlocker blocker(m_layerCombo);
    int current = -1;
    {
        AutoUser user;
        MMutexLocker locker;
        if (settingsAsset.isNull() || settingsAsset->waitBlock(user, &locker) != 0)
            return;
        const Settings *settings = settingsAsset->settings();
        m_layerCombo->clear();
        for (int position = 0; position < settings->numLayers(); ++position) {
            const SettingsLayer *layer = settings->layerByPos(position);
            if (!layer) {
                qDebug() << "LayerToolBar::settingsChanged layerByPos" << position << "not found";
                // The empty entry keeps the combo's indexes equal to the layer positions. Both
                // setCurrentIndex() below and changeLayer() count on that.
                m_layerCombo->addItem(QString());
                continue;
            }
            m_layerCombo->addItem(position == 0 ? tr("Main Layer") : layer->name().qstring());
        }
        current = settings->currentLayer();
        // The current layer is stored as an ID, not a position, so it is looked up and its
        // position selected. With -1 or an unknown ID no entry is selected here.
        if (current != -1)
            if (const SettingsLayer *layer = settings->layerByID(current))
                m_layerCombo->setCurrentIndex(layer->layerPos());
    }
    // The brush is available on every layer except the clone layer, and also when no layer is
    // current.
    if (MarletMainWindow *window = toolBarMainWindow())
        if (QAction *brush = window->getAction(MarletMainWindow::eBrushRegion))
            brush->setEnabled(current != Settings::kCloneLayerID);
}

// Works from the change alone, not from the full settings: an option that the change neither sets
// nor removes leaves its indicator as it is.
void TopToolBar::showIndicators(Settings *change)
{
    SettingsLayer *main = change ? change->mainLayer() : nullptr;
    if (!main)
        return;
    const auto showStars = [this](int lit) {
        for (int i = 1; i < kRatingButtons; ++i)
            m_ratingButtons[i]->setIcon(i <= lit ? m_starOn : m_starOff);
    };
    const auto showFlag = [this](int tag) {
        m_pickButton->setIcon(tag == 1 ? m_pickOn : m_pickOff);
        m_rejectButton->setIcon(tag == 2 ? m_rejectOn : m_rejectOff);
        m_clearFlagButton->setIcon(m_clearOff);
    };
    bool present = false;
    if (OptionList *options = main->options()) {
        bool found = false;
        const int label = options->getInt(QStringLiteral("label"), 0, found);
        if (found) {
            present = true;
            m_labelMenu->menuAction()->setEnabled(true);
            // A labelled version's button carries its own label, so a click reaches triggered()
            // with the hot label and clears it. Without a label the button offers label 1. Values
            // above kLabels - 1 are shown as the last label.
            if (label > 0)
                setLabelIndicator(m_labelOn[qMin(label, kLabels - 1)], eLabel0 + qMin(label, kLabels - 1), true,
                                  tr("Clear Label"));
            else
                setLabelIndicator(m_labelOff[1], eLabel0 + 1, false, tr("Red Label"));
        }
        const int rating = options->getInt(QStringLiteral("rating"), 0, found);
        if (found) {
            present = true;
            showStars(rating);
        }
        const int tag = options->getInt(QStringLiteral("tag"), 0, found);
        if (found) {
            present = true;
            showFlag(tag);
        }
    }
    OptionList *removed = main->delOptions();
    // Removed options count only when the change sets none of label, rating and flag.
    if (present || !removed)
        return;
    if (removed->contains(QStringLiteral("label"), 0)) {
        QAction *menuAction = m_labelMenu->menuAction();
        menuAction->setIcon(m_labelOff[0]);
        menuAction->setData(eLabel0);
    }
    if (removed->contains(QStringLiteral("rating"), 0))
        showStars(0);
    if (removed->contains(QStringLiteral("tag"), 0))
        showFlag(0);
}

// Acts only on the notice that follows a change. The combo is rebuilt from the complete settings,
// while the indicators need just the change, which may be null.
void TopToolBar::settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &,
                                 Settings *change, bool before)
{
    if (before)
        return;
    rebuildLayerCombo(settings);
    showIndicators(change);
}

// The position is the combo's index. The layer is selected by pushing a change that holds a copy
// of it and names its ID as the current layer.
void TopToolBar::changeLayer(int position)
{
    const AssetPtr<VersionAsset> version = Commander::the()->hotness();
    if (version.isNull())
        return;
    AutoUser user;
    if (!version->valid() && version->waitBlock(user) != 0)
        return;
    const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();
    if (settingsAsset.isNull())
        return;
    // Each early return below has to delete the change; once it is handed to the command, this
    // method no longer touches it.
    auto *change = new Settings(false);
    QString text;
    {
        MMutexLocker locker;
        if (settingsAsset->waitBlock(user, &locker) != 0) {
            delete change;
            return;
        }
        const SettingsLayer *layer = settingsAsset->settings()->layerByPos(position);
        if (!layer) {
            delete change;
            return;
        }
        // The copy keeps its position: at the empty change's next free position (0) it would
        // collide with the main layer and the merge would renumber, and so reorder, the layers.
        auto *copy = new SettingsLayer(*layer);
        change->addLayer(copy);
        change->setCurrentLayer(copy->layerID());
        text = tr("Select Layer: ") + (layer->layerID() == 0 ? tr("Main Layer") : layer->name().qstring());
    }
    // The settings lock is let go before the push: the command takes it again on its own.
    Commander::the()->push(new SettingsChangedCmd({version->getID()}, change, text));
    Commander::the()->showMessage(text, 1, false);
}

void TopToolBar::assetChanged(const BaseAssetPtr &)
{
    // Whichever of the three assets changed, the state comes from the hot version's master: a
    // notice of the version or its settings must not switch the groups on over a missing file.
    const AssetPtr<VersionAsset> version = hot();
    // Without a hot version both states are off. A version that has no master asset keeps both on,
    // as only a master whose file is missing switches anything off.
    bool masterPresent = !version.isNull();
    bool layersAllowed = masterPresent;
    AssetPtr<ImageMasterAsset> master;
    if (!version.isNull()) {
        master = version->imageMaster();
        if (!master.isNull()) {
            masterPresent = master->fileExists();
            // A missing file always turns off the settings group, but the layer controls only for
            // versions in the temporary database.
            if (!masterPresent && version->getID().database() == DbManager::tmpDb())
                layersAllowed = false;
        }
    }
    if (MarletMainWindow *window = toolBarMainWindow()) {
        window->getActionGroup(MarletMainWindow::eSettingsGroup)->setEnabled(masterPresent);
        // The master passed on is null when there is no hot version or it has none.
        window->enableDevelopmentSteps(master);
    }
    if (m_layersTool)
        m_layersTool->setEnabled(layersAllowed);
    m_layersButton->setEnabled(layersAllowed);
}
