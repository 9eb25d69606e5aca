#pragma once

#include "BrowseMetaView.h"
#include "BrowseMetaWidget.h"
#include "CSimpleSearchWidget.h"
#include "ContainerSelectionListener.h"
#include "ContainerViews.h"
#include "DbSpec.h" // DBView.h names DbIndex without including it
#include "DBView.h"
#include "DirectoryView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class ContainerChangeCommand;
class ThumbView;

// Ties the four browsing panels of the organize tool box (catalogue tree, metadata browser with
// its refinement panes, search field, folder tree) to the thumbnail view of the top window. Each
// panel tells it before and after the user changes what it selects; it then clears the panels
// whose choice conflicts with the new one, records all four before and after in one undoable
// "Change Container" command on the application's command stack, and shows the result: the
// folder tree's folder through the window's browse, otherwise a query container of the catalogue
// folders, metadata refinements and search words.
//
// The tool box makes it with itself as parent; any panel may be missing (null) and is then left
// alone. While it clears panels itself (updating) it ignores their reports, so a change is one
// command. The command's undo and redo turn its commands off, put the panels back and turn them
// on again, which shows what the panels then hold. GUI thread only.
class ContainerSelectionController : public QObject, public ContainerSelectionListener, public ContainerSelectionControl
{
    Q_OBJECT

public:
    ContainerSelectionController(QObject *parent, DBView *catalogueTree, BrowseMetaWidget *metaWidget,
                                 CSimpleSearchWidget *search, DirectoryView *folders);
    ~ContainerSelectionController() override;

    DBView *dbView() const { return m_dbView; }
    BrowseMetaView *metaView() const { return m_metaView; }
    BrowseMetaWidget *metaWidget() const { return m_metaWidget; }
    CSimpleSearchWidget *searchWidget() const { return m_search; }
    DirectoryView *dirView() const { return m_dirView; }
    // The tool box's pages, which undo and redo turn to the page of the state they restore.
    void setOrganizeTabs(OrganizeTabs *tabs) { m_tabs = tabs; }
    bool commandsEnabled() const { return m_commandsEnabled; }

    // The search condition for a text over the Container row C: the versions with a browsable
    // metadata value or a name containing any of its words in any letter case of any script (the
    // compiled condition folds both sides of LIKE; "%" and "_" keep their LIKE meaning, a quote
    // matches itself); empty for a text without words.
    // A restriction given is and-ed to the Browse rows' condition (the tool box's keyword and IPTC
    // nodes).
    static QString createSearchQuery(const QString &text, const QString &browseRestriction = QString());

    // Tells the metadata browser which catalogue folders to count within.
    void updateMetaView();
    // Shows in the thumbnail view what the panels select.
    void updateThumbView();

    // --- ContainerSelectionListener ---
    void containerSelectionAboutToChange(QWidget *view) override;
    void containerSelectionChanged(QWidget *view, bool addSelection) override;
    QWidget *catalogueTreeWidget() const override;

    // --- ContainerSelectionControl ---
    void setCommandsEnabled(bool enabled) override;
    CatalogueTreeView *catalogueTree() override;
    RefinementPanel *refinementPanel() override;
    SearchTextField *searchField() override;
    FolderView *folderView() override;
    OrganizeTabs *organizeTabs() override { return m_tabs; }

private:
    // Writes the panels' state into one half of the command.
    void record(ContainerChangeCommand &command, bool before) const;
    // The thumbnail view of the top window; null without one.
    static ThumbView *topThumbView();
    void clearCatalogueTree();
    void clearMetaTree();
    void clearSearch();
    void clearFolderTree();

    QPointer<DBView> m_dbView;
    QPointer<BrowseMetaWidget> m_metaWidget;
    QPointer<BrowseMetaView> m_metaView;
    QPointer<CSimpleSearchWidget> m_search;
    QPointer<DirectoryView> m_dirView;
    OrganizeTabs *m_tabs = nullptr;
    bool m_commandsEnabled = true;
    bool m_updating = false;
    // The search text in effect: the one last recorded as a change's after state or restored.
    QString m_appliedSearch;
    ContainerChangeCommand *m_command = nullptr;
};
