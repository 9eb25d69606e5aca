#pragma once

#include "EntrySetWindow.h"

#include <QModelIndexList>

#include <memory>

class CHotkeyDelegate;
class CKeyword;
class CKeywordManager;
class CKeywordModel;
class CKeywordSetModel;
class QTreeView;
class Ui_KeywordManager;

// The Keyword Manager window: the keyword tree on the left and the keyword sets on the right of
// a splitter, each with small buttons to add and remove, and "Export..." writing the keyword
// tree to a file of the user's choice. Names and shortcuts are edited in place; keywords and
// sets move by drag and drop. The edits are the controllers' commands on the application command
// stack, whose Undo and Redo the window takes from the main window at its first show. Leaving the
// window saves both files; its size is kept under "KeywordManagerWidget".
class CKeywordManagerWidget : public EntrySetWindow
{
    Q_OBJECT

public:
    CKeywordManagerWidget(QWidget *parent, CKeywordManager *manager);
    // Saves the files whose content changed.
    ~CKeywordManagerWidget() override;

    CKeywordModel *keywordModel() const { return m_keywordModel.get(); }
    CKeywordSetModel *setsModel() const { return m_setModel.get(); }
    QTreeView *keywordTreeView() const;
    QModelIndexList selectedKeywordRows() const;
    QWidget *findButton(const char *name) const;

    // Applies the stored expanded flags to the trees, without writing them back.
    void expandKeywords();
    void expandKeyword(CKeyword *keyword);
    void expandSets();

public slots:
    void addKeyword();
    void addChildKeyword();
    void removeKeyword();
    void saveKeywords();
    void exportKeywords();
    void addSet();
    void removeSets();
    void expandedKeyword(const QModelIndex &index);
    void collapsedKeyword(const QModelIndex &index);
    void expandedSet(const QModelIndex &index);
    void collapsedSet(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void saveOnLeaving() override { saveKeywords(); }
    void setUpTree(QTreeView *tree, CHotkeyDelegate *delegate);

    std::unique_ptr<Ui_KeywordManager> m_ui;
    CKeywordManager *m_manager;
    std::unique_ptr<CKeywordModel> m_keywordModel;
    std::unique_ptr<CKeywordSetModel> m_setModel;
    bool m_firstShow = true;
    CHotkeyDelegate *m_keywordDelegate;
    CHotkeyDelegate *m_setDelegate;
};
