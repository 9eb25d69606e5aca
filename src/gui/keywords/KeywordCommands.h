#pragma once

#include "Commander.h"
#include "MCommand.h"

#include <QKeySequence>
#include <QList>
#include <QString>

class CKeyword;
class CKeywordsController;
class QObject;

// The six undoable changes of the keyword tree. None holds a keyword of the tree: each keeps
// paths and its own copies, and finds the keywords again by path at every redo and undo, so it
// outlives the deletion and return of keywords by other commands. A step that cannot find its
// keyword fails; the stack then reports it and keeps the command. Redo and undo go through the
// controller's direct operations, which tell the model and emit the controller's signals.

// A new keyword ("New Keyword", "New Keyword 2", ...) or dropped copies under a parent.
class CKeywordAddCmd : public MCommand
{
public:
    // One new keyword, opened for editing once added.
    CKeywordAddCmd(CKeywordsController *controller, CKeyword *parent);
    // The dropped keywords (owned from here on) at the row (-1 appends). Invalid without a
    // parent or keywords, or when a name is taken under the parent.
    CKeywordAddCmd(CKeywordsController *controller, CKeyword *parent, const QList<QObject *> &keywords, int row);
    ~CKeywordAddCmd() override;

    bool redo() override;
    bool undo() override;
    bool isValid() const { return m_valid; }

private:
    CKeywordsController *m_controller;
    QString m_parentPath;
    QList<CKeyword *> m_templates;
    int m_row = -1;
    bool m_editAfterAdding = false;
    bool m_valid = true;
};

class CKeywordHotkeyCmd : public MCommand
{
public:
    CKeywordHotkeyCmd(CKeywordsController *controller, const QString &path, const QKeySequence &key);

    bool redo() override;
    bool undo() override;

private:
    bool setKey(const QKeySequence &key);

    CKeywordsController *m_controller;
    QString m_path;
    QKeySequence m_oldKey;
    QKeySequence m_newKey;
};

// Dropped copies standing for tree keywords (their internal paths name them) moved under a new
// parent. Invalid without a parent or keywords, when a keyword the copies name is missing, when
// a name is taken under the new parent, or when the new parent lies in a moved keyword's own
// subtree.
class CKeywordMoveCmd : public MCommand
{
public:
    CKeywordMoveCmd(CKeywordsController *controller, CKeyword *parent, const QList<QObject *> &keywords, int row);
    ~CKeywordMoveCmd() override;

    bool redo() override;
    bool undo() override;
    bool isValid() const { return m_valid; }

private:
    CKeywordsController *m_controller;
    QString m_parentPath;
    QList<CKeyword *> m_keywords;
    QList<int> m_oldRows;
    int m_row = -1;
    bool m_valid = true;
};

class CKeywordNameCmd : public MCommand
{
public:
    CKeywordNameCmd(CKeywordsController *controller, const CKeyword *keyword, const QString &name);

    bool redo() override;
    bool undo() override;

private:
    CKeywordsController *m_controller;
    QString m_path;
    QString m_name;
};

class CKeywordPrivateCmd : public MCommand
{
public:
    CKeywordPrivateCmd(CKeywordsController *controller, const QString &path, bool isPrivate);

    bool redo() override;
    bool undo() override;

private:
    bool setFlag(bool isPrivate);

    CKeywordsController *m_controller;
    QString m_path;
    bool m_private;
};

// Removes keywords with their subtrees; a keyword below another in the list goes with that one.
// Undo puts copies back at their rows, in list order.
class CKeywordRemoveCmd : public MCommand
{
public:
    CKeywordRemoveCmd(CKeywordsController *controller, const QList<CKeyword *> &keywords);
    ~CKeywordRemoveCmd() override;

    bool redo() override;
    bool undo() override;

private:
    CKeywordsController *m_controller;
    QList<CKeyword *> m_copies;
    QStringList m_parentPaths;
    QList<int> m_rows;
};
