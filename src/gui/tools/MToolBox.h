#pragma once

#include <QHash>
#include <QWidget>

class QAction;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// A tab bar beside a stack of pages, each page a column of collapsible panels that wrap the tool
// forms. The tab bar stays when the panels are collapsed, so the dock shrinks to a strip of tabs.
// The current tab and whether the panels are shown are remembered under "LastRun/" + object name.
// GUI thread.
class MToolBox : public QWidget
{
    Q_OBJECT

public:
    // With tabsOnLeft off the tab bar lies to the right of the panels.
    MToolBox(bool tabsOnLeft, QWidget *parent, const char *name, Qt::WindowFlags flags = {});

    void addTab(const QString &tabName, int tabIndex);
    bool hasTab(const QString &tabName) const;
    // Wraps the widget in a panel named after its object name and puts it in the tab after every
    // panel whose order is not greater, the pinned panels first. -1, logged, when the tab is
    // missing or the widget has no usable name (the panel's name is what its state is kept under).
    int addWidget(QWidget *widget, const QString &tabName, int order, bool fixedHeightWhenOpen);
    // A pinned panel stays at the top of its tab, below the panels pinned before it, across runs.
    // Pinning is the user's (the panel header's pin button) and is remembered per panel.
    bool setPinned(const QString &tabName, const QString &panelName, bool pinned);
    bool isPinned(const QString &tabName, const QString &panelName) const;
    // Pins again, in the order they were pinned, the panels the user left pinned.
    void restorePinned();

    void disclose();
    void collapse();
    // Collapses or discloses as the stored state says; ignored while floating.
    void discloseAction(QAction *action);
    bool isDisclosed() const;
    void setFloating(bool floating) { m_floating = floating; }
    bool isFloating() const { return m_floating; }
    void setEventFilterOnSelfAndTabBar(QObject *filter);

    // Open, at least as wide as a comfortable panel; collapsed, the strip of tabs.
    QSize sizeHint() const override;

    QTabBar *tabBar() const { return m_tabBar; }
    // The panels of a tab in their order, the wrapped widgets.
    QList<QWidget *> widgetsOfTab(const QString &tabName) const;
    QWidget *page(const QString &tabName) const;

signals:
    void minimized();
    void maximized();

private:
    QString settingsKey(const QString &leaf) const;
    void storeCurrentTab(int index);
    QWidget *panelOf(const QString &tabName, const QString &panelName) const;
    // Puts the panel where its pinned and plain order place it in its column.
    void place(QVBoxLayout *column, QWidget *panel);
    void pin(QWidget *panel, int pinnedOrder);
    void storePin(const QWidget *panel) const;

    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QHash<QString, QVBoxLayout *> m_columns;
    QHash<QString, QWidget *> m_pageOfTab;
    bool m_floating = false;
};
