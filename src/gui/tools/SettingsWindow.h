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
    SettingsWindow(QWidget *parent, const char *name, const ToolLayout::TabList &tabs,
                   const ToolLayout::FormMap &forms, Qt::WindowFlags flags = {});
    ~SettingsWindow() override;

    // Creates the tabs and places the forms; faulty entries are logged and skipped.
    void addTabs(const ToolLayout::TabList &tabs, const ToolLayout::FormMap &forms);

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
    // makes the tools dock in the main window and shows it; null without a main window.
    static SettingsWindow *defaultSetup();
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

    MToolBox *m_toolBox = nullptr;
    Qt::WindowFlags m_flags;
    QWidget *m_currentWidget = nullptr;
    QString m_name;
};
