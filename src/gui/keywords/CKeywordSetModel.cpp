/*
 * Feeds the view from the sets and takes its edits. A row stands for either a set or an entry,
 * told apart by which of setOf and entryOf yields an object, and reading and editing both branch
 * on that. Values are read straight from the object, with no cache to keep in step. Edits are
 * handed to the controller, so a cell shows a new name or key once the set itself has changed. The
 * row structure comes from the shared base model.
 */
#include "CKeywordSetModel.h"

#include "ShortcutClash.h"

#include "CKeyword.h"
#include "CKeywordModel.h"
#include "CKeywordSet.h"
#include "CKeywordSetsController.h"

#include <QApplication>
#include <QKeySequence>
#include <QPalette>
#include <QTreeView>

// Counterpart of the extern template declaration in the header. It must stay in exactly one source
// file.
template class EntrySetModel<KeywordSetFamily>;

const char *const CKeywordSetModel::kSetMimeType = "application/marlet-kwset-list";

CKeywordSetModel::CKeywordSetModel(CKeywordSetsController *controller)
    : EntrySetModel(controller)
{
}

int CKeywordSetModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant CKeywordSetModel::data(const QModelIndex &index, int role) const
{
    const CKeywordSet *set = setOf(index);
    const CKeyword *entry = entryOf(index);
    // Past this check a null set means the row is an entry, so the code below dereferences entry
    // without testing it again.
    if (!set && !entry)
        return QVariant();
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
    if (index.column() == 0) {
        if (text)
            return set ? set->name() : entry->name();
        // The full path tells apart entries of equal name. The leading separator is cut:
        // ";Places;France" shows as "Places;France".
        if (role == Qt::ToolTipRole && entry)
            return entry->internalPath().mid(entry->internalPath().startsWith(u';') ? 1 : 0);
        return QVariant();
    }
    if (index.column() == 1) {
        // The value is a QKeySequence rather than text, for display and editing alike.
        if (text)
            return QVariant::fromValue(set ? set->hotkey() : entry->hotkey());
        // An entry's shortcut is the tree keyword's: shown, but edited in the keyword tree.
        if (role == Qt::ForegroundRole && entry) {
            const QTreeView *view = m_controller->view();
            const QPalette palette = view ? view->window()->palette() : QApplication::palette();
            return palette.color(QPalette::Disabled, QPalette::Text);
        }
    }
    return QVariant();
}

bool CKeywordSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    CKeywordSet *set = setOf(index);
    if (index.column() == 1) {
        // The delegate hands the key as portable text; a key-sequence value converts the same way.
        if (set) {
            const QKeySequence key = value.metaType().id() == QMetaType::QKeySequence
                                             ? value.value<QKeySequence>()
                                             : QKeySequence(value.toString(), QKeySequence::PortableText);
            // A key another holder has is taken only when the user agrees; declined, the cell
            // keeps its key.
            return assignShortcut(m_controller->keywordsController(), m_controller, key, set->hotkey(),
                                  QCoreApplication::translate("QObject", "keyword set shortcut"),
                                  [&] { m_controller->setHotkey(set, key); });
        }
        return true;
    }
    // Only sets are renamed here; an entry's name follows its tree keyword, so an entry row falls
    // through to false.
    if (index.column() == 0 && set) {
        m_controller->setName(set, value.toString());
        return true;
    }
    return false;
}

QVariant CKeywordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Sets/Keywords");
    if (section == 1)
        return tr("Shortcut");
    return QVariant();
}
