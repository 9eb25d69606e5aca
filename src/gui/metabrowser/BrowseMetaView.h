#pragma once

#include "RefinementStrings.h"

#include <QItemSelectionModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeView>

class BrowseItem;
class BrowseMetaView;
class ContainerSelectionListener;

// The selection model of the metadata browser's tree. It lets through only requests that change
// what is selected, and brackets each of them with the container selection controller's reports
// (about to change, then changed, with the view's adding flag), so that the controller records one
// undoable container change per real change; after the report the command stack hears of the
// catalogue tree's selection. While the browser panel's own change is open (reports held, see
// BrowseMetaView::holdReports) the selection still changes and nobody is told.
//
// Whether a request changes anything is found out on a twin selection model over the same
// model, which receives every request this one receives: it has the same pending state (a
// range being extended with Shift), so a request is judged as Qt will carry it out.
class MetaSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    // A child of the view, which it goes with.
    MetaSelectionModel(QAbstractItemModel *model, BrowseMetaView *view);

    using QItemSelectionModel::select;
    // The full paths of the selected items, range by range.
    QList<QString> selectedPaths() const;

public slots:
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;

private:
    QPointer<BrowseMetaView> m_view;
    QItemSelectionModel m_twin;
};

// The tree view of the metadata browser, over a MetaDataModel and painted by a
// BrowseDisplayDelegate; its selection model is a MetaSelectionModel, which the tool box installs.
// Expanding a branch asks the model to count its children, collapsing stops it. The selected
// values make a refinement of the thumbnail view: per mounted catalog one condition over the
// Container row C, values under one parent OR-ed and the groups of different parents AND-ed, each
// group a membership of the version in the live Browse rows of the parent's node:
//   C.childID in (select childid from Browse where id = 7 and remove = 0 and (value = 'x' or value = 'y'))
// The values are quoted literals, which the container binds, so a value matches only itself; a
// parent a catalog lacks gives that catalog the never-true " 0 " for its group. A top-level item
// (Rating, Keywords, Photo Info) is a field rather than a value: the fields selected make one group,
// a version with a live row anywhere in one of their branches:
//   C.childID in (select childid from Browse where remove = 0 and id in (select id from MetaData
//                 where path = 'Root of All Meta;Rating' or (path > '...;Rating;' and path < '...;Rating<')))
//
// Besides the refinement, the selection reads as full paths (what undo stores and restores) and
// as readable names (the refinement panes' labels). GUI thread only.
class BrowseMetaView : public QTreeView
{
    Q_OBJECT

public:
    explicit BrowseMetaView(QWidget *parent = nullptr, const char *name = nullptr);
    ~BrowseMetaView() override;

    // Connects expanding and collapsing to the model's counting.
    void setModel(QAbstractItemModel *model) override;

    RefinementStrings refinementString() const;
    QStringList refinementDisplayStringList() const;
    QList<QString> pathString() const;
    // Selects exactly the selection and makes its first index current; the selection model's
    // filter and reports apply.
    void forceSelection(const QItemSelection &selection);
    // The items of the full paths (those the tree holds) as one selection.
    QItemSelection selectionOfPaths(const QList<QString> &paths) const;

    ContainerSelectionListener *selectionController() const { return m_controller; }
    void setSelectionController(ContainerSelectionListener *controller) { m_controller = controller; }
    // Set by a press with Control alone: the next reported change adds to the other views'
    // selections instead of replacing them.
    bool isAddingSelection() const { return m_addingSelection; }
    void setAddingSelection(bool adding) { m_addingSelection = adding; }
    // Set when the refinement panes changed; the controller clears it once it recounted.
    bool refinementDirty() const { return m_refinementDirty; }
    void setRefinementDirty(bool dirty) { m_refinementDirty = dirty; }
    // While held, selection changes are not reported: the browser panel holds them while its own
    // change is open, so that clearing the tree inside it opens no second change.
    bool reportsHeld() const { return m_reportsHeld > 0; }
    void holdReports(bool hold) { m_reportsHeld += hold ? 1 : -1; }

    // Height of every shown row and three rows more; the width of a scroll area.
    QSize sizeHint() const override;

public slots:
    // The panes changed: marks their paths in the tree, tells of it and clears the selection.
    void refinementUpdated(const QMap<QString, bool> &pathsInPlay);

signals:
    void containerSelectionChanged(QWidget *view, bool addSelection);

protected slots:
    void expanded(const QModelIndex &index);
    void collapsed(const QModelIndex &index);
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    BrowseItem *itemOf(const QModelIndex &index) const;
    // The items of the selection model's selected indexes, in their order.
    QList<const BrowseItem *> selectedItems() const;

    bool m_addingSelection = false;
    bool m_refinementDirty = false;
    int m_reportsHeld = 0;
    ContainerSelectionListener *m_controller = nullptr;
};
