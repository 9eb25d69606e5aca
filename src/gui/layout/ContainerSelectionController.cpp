/*
 * Turns a selection change reported by a browsing panel into an undo command and new content for
 * the thumbnail view. containerSelectionAboutToChange() opens m_command with the state before;
 * containerSelectionChanged() clears the conflicting panels, fills in the state after, pushes the
 * command and calls updateThumbView(). Both reports return at once while m_updating is set or
 * commands are disabled, so they must arrive as a pair outside those times. m_appliedSearch
 * carries the last search from one change to the next.
 */
#include "ContainerSelectionController.h"

#include "AssetManager.h"
#include "Commander.h"
#include "ContainerAsset.h"
#include "ContainerChangeCommand.h"
#include "DbManager.h"
#include "Globals.h"
#include "MAssert.h"
#include "MarletMainWindow.h"
#include "NContainerAsset.h"
#include "ThumbView.h"
#include "UberWindow.h"

#include <QDebug>

// Hands each panel present a raw pointer to this object, which the destructor withdraws again. The
// panels are held in QPointers, which turn null when a panel is destroyed, so the null tests
// throughout cover panels that were never given as well as ones that went first.
ContainerSelectionController::ContainerSelectionController(QObject *parent, DBView *catalogueTree,
                                                           BrowseMetaWidget *metaWidget, CSimpleSearchWidget *search,
                                                           DirectoryView *folders)
    : QObject(parent),
      m_dbView(catalogueTree),
      m_metaWidget(metaWidget),
      m_metaView(metaWidget ? metaWidget->metaView() : nullptr),
      m_search(search),
      m_dirView(folders)
{
    if (m_dbView)
        m_dbView->setSelectionController(this);
    if (m_metaView)
        m_metaView->setSelectionController(this);
    if (m_metaWidget)
        m_metaWidget->setSelectionController(this);
    if (m_search)
        m_search->setSelectionController(this);
    if (m_dirView)
        m_dirView->setSelectionController(this);
}

ContainerSelectionController::~ContainerSelectionController()
{
    // A change opened and never closed (a panel gone in between) was not pushed, so it is ours.
    delete m_command;
    // Panels that outlive the controller stop calling it.
    if (m_dbView)
        m_dbView->setSelectionController(nullptr);
    if (m_metaView)
        m_metaView->setSelectionController(nullptr);
    if (m_metaWidget)
        m_metaWidget->setSelectionController(nullptr);
    if (m_search)
        m_search->setSelectionController(nullptr);
    if (m_dirView)
        m_dirView->setSelectionController(nullptr);
}

QWidget *ContainerSelectionController::catalogueTreeWidget() const
{
    return m_dbView;
}

// Like the three accessors after it, gives null once the panel is destroyed, so a caller has to
// test the result.
CatalogueTreeView *ContainerSelectionController::catalogueTree()
{
    return m_dbView.data();
}

RefinementPanel *ContainerSelectionController::refinementPanel()
{
    return m_metaWidget.data();
}

SearchTextField *ContainerSelectionController::searchField()
{
    return m_search.data();
}

FolderView *ContainerSelectionController::folderView()
{
    return m_dirView.data();
}

// dynamic_cast of a null pointer is null, so missing globals, no top window and a top window of
// another type all end in the same null result.
ThumbView *ContainerSelectionController::topThumbView()
{
    auto *window = dynamic_cast<UberWindow *>(globals ? globals->getTopWindow() : nullptr);
    return window ? window->thumbView() : nullptr;
}

QString ContainerSelectionController::createSearchQuery(const QString &text, const QString &browseRestriction)
{
    QStringList values, names;
    // simplified() turns tabs, line breaks and runs of blanks into single spaces, so splitting at
    // one space finds the words.
    for (QString word : text.simplified().split(u' ', Qt::SkipEmptyParts)) {
        // A quoted literal, bound by the query container: the quote doubled matches itself.
        const QString pattern = QStringLiteral("'%") + word.replace(u'\'', QStringLiteral("''")) + QStringLiteral("%'");
        values << QStringLiteral("value LIKE ") + pattern;
        names << QStringLiteral("name LIKE ") + pattern;
    }
    // Blank text must not become an empty WHERE clause; updateThumbView() takes the empty string
    // as no search.
    if (values.isEmpty())
        return QString();
    // AND binds tighter than OR in SQL, hence the parentheses: "red car" with restriction R gives
    // (value LIKE '%red%' OR value LIKE '%car%') AND R. Without them R would bind to the last word
    // alone.
    QString browse = values.join(QStringLiteral(" OR "));
    if (!browseRestriction.isEmpty())
        browse = u'(' + browse + QStringLiteral(") AND ") + browseRestriction;
    // Both texts go into one arg() call, which fills the markers in a single pass. The word "1"
    // makes the pattern '%1%'; with two chained arg() calls the second would replace the %1 inside
    // that pattern and leave %2 unfilled.
    return QStringLiteral("C.childID IN (SELECT childID FROM Browse WHERE %1) OR C.childID IN (SELECT id FROM Version "
                          "WHERE %2)")
            .arg(browse, names.join(QStringLiteral(" OR ")));
}

// Reads the panels as they are at the moment of the call, so the before half has to be taken ahead
// of any clearing and the after half once clearing is done. A missing panel is recorded as empty
// or false.
void ContainerSelectionController::record(ContainerChangeCommand &command, bool before) const
{
    const QList<DbID> containers = m_dbView ? m_dbView->selectedContainerIds() : QList<DbID>();
    const bool recursive = m_dbView && m_dbView->isRecursive();
    QList<QString> metaPaths;
    if (auto *selection = m_metaView ? qobject_cast<MetaSelectionModel *>(m_metaView->selectionModel()) : nullptr)
        metaPaths = selection->selectedPaths();
    const QList<RefinementStrings> refinements = m_metaWidget ? m_metaWidget->refinementStrings() : QList<RefinementStrings>();
    const QList<QList<QString>> paths = m_metaWidget ? m_metaWidget->refinementPaths() : QList<QList<QString>>();
    const QList<QList<QString>> names = m_metaWidget ? m_metaWidget->refinementNames() : QList<QList<QString>>();
    // The field's text is edited before Return tells of the change, so the state before it is the
    // search last run.
    const QString search = before ? m_appliedSearch : m_search ? m_search->searchString() : QString();
    const QString folder = m_dirView ? m_dirView->dir() : QString();
    if (before) {
        command.setBeforeContainers(containers);
        command.setBeforeRecursive(recursive);
        command.setBeforeMetaPaths(metaPaths);
        command.setBeforeRefinementStrings(refinements);
        command.setBeforeRefinementPaths(paths);
        command.setBeforeRefinementNames(names);
        command.setBeforeSearch(search);
        command.setBeforeFSPath(folder);
    } else {
        command.setAfterContainers(containers);
        command.setAfterRecursive(recursive);
        command.setAfterMetaPaths(metaPaths);
        command.setAfterRefinementStrings(refinements);
        command.setAfterRefinementPaths(paths);
        command.setAfterRefinementNames(names);
        command.setAfterSearch(search);
        command.setAfterFSPath(folder);
    }
}

void ContainerSelectionController::containerSelectionAboutToChange(QWidget *)
{
    if (!m_commandsEnabled || m_updating)
        return;
    // One change is open at a time: containerSelectionChanged() has to close it before the next
    // one begins.
    M_ASSERT(m_command == nullptr, "Double commands");
    static const SelectionList noSelection;
    ThumbView *thumbs = topThumbView();
    m_command = new ContainerChangeCommand(this, thumbs ? *thumbs->selected() : noSelection);
    m_command->setText(tr("Change Container"));
    record(*m_command, true);
}

void ContainerSelectionController::clearCatalogueTree()
{
    if (m_dbView && m_dbView->selectionModel())
        m_dbView->selectionModel()->clear();
}

void ContainerSelectionController::clearMetaTree()
{
    if (m_metaView && m_metaView->selectionModel())
        m_metaView->selectionModel()->clear();
}

void ContainerSelectionController::clearSearch()
{
    if (m_search)
        m_search->clear();
}

void ContainerSelectionController::clearFolderTree()
{
    if (m_dirView)
        m_dirView->clearSelection();
}

// Closes the change opened by containerSelectionAboutToChange(). With addSelection, a choice in
// the catalogue tree, metadata tree or search field leaves more of the other panels standing, so
// that their conditions combine.
void ContainerSelectionController::containerSelectionChanged(QWidget *view, bool addSelection)
{
    if (m_updating || !m_commandsEnabled)
        return;
    bool refreshMeta = false;
    // Clearing a panel can make it report a change of its own; the flag makes such nested reports
    // return at the top.
    m_updating = true;
    // A null view stands for no particular panel: nothing is cleared and only the metadata counts
    // are renewed.
    if (!view) {
        refreshMeta = true;
    } else if (view == m_dbView) {
        if (!addSelection)
            clearMetaTree();
        clearSearch();
        // updateThumbView() lets a selected folder win over the other panels, so one left standing
        // here would hide the catalogue choice.
        clearFolderTree();
        refreshMeta = true;
    } else if (view == m_metaView) {
        if (!addSelection) {
            if (m_metaWidget && !m_metaWidget->isCountingSelection())
                clearCatalogueTree();
            clearSearch();
            // Asked after the clearing above, so it is true only if the catalogue tree kept its
            // selection and there are still folders to count within.
            refreshMeta = m_dbView && m_dbView->selectionModel() && m_dbView->selectionModel()->hasSelection();
        }
        clearFolderTree();
        // The mark is taken down as it is read, so one changed refinement causes one refresh, with
        // addSelection or without.
        if (m_metaView->refinementDirty()) {
            m_metaView->setRefinementDirty(false);
            refreshMeta = true;
        }
    } else if (view == m_metaWidget) {
        refreshMeta = true;
    } else if (view == m_search) {
        if (!addSelection) {
            clearCatalogueTree();
            clearMetaTree();
            refreshMeta = true;
        }
        clearFolderTree();
    } else if (view == m_dirView) {
        clearMetaTree();
        clearCatalogueTree();
        clearSearch();
        refreshMeta = true;
    }
    m_updating = false;
    if (refreshMeta)
        updateMetaView();
    // Without an opened change there is nothing to record, and the thumbnail view stays as it is.
    if (!m_command)
        return;
    ContainerChangeCommand *command = m_command;
    // Cleared before the command is handed on, so the destructor cannot delete a pushed command
    // and the next change passes the assertion.
    m_command = nullptr;
    record(*command, false);
    // Becomes the before state of the next change, so it is set only after this one is recorded.
    m_appliedSearch = m_search ? m_search->searchString() : QString();
    // A container change always ends with nothing selected in the thumbnail view.
    SelectionList *working = command->list();
    if (working) {
        // Loops over a list of its own, since removeItem() changes the selection being emptied.
        const QList<SelectionRecord> selected = working->selected();
        for (const SelectionRecord &record : selected)
            working->removeItem(record);
    }
    command->finalize();
    Commander::the()->push(command);
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    if (window && window->viewMode() == MarletMainWindow::eImageView)
        window->restoreLastViewMode();
    updateThumbView();
}

// While off, the panels can be put back without a command being opened or other panels being
// cleared. Turning it on takes the restored search text as the applied one; otherwise the next
// change would record the undone search as its before state. The flag is set first because
// updateThumbView() asserts it.
void ContainerSelectionController::setCommandsEnabled(bool enabled)
{
    m_commandsEnabled = enabled;
    if (!enabled)
        return;
    m_appliedSearch = m_search ? m_search->searchString() : QString();
    updateMetaView();
    updateThumbView();
}

void ContainerSelectionController::updateMetaView()
{
    if (m_metaWidget && m_dbView)
        m_metaWidget->useContainers(m_dbView->selectedContainerIds(), m_dbView->isRecursive());
}

// A selected folder is shown by itself and ends the method; catalogue folders, refinements and
// search words count only without one.
void ContainerSelectionController::updateThumbView()
{
    M_ASSERT(m_commandsEnabled, "Don't call this with commands disabled");
    auto *window = dynamic_cast<UberWindow *>(globals ? globals->getTopWindow() : nullptr);
    ThumbView *thumbs = window ? window->thumbView() : nullptr;
    if (!thumbs) {
        qDebug() << "ContainerSelectionController: no thumbnail view to show the container in";
        return;
    }
    if (m_dirView && !m_dirView->dir().isEmpty()) {
        window->setBrowseDir(m_dirView->cleanDir(), true);
        return;
    }
    const bool recursive = m_dbView && m_dbView->isRecursive();
    const QList<DbID> folders = m_dbView ? m_dbView->selectedContainerIds() : QList<DbID>();
    // The panel's refinement holds its tree's already.
    RefinementStrings refinements;
    if (m_metaWidget)
        refinements = m_metaWidget->refinementString();
    else if (m_metaView)
        refinements = m_metaView->refinementString();
    const QString search = createSearchQuery(m_search ? m_search->searchString() : QString());
    // The same condition is set for every mounted database and then combined with the refinements.
    // An empty search skips this and leaves them unchanged.
    if (!search.isEmpty()) {
        RefinementStrings searched;
        for (DbIndex db : DbManager::instance()->mountedDbs())
            searched.setCondition(db, search);
        refinements &= searched;
    }
    AssetPtr<NContainerAsset> shown(new NContainerAsset);
    if (!folders.isEmpty())
        shown->initialize(refinements, folders, recursive);
    else
        shown->initialize(refinements, QList<quint64>());
    window->showQueryContainer(shown);

    // Stack and Unstack work within one catalogue folder.
    bool stacking = shown->isSingleSource();
    if (stacking) {
        AutoUser user;
        const BaseAssetPtr source =
                AssetManager::instance().ioAssetManager()->getAsset(shown->singleSourceContainerId(), "", false);
        auto *container = dynamic_cast<ContainerAsset *>(source.operator->());
        // The order of the tests matters: the ID is read only after the cast has succeeded and
        // waitBlock() has returned 0. The raw container pointer is borrowed from source, which has
        // to stay in scope while it is used.
        stacking = container && source->waitBlock(user) == 0 && container->ID().database() != 0;
    }
    if (MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr)
        main->enableStacking(stacking);
}
