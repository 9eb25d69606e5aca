#pragma once

#include "EntrySetList.h"
#include "KeywordSetFamily.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CKeyword;
class CKeywordSet;
class CKeywordSetModel;
class CKeywordSetsWidget;
class CKeywordsController;
class QTreeView;

// Owns the keyword sets, reads them from and writes them to the keyword-set file, turns the
// user's gestures into undoable commands on the application command stack, carries out the
// changes those commands ask for (the direct operations, do... and setItem...), keeps the sets'
// entries in step with the keyword tree and applies keywords of a set to the selected versions.
// GUI thread only. The list of sets, its file and the gestures on whole sets are the shared set
// list's (EntrySetList.h).
//
// The view is the keyword manager's set tree; its model, a CKeywordSetModel over this
// controller, is told of every structural change. Without a view the sets still change, and the
// gestures that read a selection do nothing.
//
// Entries follow the tree: a rename or move of a keyword re-paths every entry at or below its
// former path, and a deleted keyword takes its entries with it. A tree keyword's list of sets
// holds exactly the sets with an entry for it, so the keyword tree's "Sets" count stays right.
//
// The file is the user home's "locale/<language code>/keywordSets.xml", read once when the
// controller is made. A file there that cannot be read is moved aside and the user is told, as
// the keywords file is; should the move fail, saves to the file are refused for this run.
class CKeywordSetsController : public QObject, public EntrySetList<KeywordSetFamily>
{
    Q_OBJECT

public:
    // The keyword-set file of the user home and the interface language.
    explicit CKeywordSetsController(CKeywordsController *keywords);
    // The given file instead.
    CKeywordSetsController(CKeywordsController *keywords, const QString &file);
    ~CKeywordSetsController() override;

    static QString keywordSetFile();
    CKeywordsController *keywordsController() const { return m_keywords; }

    virtual void setView(QTreeView *view);
    virtual QTreeView *view() const { return m_view; }
    // The view's model, when it is a set model; null otherwise.
    CKeywordSetModel *setModel() const override;

    // Every set's first entry with that internal path, in set order.
    QList<CKeyword *> findKeywords(const QString &path) const;

    // --- Gestures beside the set list's: each builds a command and pushes it ---
    // Dropped entries (owned from here on) for the set at the row (-1 appends); false, with them
    // deleted, when refused.
    virtual bool addKeywords(const QList<QObject *> &keywords, CKeywordSet *set, int row);
    // Entries are copies of tree keywords: moving them means nothing. False.
    virtual bool moveKeywords(const QList<QObject *> &keywords, CKeywordSet *set, int row);
    virtual bool removeKeywords(const QList<QObject *> &keywords);
    virtual void setHotkey(CKeywordSet *set, const QKeySequence &key);
    // Applies the keyword list ("Places;France, -People") to the selected versions as one "Add
    // Keywords" step.
    virtual void postKeywords(const QString &keywords);
    // Gives every set with a shortcut its action for the panel, which its key brings the set up
    // in; the panel is kept (guarded) for the actions of later shortcuts.
    void registerActions(CKeywordSetsWidget *panel);
    CKeywordSetsWidget *panel() const;

    // --- Direct operations: what the commands' redo and undo call ---
    // The set (owned from here on) at the row; outside the list it is appended.
    virtual void doAddSet(CKeywordSet *set, int row);
    virtual bool doRemoveSet(CKeywordSet *set);
    // The entries (owned from here on) at the row of the set (-1 appends).
    virtual bool doAddKeywords(const QList<QObject *> &keywords, CKeywordSet *set, int row);
    // The first entry of the path in the first set of the name.
    virtual bool doRemoveKeyword(const QString &setName, const QString &path);
    virtual void setItemName(CKeywordSet *set, const QString &name);
    virtual void setItemHotkey(CKeywordSet *set, const QKeySequence &key);

    virtual void synchronizeKeywords();
    // Links the set's entries to the tree; entries whose keywords the tree lacks are dropped.
    virtual void synchronizeSet(CKeywordSet *set);

public slots:
    virtual void updateKeywordName(const CKeyword *keyword, QString oldName);
    virtual void updateKeywordHotkey(const CKeyword *keyword);
    virtual void updateKeywordPath(const CKeyword *keyword, QString oldPath);
    virtual void keywordDeleted(QString path);

signals:
    void setCountChanged(int count);
    void setNameChanged(CKeywordSet *set, QString name);
    void hotkeyChanged(CKeywordSet *set);
    // The sets were reordered.
    void setsMoved();

private:
    QTreeView *setsTree() const override { return m_view; }
    void start();
    // The tree keyword an entry's path names; null for none and for the invisible root.
    CKeyword *treeKeyword(const QString &path) const;
    // Re-links the entry to the parent of the tree keyword its path names.
    void relink(CKeyword *entry);
    // Takes the entry out of its set with the model's notices, deletes it, and withdraws the set
    // from the tree keyword when it holds no other entry for it.
    bool removeEntry(CKeywordSet *set, CKeyword *entry);
    // Drops the set from the tree keyword's list when it holds no entry of the path.
    void withdraw(CKeywordSet *set, const QString &path);
    // The entries at or below the former path take the new one.
    void repath(const QString &oldPath, const QString &newPath);
    void refreshEntry(CKeyword *entry);
    void refreshTreeKeyword(CKeyword *keyword);
    void refreshSet(CKeywordSet *set);

    CKeywordsController *m_keywords;
    QPointer<QTreeView> m_view;
    QPointer<CKeywordSetsWidget> m_panel;
};

extern template class EntrySetList<KeywordSetFamily>;
