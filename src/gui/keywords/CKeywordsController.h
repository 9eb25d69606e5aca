#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CKeyword;
class CKeywordModel;
class CKeywordSetsController;
class QCompleter;
#include <QTreeView>

#include "UserLocaleFile.h"

// Owns the keyword tree, reads it from and writes it to the keywords file, turns the user's
// gestures into undoable commands on the application command stack, carries out the tree changes
// those commands ask for (the direct operations, do... and setItem...), keeps the keywords'
// shortcut actions, and applies keywords to versions. GUI thread only.
//
// The view is the tree view of the keyword manager; its model, a CKeywordModel over this
// controller, is told of every structural change. Without a view the tree still changes, and
// the gestures that read a selection do nothing.
//
// The keywords file is the user home's "locale/<language code>/keywords.xml", read once when the
// controller is made. A file there that cannot be read is moved aside ("keywords.xml.unreadable",
// then "...-2" and on) and the user is told; the tree starts empty and a later save never
// replaces the user's file. Should the move fail, saves to the file are refused for this run.
class CKeywordsController : public QObject
{
    Q_OBJECT

public:
    // The keywords file of the user home and the interface language.
    CKeywordsController();
    // The given keywords file instead.
    explicit CKeywordsController(const QString &file);
    ~CKeywordsController() override;

    // The user home's keywords file for the current interface language.
    static QString keywordFile();
    // A name beside the file at which nothing exists: "<file>.unreadable", then "-2", "-3", ...
    static QString asideName(const QString &file);
    // Moves an unreadable file to its aside name and tells the user: the kept text with the file
    // and the aside name, or the blocked text with the file when the move failed (then false).
    static bool keepAside(const QString &file, const QString &title, const QString &kept, const QString &blocked);
    // Pushes one "Add Keywords" step of the list (already normalised) onto the versions the top
    // tool bar's commands take; false, pushing nothing, without versions or keywords.
    static bool pushKeywordChange(const QString &list);
    QString file() const { return m_file; }

    virtual CKeyword *getRoot() const { return m_root; }
    virtual void setView(QTreeView *view);
    virtual QTreeView *view() const { return m_view; }
    // The view's model, when it is a keyword model; null otherwise.
    CKeywordModel *keywordModel() const;

    // --- Gestures: each builds a command and pushes it ---
    // Normalises the name as a keyword list and pushes a rename when it differs.
    virtual void setKeywordName(CKeyword *keyword, const QString &name);
    virtual void setKeywordPrivate(const QString &path, bool isPrivate);
    virtual void setKeywordHotkey(const QString &path, const QKeySequence &key);
    // Dropped copies (owned from here on) under the parent at the row (-1 appends); false, with
    // the copies deleted, when the add is refused.
    virtual bool addKeywords(const QList<QObject *> &keywords, CKeyword *parent, int row);
    // Dropped copies standing for tree keywords (their internal paths name them), moved under
    // the parent at the row; false when refused or when the move did not complete.
    virtual bool moveKeywords(const QList<QObject *> &keywords, CKeyword *parent, int row);
    // Removes the tree keywords the copies' internal paths name; no command, no signals.
    virtual bool removeKeywords(const QList<QObject *> &keywords);
    virtual void applyKeyword(const CKeyword *keyword);
    // Applies the keyword list ("Places;France,People") to the selected versions as one
    // "Add Keywords" step.
    virtual void applyKeywords(const QString &keywords);
    // The keyword of the path (";Places;France" or "Places;France"); "" is the root.
    virtual CKeyword *findKeyword(const QString &path) const;
    // Completes keyword paths over the view's model; null without a view.
    virtual QCompleter *createCompleter(QObject *parent);
    // Makes the keyword the view's current item and opens its name for editing.
    virtual void beginEdit(CKeyword *keyword);
    virtual void pushAddKeyword(CKeyword *parent);
    virtual void pushRemoveKeywords(const QList<CKeyword *> &keywords);

    // Who holds the key among the queues, copy sets, window actions and keyword actions ("KW: "
    // and the name); empty when nobody does.
    QString shortcutOwner(const QKeySequence &key) const;
    // The keyword sets standing on this tree (they register themselves), so that a key a set
    // holds can be taken for a keyword; null when none do.
    CKeywordSetsController *setsController() const { return m_sets; }
    void setSetsController(CKeywordSetsController *sets) { m_sets = sets; }

    // --- Direct operations: what the commands' redo and undo call ---
    // Inserts the keywords (owned from here on) at the row; keywords that come back with a
    // shortcut nobody else holds get their actions.
    virtual void doAddKeywords(CKeyword *parent, const QList<CKeyword *> &keywords, int row);
    virtual void doRemoveKeywords(const QStringList &paths);
    // False for a keyword outside the tree and for a parent inside the keyword's own subtree.
    virtual bool doMoveKeyword(CKeyword *parent, CKeyword *keyword, int row);
    virtual bool doMoveKeywords(CKeyword *parent, const QList<CKeyword *> &keywords, int row);
    virtual void setItemName(CKeyword *keyword, const QString &name);
    virtual void setItemPrivate(CKeyword *keyword, bool isPrivate);
    virtual void setItemHotkey(CKeyword *keyword, const QKeySequence &key);

    virtual bool loadKeywords();
    // Gives the keyword and its subtree their shortcut actions; a keyword whose key another
    // holder has keeps the key unbound (stored, without an action).
    virtual void registerActions(CKeyword *keyword);
    virtual void postKeywordPathChanged(CKeyword *keyword, CKeyword *parent);
    virtual void postKeywordDeleted(CKeyword *keyword);

    // Whether the tree changed since it was read or last saved to the keywords file.
    bool isDirty() const { return m_dirty; }
    // Writes the tree to the keywords file when it changed (or always). A failure is told the
    // user once (until a save works again), the changes stay, and the save is tried again at the
    // next change (userlocalefile::saveChanges). True when nothing is left unsaved.
    bool saveChanges(bool evenUnchanged = false);
    // The same at the end of the run: while the save fails the user is asked whether to try
    // again.
    bool saveChangesAtExit();

public slots:
    virtual void addKeyword();
    virtual void addChildKeyword();
    virtual void removeKeyword();
    // Writes the tree to the path, or to the keywords file for a null path; false, with a log
    // line, when it was not written whole.
    virtual bool saveKeywords(const QString &path);
    bool saveKeywords() { return saveKeywords(QString()); }

signals:
    void keywordNameChanged(const CKeyword *pKeyword, QString sOldName);
    void keywordHotkeyChanged(const CKeyword *pKeyword);
    void keywordPathChanged(const CKeyword *pKeyword, QString sOldPath);
    void keywordDeleted(QString sPath);

private:
    void start();
    // Moves an unreadable keywords file to a free name beside it and tells the user.
    void keepAside();
    // The keyword of the first selected row of the view, the root when that row has none; null
    // without a selection or a view.
    CKeyword *firstSelected() const;
    QList<CKeyword *> selectedKeywords() const;
    void refresh(CKeyword *keyword);
    // Takes the keyword out of its parent, telling the model around the removal.
    void detach(CKeyword *keyword);
    bool keyHeldByOther(const QKeySequence &key) const;

    CKeyword *m_root = nullptr;
    QPointer<QTreeView> m_view;
    CKeywordSetsController *m_sets = nullptr; // cleared by the sets when they go
    QString m_file;
    bool m_dirty = false;
    // The keywords file could not be moved aside: it is never written over.
    bool m_fileBlocked = false;
    userlocalefile::UnsavedChanges m_unsaved;
};
