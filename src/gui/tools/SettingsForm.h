#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QFrame>
#include <QObjectList>
#include <QPointer>

#include <vector>

class AutoUser;
class BaseOptionList;
class ExifList;
class OptionList;
class Settings;
class SettingsAsset;
class SettingsLayer;
class SettingsReceiver;
class VersionAsset;

// One tool panel of the tools dock: the widget tree a form file describes, loaded at run time
// through the form loader, with the help the program adds on top of the form's own widgets:
// tooltips shared by the widgets of one option, reset on double click, the wheel over a label or
// edit field moving the option's slider, a hover mark on labels. It owns the receiver that turns
// its widgets' signals into settings changes of the hot version, follows the hot version (its
// requestor part watches the version, its settings, master, camera reader and metadata) and
// refills its widgets, signals blocked, from every settings notice of that version. Made by the
// dock with the tool box as parent and deleted with it. GUI thread: its waits for the hot
// version's assets block the GUI thread.
//
// A form file that cannot be read or parsed gives a form without content: it shows nothing,
// the reason is logged, and every step that needs the content is skipped.
class SettingsForm : public QFrame, public AssetRequestor
{
    Q_OBJECT

public:
    SettingsForm(const QString &fileName, QWidget *parent, Qt::WindowFlags flags = {});
    ~SettingsForm() override;

    QWidget *widget() const { return m_rootWidget; }
    SettingsReceiver *receiver() const { return m_receiver; }
    const QString &fileName() const { return m_fileName; }
    // Whether the form belongs to a plug-in (its root or an ancestor names one).
    bool isPluginForm() const { return !m_pluginName.isEmpty(); }

    // The hot version the form follows (null while there is none), and whether it is filling
    // its widgets for a version that has just become hot.
    const AssetPtr<VersionAsset> &hotVersion() const { return m_hotVersion; }
    bool fillingForHot() const { return m_fillingForHot; }
    // Whether its option widgets may be edited, whether they show a layer other than the main
    // layer, and the id of the layer they show (-1 before the first fill).
    bool editingEnabled() const { return m_editingEnabled; }
    bool showingSideLayer() const { return m_showingSideLayer; }
    int lastShownLayer() const { return m_lastShownLayer; }

    void setupToolTips();
    bool eventFilter(QObject *watched, QEvent *event) override;

    // A settings notice of the hot version: after the change (before is true ahead of it) the
    // widgets of the layer being edited show its new values. The change may be a whole set of
    // settings, as when the form fills for a new hot version.
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;
    // The hot version's master changed: its file may have appeared or gone.
    void assetChanged(const BaseAssetPtr &asset) override;

    // Enables or disables every widget of a develop option, and in a form of develop options
    // alone the whole form, its buttons and tool widgets with them; in a form with metadata
    // fields those and the widgets bound to no option keep their state. Only a change of state
    // touches the widgets.
    void enableEditing(bool enabled);
    // Narrows the white-balance, tone, highlight and raw-noise controls to raw files while
    // editing is on; the raw-noise controls also to the default raw format, and those are only
    // ever disabled here.
    void setupRawControls(bool raw, bool defaultRawFormat);
    // Names the white-balance choice of the balance as shot: "As Shot", or the estimate's name
    // when the camera recorded no balance.
    void nameShotBalance(bool estimated);
    // Blanks the white-balance choice and its temperature and tint numbers while the hot raw's
    // reader refuses it: they would be the values of a picture nobody can develop, live-looking
    // though greyed. Shown again, the numbers keep the form's own special text; the next fill
    // gives them their values.
    void showBalanceValues(bool shown);
    // The noise form's label of the noise profile that applies to the version.
    void updateQZProfileDisplay(OptionList *options, const AssetPtr<VersionAsset> &version);

public slots:
    // Follows a new hot version: watches its assets, waits for them, fills the widgets from its
    // settings, then narrows what may be edited.
    void hotnessChanged(AssetPtr<VersionAsset> version);
    // Editing only while the hot version's file exists and the browser shows it.
    void updateHotnessVisibility();
    // Fills the widgets and, recursively, their children from the layer of the settings, with
    // their signals blocked; group is the option group in force, exif the image's metadata
    // (only while filling for a new hot version) or null.
    void settingsChanged(int group, Settings *settings, QObjectList widgets, int layer, ExifList *exif,
                         AssetPtr<SettingsAsset> settingsAsset);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool load();
    // Follows whether the spin box's shown value is committed, for the undo key.
    void watchCommits(class QAbstractSpinBox *spin);
    void findPluginName();
    void fillLensCombos();
    void fillForHotVersion();
    int rootGroup() const;
    void watch(const BaseAssetPtr &asset, AutoUser &user);
    void fillBaseline(int group, Settings *source, Settings *full, int layer, ExifList *exif,
                      const AssetPtr<SettingsAsset> &settingsAsset);
    void fillWidget(QWidget *widget, const QString &option, int group, Settings *settings, SettingsLayer *layer,
                    ExifList *exif);
    bool fromMainLayer(int id, int group, Settings *settings, const BaseOptionList *&from);
    bool doubleClickOnSlider(class QSlider *slider, const QPoint &position);
    bool forwardWheel(QWidget *watched, class QWheelEvent *wheel);
    void markHover(QWidget *watched, bool inside);

    QWidget *m_rootWidget = nullptr;
    SettingsReceiver *m_receiver = nullptr;
    QString m_fileName;
    QString m_pluginName;
    bool m_showingSideLayer = false;
    bool m_editingEnabled = true;
    // The balance values are blanked (showBalanceValues), and blanked again after every fill.
    bool m_balanceBlank = false;
    AssetPtr<VersionAsset> m_hotVersion;
    bool m_fillingForHot = false;
    int m_lastShownLayer = -1;
    // The hot version's assets the form is registered for, withdrawn when the version changes.
    QList<BaseAssetPtr> m_watched;
    // The raw-only controls of the form, in the order they are set; null where the form has none.
    std::vector<QPointer<QWidget>> m_rawControls;
};
