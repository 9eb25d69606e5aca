#pragma once

#include "AssetRequestor.h"
#include "ToolLayout.h"

#include <QDockWidget>

class MToolBox;

// The tools dock at the right edge of the main window: every tool form and plug-in tool widget,
// grouped in the tabs of a tool box. It floats as a frameless panel above its window and docks
// again without a title bar. The start-up makes one, "Default Tool Setup" (defaultSetup), a Qt
// child of the main window's inner window, living as long as it. GUI thread.
class SettingsWindow : public QDockWidget, public AssetRequestor
{
    Q_OBJECT

public:
    // With deferHiddenTabs the forms of the tabs that will not show first wait (see
    // buildDeferredForms); otherwise every form is made here.
    SettingsWindow(QWidget *parent, const char *name, const ToolLayout::TabList &tabs,
                   const ToolLayout::FormMap &forms, Qt::WindowFlags flags = {}, bool deferHiddenTabs = false);
    ~SettingsWindow() override;

    // Creates the tabs and places the forms; faulty entries are logged and skipped.
    void addTabs(const ToolLayout::TabList &tabs, const ToolLayout::FormMap &forms);

    // The forms of the hidden tabs a deferring dock has not made yet. Such a tab is one that does
    // not show first (the stored current tab) and has no panel stored as pinned, which would show
    // in the pinned area; its plug-in widgets, made already, are placed at once. A tab's forms are
    // made as soon as it becomes current; buildDeferredFormsInSlices makes the rest one form an
    // event-loop turn, and buildDeferredForms all of them now.
    bool hasDeferredForms() const { return !m_deferred.isEmpty(); }
    void buildDeferredForms();
    void buildDeferredFormsInSlices();

    MToolBox *toolBox() const { return m_toolBox; }
    QWidget *currentWidget() const { return m_currentWidget; }
    const QString &name() const { return m_name; }

    // The live tools windows in the order they were made; the tools dock is the first.
    static const QList<SettingsWindow *> &settingsWindows();
    static SettingsWindow *findByName(const QString &name, bool byCaption);

    // Registers the installed form files of a folder of the system home's "tools/" and below;
    // always true.
    static bool init(const QString &folder);
    static const QList<SettingsFile> &tools();
    static const QStringList &toolWidgets();
    // Decides the layout (user layout file or the default table, then the plug-ins' forms),
    // makes the tools dock in the main window and shows it; null without a main window. With
    // deferHiddenTabs the hidden tabs' forms wait (the start-up's dock, whose window shows
    // sooner for it and which makes them once the window is up).
    static SettingsWindow *defaultSetup(bool deferHiddenTabs = false);
    // The layout defaultSetup would use, for the user home and system home of the globals.
    static ToolLayout decideLayout();

    bool eventFilter(QObject *watched, QEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void dockLocationChanged(Qt::DockWidgetArea area);
    void topLevelChanged(bool floating);
    void restoreDefaultPosition();
    void askedToFloat();
    void askedToShowHideFloating();
    void askedToBeVisible();
    void minimize();
    void maximize();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void connectMainWindow();
    void placeEntry(const QString &tab, int position, const QString &entry);
    // Whether a panel of the tab is stored as pinned (under either key a pin was ever kept).
    bool tabHasStoredPins(const QString &tab) const;
    // Makes the waiting forms of the page (kEveryPage: of every page) and lays the dock out again.
    void buildDeferredPage(int pageIndex);
    void buildNextDeferred();
    // Logs once that every waiting form is made.
    void tellIfDeferredDone();

    struct DeferredEntry {
        QString tab;
        int position;
        QString entry;
    };

    MToolBox *m_toolBox = nullptr;
    Qt::WindowFlags m_flags;
    QWidget *m_currentWidget = nullptr;
    QString m_name;
    bool m_deferHiddenTabs = false;
    QList<DeferredEntry> m_deferred;
    bool m_slicing = false;
    int m_deferredCount = 0;
};
