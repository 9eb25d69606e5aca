#pragma once

#include <QFrame>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// The narrow strip on the outer side of a tool box: from the top, the disclose button, a one-tab
// bar "Pinned" shown while pinned panels exist, and the tabs of the pages. It keeps every tab ever
// added, so that a page whose panels are all pinned loses its tab and gets it back in its place;
// shown tabs stand in page order. It translates between the positions of the shown tabs and the
// page indices the rest of the tool box uses, and reports the current page index whenever it may
// have changed (`currentTabChanged`, -1 for none).
//
// The disclose button carries the main window's action of its side ("Toggle Left Panel" or
// "Toggle Right Panel"), so that the action's key opens and closes the box; the window's layer
// installs that look-up (setPanelToggleActions). Without it the button has a plain action of its
// own. The tabs take the keyboard focus: the arrow keys go from page to page. GUI thread.
class MToolBoxTabBar : public QFrame
{
    Q_OBJECT

public:
    struct Tab
    {
        int pageIndex = -1;
        QString text;
    };

    // The main window's panel action of a side (true: left), or null.
    using PanelToggleActions = std::function<QAction *(bool leftSide)>;
    static void setPanelToggleActions(PanelToggleActions actions);
    static const PanelToggleActions &panelToggleActions();

    explicit MToolBoxTabBar(QWidget *parent = nullptr);

    void setLeftPosition(bool left);
    bool leftPosition() const { return m_leftPosition; }
    // The side of the window whose panel action the disclose button carries; by default the side
    // the tabs stand on. A box at the window's left with its tabs towards the pictures (the
    // organize box) says so here.
    void setWindowSide(bool leftSide);
    // The box's state; a change turns the arrow.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    // A click on the tabs of a collapsed strip opens the box (unless hovering does).
    void setDiscloseOnClick(bool on) { m_discloseOnClick = on; }
    bool discloseOnClick() const { return m_discloseOnClick; }

    void addTab(const QString &name, int pageIndex);
    // The shown tab with that text, compared in lower case; -1 when none.
    int pageIndexForTab(const QString &name) const;
    // The first tab ever added with that text, shown or not, compared in lower case; -1 when none.
    int recordedPageIndexForTab(const QString &name) const;
    // The page index of a shown tab by its position; -1 when none is shown.
    int pageIndexForTab(int index) const;
    int pageIndexForCurrentTab() const;
    bool hasTab(const QString &name) const;
    QStringList tabs() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    // Makes the tab under that point of the screen current.
    void showTabAt(const QPoint &globalPos);
    void installEventFilterOnTabBar(QObject *filter);
    // The first tab recorded for the page; the page must have been added.
    Tab tabDataForPageIndex(int pageIndex) const;

    void setCollapseButtonIcon();
    void setCollapseButtonObjectName();
    void setCollapseButtonAction();

    QToolButton *discloseButton() const { return m_discloseButton; }
    QTabBar *pageTabs() const { return m_tabbar; }
    QTabBar *pinnedTabBar() const { return m_pinnedTabBar; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void showTab(int pageIndex);
    void hideTab(int pageIndex);
    void showPinnedTab();
    void hidePinnedTab();

signals:
    void discloseTriggered(QAction *action);
    void currentTabChanged(int pageIndex);

protected:
    bool event(QEvent *event) override;

private slots:
    void slotCurrentChanged(int index);

private:
    // The strip is as wide as its widest part and the pinned bar as high as its tab and 20 pixels:
    // both change with the side, the tabs and the style.
    void fitToTabs();

    QToolButton *m_discloseButton = nullptr;
    QTabBar *m_tabbar = nullptr;
    QTabBar *m_pinnedTabBar = nullptr;
    QVBoxLayout *m_buttonLayout = nullptr;
    bool m_leftPosition = false;
    // -1: the tabs' side; 0 right; 1 left.
    int m_windowSide = -1;
    bool m_collapsed = false;
    bool m_discloseOnClick = false;
    std::vector<Tab> m_tabs;
    // Stands in for the main window's action where there is none.
    QAction *m_ownAction = nullptr;
};
