#pragma once

#include "ImageZoomToolBar.h"

#include <QList>
#include <QPointer>

#include <functional>

class QActionGroup;
class QLabel;
class QMenu;
class QSlider;

// What the cursor-mode tool bar asks of the parts that stand above it: the crop tool's widget
// inside the floating crop panel and the developer widget of the profiling panel. The layers that
// hold them install the makers at start-up; without a maker the bar has no such panel. The crop
// widget is a widget with the slots "updateUI(bool)", "fitCrop()" and "reloadSettings()"; the
// panels around both are the floating tools of TopToolBarNeighbours.
struct MarletToolBarNeighbours
{
    std::function<QWidget *()> makeCropWidget;
    std::function<QWidget *()> makeDeveloperWidget;
};

// The tool bar under the image view that chooses what a drag on the image does: pan, click white
// balance, crop, straighten or one of the four region tools. Some callers switch the mode only
// for a while (the held space bar pans, the curves tool's point pickers), so the bar keeps a stack
// of modes: a lasting mode (setCursorMode(mode) or a mode action) replaces the mode in force, a
// temporary one (setCursorMode(mode, true)) stacks on it until restoreCursorMode(). The last mode
// is remembered under "LastRun/CursorMode"; every run starts in pan mode at the first show. The
// bar also carries the image zoom slider and its percentage, the two zoom toggles, the floating
// crop panel and, in developer mode, the profiling button. It follows the hot version to disable
// the region tools while the version works on its base layer.
//
// Each browser window makes one with the image panel as parent. The tools below (viewports,
// image items, the key filter) reach the mode of the active bar through CursorMode. GUI thread
// only; settingsChanged waits on the GUI thread for the hot version's settings.
class MarletToolBar : public ImageZoomToolBar
{
    Q_OBJECT

public:
    enum cursorModes {
        eNoMode = -1, ePan = 1, eClickWhite = 2, eCrop = 3, eStraighten = 5, eCircleRegion = 6,
        ePolygonRegion = 7, eCurveRegion = 8, eBrushRegion = 9, eWhitePoint = 100, eGreyPoint = 101,
        eBlackPoint = 102
    };

    explicit MarletToolBar(QWidget *parent);
    ~MarletToolBar() override;

    static void setNeighbours(MarletToolBarNeighbours neighbours);
    static MarletToolBarNeighbours &neighbours();
    // The bar of the top browser window, else the one made last; null while there is none.
    static MarletToolBar *active();

    // The zoom text of a zoom index: the viewports' factor in percent, halves rounded up.
    static QString zoomString(int index);

    // --- ImageZoomToolBar ---
    QAbstractSlider *slider() const override;
    // The mode in force: the top of the stack, or the stored mode before the first show.
    int cursorMode() const override;
    QAction *cursorAction(int mode) const override;

    // The crop panel's widget fits the largest crop, or reloads its sizes; nothing without one.
    void fitCrop();
    void cropReloadSizes();

    QAction *regionButton() const;
    QMenu *regionMenu() const { return m_regionMenu; }
    QAction *profileAction() const { return m_profileA; }
    QLabel *zoomLabel() const { return m_zoomLabel; }
    QWidget *cropPanel() const { return m_cropTool; }
    // Where the image view above the bar lies on the screen (global coordinates), which the crop
    // panel keeps clear of; empty while the bar is not under a shown view.
    QRect pictureArea() const;
    QWidget *profilePanel() const { return m_profileTool; }
    // The modes below the one in force, bottom first, and that mode on top.
    const QList<int> &modeStack() const { return m_modeStack; }

public slots:
    // A lasting mode replaces the mode in force; a temporary one stacks on it, unless it is the
    // mode in force already.
    void setCursorMode(int mode, bool temporary = false);
    // The lasting mode held in the action's data.
    void setCursorMode(QAction *action);
    // Ends the latest temporary mode; the mode below it, or pan, is in force again.
    void restoreCursorMode();
    // The region button was clicked.
    void triggered(bool checked);
    // Enables or disables the eight mode actions and the profiling action.
    void setEnabled(bool enabled);
    void doProfile();
    void zoomChanged(int index) override;
    void zoomRangeChanged(int min, int max) override;

protected:
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;
    void showEvent(QShowEvent *event) override;

private:
    int storedMode() const;
    void storeMode(int mode);
    // Checks the mode's button, the others unchecked, with no triggered signal coming back.
    void showButtonsFor(int mode);
    void toggleCropPanel();
    void invokeOnCropWidget(const char *slot);

    QAction *m_panA = nullptr;
    QAction *m_clickWhiteA = nullptr;
    QAction *m_cropA = nullptr;
    QAction *m_straightenA = nullptr;
    QAction *m_circleA = nullptr;
    QAction *m_polygonA = nullptr;
    QAction *m_curveA = nullptr;
    QAction *m_brushA = nullptr;
    QActionGroup *m_group = nullptr;
    QAction *m_noneA = nullptr;
    QMenu *m_regionMenu = nullptr;
    QAction *m_profileA = nullptr;
    QPointer<QWidget> m_cropTool;
    QPointer<QWidget> m_cropWidget;
    QPointer<QWidget> m_profileTool;
    QSlider *m_zoomSlider = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QList<int> m_modeStack;
    bool m_shown = false;
};
