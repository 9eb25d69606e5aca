#pragma once

#include "DbID.h"
#include "FilterSpec.h"
#include "HotnessToolBar.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>

class MUndoCommand;
class QAction;
class QComboBox;
class QMenu;
class QToolButton;
class Settings;

// What the top tool bar asks of parts that stand above it or come later: the filter panel, the
// floating tool windows, the region manager and its view, and the two commands of many versions.
// The layers that hold them install the makers at start-up; without a maker the part is left
// out (a floating tool is then a plain tool window) and a command is refused with a log line.
struct TopToolBarNeighbours
{
    // The filter panel: a widget with the signal "customFilterChanged(FilterSpec)" and the slot
    // "generateFilter()", which makes it emit its filter once more.
    std::function<QWidget *()> makeFilterPanel;
    // A floating tool with the title and object name, parent the main window, holding the
    // content and docking against the target button at the edge code; it emits "closed()" when
    // its own control closes it.
    std::function<QWidget *(QWidget *parent, const QString &title, const QString &name, QWidget *content,
                            QWidget *target, int edge)>
        makeFloatingTool;
    // The layer and region manager of the hot version, and its view in the layers tool.
    std::function<QObject *(QObject *parent)> makeRegionManager;
    std::function<QWidget *(QObject *manager)> makeRegionManagerView;
    // The command that steps an integer option of each version's main layer.
    std::function<MUndoCommand *(const QList<DbID> &versions, const QString &option, int step, const QString &text)>
        makeIncrementalChange;
};

// The tool bar along the top of the main window: the thumbnail browser's sort field and order,
// the filter panel's button, the rating, colour label, pick flag and rotation buttons that change
// the selected versions, the layers button and combo of the hot version, the slideshow, the view
// modes, the magnifier and full screen. Its buttons carry the main window's actions, so a command
// runs the same from the bar, a menu or a key; its indicators show the hot version's rating,
// label and flag. The thumbnail view connects itself to the three browser signals whenever it
// shows a container and calls pushAll to be sent the current choices.
//
// Made by the main window, which owns it; the filter and layers tools have the main window as
// parent. GUI thread only; the label commands, settingsChanged and changeLayer wait on the GUI
// thread for the hot version's settings.
class TopToolBar : public HotnessToolBar
{
    Q_OBJECT

public:
    // The command codes of the buttons' actions.
    enum Code {
        eRate0 = 0, eRate5 = 5, eLabel0 = 6, eLabel5 = 11, eRotateCCW = 12, eRotateCW = 13,
        eClearFlag = 14, ePick = 15, eReject = 16
    };
    static constexpr int kRatingButtons = 6;
    static constexpr int kLabels = 6;

    explicit TopToolBar(QWidget *mainWindow);
    ~TopToolBar() override;

    static void setNeighbours(TopToolBarNeighbours neighbours);
    static TopToolBarNeighbours &neighbours();
    // The versions a command of the selection changes: the active versions of the top browser
    // window's thumbnail selection when the multi-view preference is on and the main window does
    // not show thumbnails only, else its visible selected versions; empty without a selection.
    static QList<DbID> commandTargetVersions();
    // A hidden floating tool from the installed maker, else a plain tool window around the
    // content; the cursor-mode tool bar makes its panels the same way.
    static QWidget *makeFloatingTool(QWidget *parent, const QString &title, const QString &name, QWidget *content,
                                     QWidget *target, int edge);

    QObject *regionManager() const { return m_regionManager; }
    // Where the main window's shown docks lie on the screen (global coordinates): the tools
    // panel, which the layers window keeps clear of.
    QList<QRect> toolPanelAreas() const;
    QWidget *regionManagerView() const { return m_regionManagerView; }
    QComboBox *sortCombo() const { return m_sortCombo; }
    QToolButton *sortOrderButton() const { return m_sortOrderButton; }
    QToolButton *filterButton() const { return m_filterButton; }
    QWidget *filterTool() const { return m_filterTool; }
    QWidget *filterPanel() const { return m_filterPanel; }
    QToolButton *ratingButton(int index) const { return m_ratingButtons[index]; }
    QMenu *labelMenu() const { return m_labelMenu; }
    QToolButton *pickButton() const { return m_pickButton; }
    QToolButton *rejectButton() const { return m_rejectButton; }
    QToolButton *clearFlagButton() const { return m_clearFlagButton; }
    QToolButton *layersButton() const { return m_layersButton; }
    QComboBox *layerCombo() const { return m_layerCombo; }
    QWidget *layersTool() const { return m_layersTool; }
    // The label names by value, 0 (none) to 5 (purple).
    static QString labelName(int value);
    // The filter button's tool tip for the spec.
    static QString filterToolTip(const FilterSpec &spec);

    void hotnessChanged(AssetPtr<VersionAsset> version) override;

signals:
    void setSort1(int field);
    void setSort2(int field);
    // 0 ascending, 1 descending.
    void setOrder(int order);
    void setFilterSpec(FilterSpec spec);

public slots:
    void sortChanged(int index);
    void setSortCombo(int index);
    void setSortOrder(bool descending);
    void customFilterChanged(FilterSpec spec);
    void filterChanged(int) {}
    void toggleFilterVisible();
    void sortFilterToolClosed();
    void regionToolClosed();
    void doSlideshow();
    void pushAll();
    void triggered(QAction *action);
    void triggered(bool checked);
    void changeLayer(int position);

protected:
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;
    void assetChanged(const BaseAssetPtr &asset) override;

private:
    QIcon icon(const QString &file) const;
    QToolButton *addCommandButton(QAction *action, const QIcon &icon, int code, const QString &toolTip);
    QWidget *makeTool(const QString &title, const QString &name, QWidget *content, QWidget *target, int edge);
    void showSortOrder(bool descending);
    QList<DbID> commandTargets() const { return commandTargetVersions(); }
    void rebuildLayerCombo(const AssetPtr<SettingsAsset> &settings);
    void showIndicators(Settings *change);
    void setLabelIndicator(const QIcon &icon, int code, bool checked, const QString &toolTip);

    QComboBox *m_sortCombo = nullptr;
    QToolButton *m_sortOrderButton = nullptr;
    QToolButton *m_filterButton = nullptr;
    QWidget *m_filterPanel = nullptr;
    QPointer<QWidget> m_filterTool;
    std::array<QToolButton *, kRatingButtons> m_ratingButtons{};
    QMenu *m_labelMenu = nullptr;
    QToolButton *m_pickButton = nullptr;
    QToolButton *m_rejectButton = nullptr;
    QToolButton *m_clearFlagButton = nullptr;
    QToolButton *m_layersButton = nullptr;
    QComboBox *m_layerCombo = nullptr;
    QObject *m_regionManager = nullptr;
    QWidget *m_regionManagerView = nullptr;
    QPointer<QWidget> m_layersTool;
    // The last filter, re-sent by pushAll while no filter panel exists.
    FilterSpec m_lastSpec;

    QString m_images;
    std::array<QIcon, 2> m_sortIcons;
    QIcon m_starOn;
    QIcon m_starOff;
    QIcon m_zeroStars;
    std::array<QIcon, kLabels> m_labelOff;
    std::array<QIcon, kLabels> m_labelOn;
    QIcon m_pickOff, m_rejectOff, m_clearOff;
    QIcon m_pickOn, m_rejectOn, m_clearOn;
    QIcon m_rotateCCW, m_rotateCW;
};
