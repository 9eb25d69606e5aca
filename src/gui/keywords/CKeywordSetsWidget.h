#pragma once

#include <QItemSelection>
#include <QPointer>
#include <QWidget>

class CKeywordManager;
class CKeywordSet;
#include <QComboBox>
class QPushButton;
class QTreeView;

// The keyword sets panel of the tool forms (the form loader makes it where a form names the class
// "CKeywordSetsWidget"): a combo box in the enclosing dock panel's title bar chooses the set, the
// tree lists its keywords, and "Manage..." opens the keyword manager. Selecting a keyword applies
// it at once to the selected versions; with Control held it is taken off them. A set's shortcut
// brings the set up here. The panel does not show which keywords the hot version carries: a
// change of the hot version only empties its selection, so one click applies a keyword again.
//
// The set-up that needs the keyword manager (the model, the shortcuts) is done at the first show;
// the manager is held guarded, and it holds the panel the same way.
class CKeywordSetsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CKeywordSetsWidget(QWidget *parent = nullptr);
    ~CKeywordSetsWidget() override;

    QComboBox *comboBox() const { return m_combo; }
    QTreeView *treeView() const { return m_tree; }
    QPushButton *manageButton() const { return m_manage; }

public slots:
    void showManager();
    // Refills the combo box from the sets, keeping its position, and roots the tree at its set.
    void updateMenu();
    void comboSelectionChanged(int index);
    void treeSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void deselect();
    void activateSet(const CKeywordSet *set);

protected:
    void showEvent(QShowEvent *event) override;

private:
    CKeywordManager *manager() const;
    void setRoot(int position);

    QTreeView *m_tree;
    QPushButton *m_manage;
    // Handed to the enclosing dock panel as its title widget; deleted with this panel when no
    // panel took it.
    QPointer<QComboBox> m_combo;
    bool m_firstShow = true;
    bool m_deselecting = false;
};
