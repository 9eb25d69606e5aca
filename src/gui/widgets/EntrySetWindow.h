#pragma once

#include <QModelIndexList>
#include <QPointer>
#include <QSignalBlocker>
#include <QString>
#include <QTreeView>
#include <QWidget>

class QIcon;

// What the Keyword Manager and the Metadata Set Manager windows have alike: a tool window beside
// the main one, which does not keep the program running when the main window closes; its size
// kept in the application settings under its group (windowsizesetting), written as it hides; what
// it edits saved whenever the window is left (saveOnLeaving); and entries dragged from another
// view onto its set tree dropped as copies whatever the drag proposed, since the set model refuses
// to move the items an entry stands for.
class EntrySetWindow : public QWidget
{
    Q_OBJECT

public:
    // The stored size, applied; the current size, stored.
    virtual void readSettings();
    virtual void writeSettings();

    // The set tree, and the rows selected in it (column 0).
    QTreeView *setsTreeView() const;
    QModelIndexList selectedSetRows() const;

protected:
    EntrySetWindow(QWidget *parent, const QString &settingsGroup);

    // A small button's picture, from the system home's "images".
    static QIcon buttonIcon(const char *file);
    // The window's set tree, on which drops of the entry type from another view become copies;
    // with whileDragging the drag over the tree already proposes the copy.
    void copyEntriesDroppedOn(QTreeView *sets, const char *entryType, bool whileDragging);
    virtual void saveOnLeaving() = 0;

    // What both windows' trees are alike in: whole rows selected, several at once, dragged and
    // dropped with the indicator, alternating rows as the preferences say, and the first column
    // taking the room. A window adds its delegates and column widths.
    static void setUpEntryTree(QTreeView *tree);
    // The rows selected in a tree (column 0); none without a selection model.
    static QModelIndexList selectedRowsOf(const QTreeView *tree);

    // Applies the stored expanded flags of the node and the nodes below it to the tree, whose
    // index of a node indexOf gives; the root has no row of its own. The caller holds the tree's
    // signals, so that the flags are not written back.
    template <typename Node, typename IndexOf>
    static void applyNodesExpanded(QTreeView *tree, Node *node, const IndexOf &indexOf);
    // Applies the stored expanded flags of the sets to the set tree (copyEntriesDroppedOn's),
    // without writing them back.
    template <typename SetModel, typename Sets> void applySetsExpanded(SetModel *model, Sets *sets);

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_settingsGroup;
    QPointer<QTreeView> m_sets;
    const char *m_entryType = nullptr;
    bool m_whileDragging = false;
};

template <typename Node, typename IndexOf>
void EntrySetWindow::applyNodesExpanded(QTreeView *tree, Node *node, const IndexOf &indexOf)
{
    if (!node)
        return;
    if (node->parent())
        tree->setExpanded(indexOf(node), node->isExpanded());
    for (int row = 0; row < node->childCount(); ++row)
        applyNodesExpanded(tree, node->child(row), indexOf);
}

template <typename SetModel, typename Sets> void EntrySetWindow::applySetsExpanded(SetModel *model, Sets *sets)
{
    if (!m_sets)
        return;
    const QSignalBlocker blocker(m_sets);
    for (int row = 0; row < sets->setCount(); ++row) {
        auto *set = sets->getSet(row);
        m_sets->setExpanded(model->createModelIndex(set, nullptr), set->isExpanded());
    }
}
