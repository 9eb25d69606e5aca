#pragma once

// Doubles of the browsing widgets and of the container selection controller, as the container
// change and catalogue selection commands reach them. Each widget tells the controller of every
// change it makes, as the real widgets do, and the controller counts the commands it would have
// made: one per report while its commands are on.

#include "CommanderNeighbours.h"
#include "ContainerViews.h"
#include "SelectionList.h"
#include "SelectionListTestSupport.h"

#include <QObject>
#include <QStringList>

namespace containertest {

// Where the widgets' reports go.
class Reports
{
public:
    virtual ~Reports() = default;
    virtual void reported(const QString &change) = 0;
};

class TreeDouble : public QObject, public CatalogueTreeView
{
public:
    explicit TreeDouble(Reports *reports) : m_reports(reports) {}
    QList<DbID> selectedContainerIds() const override { return selected; }
    void openToID(const DbID &, bool) override {}
    // Selects the listed folders it still holds, as the tree maps ids to its items.
    void forceSelection(const QList<DbID> &containers) override
    {
        selected.clear();
        for (const DbID &container : containers) {
            if (shown.contains(container))
                selected << container;
        }
        m_reports->reported(QStringLiteral("tree"));
    }
    bool isRecursive() const override { return recursive; }
    void setRecursive(bool on) override { recursive = on; }
    void folderRenamed(const DbID &container) override { renamed << container; }

    QList<DbID> shown;
    QList<DbID> selected;
    QList<DbID> renamed;
    bool recursive = false;

private:
    Reports *m_reports;
};

class FolderDouble : public QObject, public FolderView
{
public:
    explicit FolderDouble(Reports *reports) : m_reports(reports) {}
    QString lastDir() const override { return dir; }
    void setDir(const QString &path) override
    {
        dir = path;
        m_reports->reported(QStringLiteral("folder"));
    }
    void setVisibleDir(const QString &) override {}
    void clearDirSelection() override { dir.clear(); }
    QString dir;

private:
    Reports *m_reports;
};

class PanelDouble : public QObject, public RefinementPanel
{
public:
    explicit PanelDouble(Reports *reports) : m_reports(reports) {}
    void setRefinements(const QList<RefinementStrings> &given, const QList<QList<QString>> &givenPaths,
                        const QList<QList<QString>> &givenNames) override
    {
        refinements = given;
        paths = givenPaths;
        names = givenNames;
        m_reports->reported(QStringLiteral("panes"));
    }
    void selectPaths(const QList<QString> &given) override
    {
        selected = given;
        m_reports->reported(QStringLiteral("meta"));
    }
    QList<RefinementStrings> refinements;
    QList<QList<QString>> paths;
    QList<QList<QString>> names;
    QList<QString> selected;

private:
    Reports *m_reports;
};

class SearchDouble : public QObject, public SearchTextField
{
public:
    void setSearchString(const QString &given) override { text = given; }
    QString text;
};

class TabsDouble : public QObject, public OrganizeTabs
{
public:
    void setCurrentTab(int index) override { tab = index; }
    int tab = -1;
};

class ControllerDouble : public QObject, public ContainerSelectionControl, public Reports
{
public:
    ControllerDouble() : tree(this), folders(this), panel(this) {}
    void setCommandsEnabled(bool enabled) override
    {
        commandsEnabled = enabled;
        if (enabled)
            ++refreshes;
    }
    CatalogueTreeView *catalogueTree() override { return &tree; }
    RefinementPanel *refinementPanel() override { return &panel; }
    SearchTextField *searchField() override { return &search; }
    FolderView *folderView() override { return &folders; }
    OrganizeTabs *organizeTabs() override { return &tabs; }
    void reported(const QString &change) override
    {
        replayed << change;
        if (commandsEnabled)
            ++commandsMade;
    }

    TreeDouble tree;
    FolderDouble folders;
    PanelDouble panel;
    SearchDouble search;
    TabsDouble tabs;
    bool commandsEnabled = true;
    int commandsMade = 0;
    int refreshes = 0;
    QStringList replayed;
};

} // namespace containertest
