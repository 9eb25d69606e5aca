#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QFrame>
#include <QObjectList>

class ExifList;
class Settings;
class SettingsAsset;
class SettingsReceiver;
class VersionAsset;

// One tool panel of the tools dock: the widget tree a form file describes, loaded at run time
// through the form loader, with the help the program adds on top of the form's own widgets:
// tooltips shared by the widgets of one option, reset on double click, the wheel over a label or
// edit field moving the option's slider, a hover mark on labels. It owns the receiver that turns
// its widgets' signals into option changes. Made by the dock with the tool box as parent and
// deleted with it. GUI thread.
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

    void setupToolTips();
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The widgets show the settings they are bound to once the option binding is in place;
    // until then a settings or asset notice leaves them as the form file made them.
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;
    void assetChanged(const BaseAssetPtr &asset) override;

public slots:
    // Following the hot version and filling from its settings come with the option binding; the
    // form keeps the version it was told of.
    void hotnessChanged(AssetPtr<VersionAsset> version);
    void updateHotnessVisibility();
    void settingsChanged(int layer, Settings *settings, QObjectList widgets, int group, ExifList *exif,
                         AssetPtr<SettingsAsset> settingsAsset);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool load();
    void findPluginName();
    void fillLensCombos();
    void fillForHotVersion();
    bool doubleClickOnSlider(class QSlider *slider, const QPoint &position);
    bool forwardWheel(QWidget *watched, class QWheelEvent *wheel);
    void markHover(QWidget *watched, bool inside);

    QWidget *m_rootWidget = nullptr;
    SettingsReceiver *m_receiver = nullptr;
    QString m_fileName;
    QString m_pluginName;
    bool m_showingSideLayer = false;
    bool m_editingEnabled = true;
    AssetPtr<VersionAsset> m_hotVersion;
    bool m_fillingForHot = false;
    int m_lastShownLayer = -1;
};
