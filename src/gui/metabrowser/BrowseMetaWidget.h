#pragma once

#include "ContainerViews.h"
#include "DbID.h"
#include "RefinementStrings.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class BrowseMetaView;
class ContainerSelectionListener;
class MetaDataModel;
class QCheckBox;
class QFrame;
class QPushButton;

// The search of the organize tool box as the metadata browser counts within it: the condition
// the search field's current text stands for, written in the query containers' condition
// language over the Container row C; empty when the field is empty. The tool box implements it;
// the panel finds it as its parent.
class OrganizeSearchCondition
{
public:
    virtual ~OrganizeSearchCondition() = default;
    virtual QString searchCondition() const = 0;
};

// The metadata browser panel of the organize tool box's Library page: a bar with "Link to
// Catalogs" and "Refine", the refinement panes, and the tree (BrowseMetaView). "Refine" locks the
// tree's current selection as a pane and clears the tree, so that further values refine the result
// within every pane; a pane's "X" removes it. The panel's refinement, which the container selection
// controller shows in the thumbnail view, is the AND of every pane's and the tree's.
//
// The panel also sets up what the tree counts: the tree model's container holds the panes'
// refinements and, with "Link to Catalogs" checked, the catalogue folders the controller hands to
// useContainers and the tool box's search.
//
// Each change of the panes is told to the controller before and after, as an adding change. Inside
// it the tree's selection is cleared, and the tree's own report of that is held back, so that the
// controller records one change holding the panes and the tree's selection before and after.
// Undo and redo restore the panes through setRefinements and the tree's selection through
// selectPaths (RefinementPanel). GUI thread only.
class BrowseMetaWidget : public QWidget, public RefinementPanel
{
    Q_OBJECT

public:
    explicit BrowseMetaWidget(QWidget *parent = nullptr);
    ~BrowseMetaWidget() override;

    void setModel(MetaDataModel *model);
    BrowseMetaView *metaView() const { return m_view; }
    void setSelectionController(ContainerSelectionListener *controller) { m_controller = controller; }
    // Without one found as the parent, the search never limits the counts.
    void setSearchSource(OrganizeSearchCondition *source) { m_search = source; }

    // One entry per pane, from the top.
    const QList<RefinementStrings> &refinementStrings() const { return m_refinements; }
    const QList<QList<QString>> &refinementPaths() const { return m_paths; }
    const QList<QList<QString>> &refinementNames() const { return m_names; }
    // Every pane's and the tree's, AND-ed catalogue by catalogue.
    RefinementStrings refinementString() const;
    QMap<QString, bool> pathsInPlay() const;
    // The panes' labels, from the top (what the user reads).
    QStringList paneTexts() const;

    // --- RefinementPanel ---
    // Replaces the panes, unless the refinements are those of the panes already.
    void setRefinements(const QList<RefinementStrings> &refinements, const QList<QList<QString>> &paths,
                        const QList<QList<QString>> &names) override;
    void selectPaths(const QList<QString> &paths) override;

    // The catalogue folders, with or without their subfolders, that limit the counts while "Link
    // to Catalogs" is checked.
    void useContainers(const QList<DbID> &containers, bool recursive);
    bool isCountingSelection() const;
    // Sets up the tree model's container again from the panes, the folders and the search.
    void updateNContainerAsset();

    QCheckBox *countCheckBox() const { return m_countCheck; }
    QPushButton *refineButton() const { return m_refineButton; }

public slots:
    // Locks a refinement as a new pane: the given one, or without one the tree's current selection
    // (and then clears the tree). Nothing is selected, or no catalogue mounted: no pane.
    void doRefine(const RefinementStrings &refine = RefinementStrings(), const QList<QString> &paths = {},
                  const QList<QString> &names = {});
    // A pane's "X": removes that pane.
    void removeRefine();
    void countControlChanged(int state);

private:
    void setupUI();
    void removePane(qsizetype pane);

    BrowseMetaView *m_view = nullptr;
    QFrame *m_topBar = nullptr;
    QFrame *m_refinementArea = nullptr;
    QCheckBox *m_countCheck = nullptr;
    QPushButton *m_refineButton = nullptr;
    QList<RefinementStrings> m_refinements;
    QList<QList<QString>> m_paths;
    QList<QList<QString>> m_names;
    QList<QFrame *> m_panes;
    OrganizeSearchCondition *m_search;
    QList<DbID> m_countingContainers;
    bool m_recursive = false;
    ContainerSelectionListener *m_controller = nullptr;
};
