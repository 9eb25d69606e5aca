#pragma once

#include <QFrame>
#include <QTimer>

class DWidget;
class MToolBoxContainer;
class MToolBoxTabBar;
class QAction;
class QTabBar;

// The side panel of dock panels on tabbed pages: a narrow strip of tabs (MToolBoxTabBar) beside a
// container (MToolBoxContainer) that shows the current tab's page under the pinned panels. It
// collapses to its strip and opens again: by the strip's disclose button (the main window's panel
// action), by a click on the tabs of a collapsed box where hovering is not allowed, by resting the
// pointer on a collapsed box where it is (after the preference's delay; leaving closes it again),
// or by its owner; never while it floats. It remembers under "LastRun/" + its object name whether
// it was open ("/isVisible") and the page of its current tab ("/currentTab"); each panel's state
// lives under the panel's tab name, object name + "/" + tab text.
//
// Users: construct, set the object name if it differs, add the tabs in page order, add the panels,
// call restorePinned once; the owner discloses the box when its setup is done. Its parts are Qt
// children. GUI thread.
class MToolBox : public QFrame
{
    Q_OBJECT

public:
    // The flags are not used: the box is a plain frame.
    MToolBox(bool leftTabs, QWidget *parent, const char *name, Qt::WindowFlags flags = {});

    void addTab(const QString &name, int pageIndex);
    // Wraps the widget in a new panel named after it. 0, or -1 (logged) when no shown tab has that
    // text, compared without case; then nothing is made.
    int addWidget(QWidget *widget, const QString &tab, int order, bool fixedHeightWhenOpen);
    // 0, or -1 (logged) when no shown tab has that text; the panel then stays the caller's.
    int addDWidget(DWidget *panel, const QString &tab, int order);
    // The page a panel of the tab stands on, to make the panel in (one made elsewhere is moved
    // there, and Qt styles its whole tree again); null when no shown tab has that text.
    QWidget *pageOf(const QString &tab) const;
    bool hasTab(const QString &name) const;
    QStringList tabs() const;
    // Pins the panels stored as pinned, in their stored order.
    void restorePinned();

    void disclose();
    void undisclose();
    void collapse() { undisclose(); }
    bool isDisclosed() const;

    // A small window's room for its pictures: an open box folds to its strip without that being
    // the user's choice (its "/isVisible" stays as the user left it), and opens again when the
    // window gives it back (false) unless the user took the box back in between: a click on its
    // tabs or its disclose button (its panel action) opens it, and it is then the user's again.
    // Hovering opens it for as long as the pointer rests on it, and it folds away once more.
    void setGivingWay(bool givingWay);
    bool hasGivenWay() const { return m_givenWay; }
    // The width the box needs open, whether or not it is open now.
    int openLeastWidth() const;
    void setFloating(bool floating) { m_floating = floating; }
    bool isFloating() const { return m_floating; }
    // A position among the shown tabs.
    void setCurrentTabIndex(int index);
    void setEventFilterOnSelfAndTabBar(QObject *filter);
    // The strip of tabs.
    MToolBoxTabBar *tabStrip() const { return m_tabBar; }
    // The strip's page tabs (positions, texts, the current one).
    QTabBar *tabBar() const;
    MToolBoxContainer *dWidgets() const { return m_container; }
    // The contents of a tab's panels, its pinned ones first in their order, then those on its page.
    QList<QWidget *> widgetsOfTab(const QString &tab) const;
    // The scrolling area that shows a shown tab's page; null for any other text.
    QWidget *page(const QString &tab) const;
    // The side is fixed when the box is made.
    void setLeftTabs(bool) {}
    void setMinimumSizeHelper();

    // Open, at least as wide as a comfortable panel; collapsed, the strip of tabs.
    QSize sizeHint() const override;

public slots:
    void discloseAction(QAction *action);
    void hoverDisclose();
    void tabChanged(int pageIndex);
    void pinned(DWidget *who, bool pinState);
    void sizeChanged(QWidget *who);

signals:
    void sizeChanged();
    void minimized();
    void maximized();
    // The box gave way (true) or has its place again, given back or taken back by the user
    // (false).
    void givingWayChanged(bool givenWay);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString settingsKey(const char *leaf) const;
    // Tab visits the strip first, its button and tabs choosing what the panels show, then the
    // panels as they stand: the pinned ones, then each page's in their order. Otherwise a panel
    // keeps the place in the chain it had when it was made, wherever a pin moved it.
    void orderFocusChain();
    // Opening and folding, recorded as the user's choice or not.
    void open(bool record);
    void fold(bool record);
    void setGivenWay(bool givenWay);
    void sizeGoofiness() {}

    MToolBoxContainer *m_container = nullptr;
    MToolBoxTabBar *m_tabBar = nullptr;
    QTimer m_discloseTimer;
    bool m_hoverDisclosed = false;
    // While set, a change of the current tab is not remembered: the tabs being added, the pins
    // being restored (which may hide the tab the user left current).
    bool m_addingTab = false;
    bool m_floating = false;
    bool m_leftTabs = false;
    bool m_givenWay = false;
};
