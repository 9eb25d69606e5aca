#include "CKeywordSetModel.h"

#include "ShortcutClash.h"

#include "CKeyword.h"
#include "CKeywordModel.h"
#include "CKeywordSet.h"
#include "CKeywordSetsController.h"
#include "ScribeMimeData.h"
#include "XMLPropertyScribe.h"

#include <QApplication>
#include <QDebug>
#include <QKeySequence>
#include <QMimeData>
#include <QPalette>
#include <QTreeView>

const char *const CKeywordSetModel::kSetMimeType = "application/marlet-kwset-list";

namespace {

QObject *itemOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<QObject *>(index.internalPointer()) : nullptr;
}

} // namespace

CKeywordSetModel::CKeywordSetModel(CKeywordSetsController *controller)
    : QAbstractItemModel(nullptr), m_controller(controller)
{
}

CKeywordSet *CKeywordSetModel::setOf(const QModelIndex &index)
{
    return qobject_cast<CKeywordSet *>(itemOf(index));
}

CKeyword *CKeywordSetModel::entryOf(const QModelIndex &index)
{
    return qobject_cast<CKeyword *>(itemOf(index));
}

QModelIndex CKeywordSetModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (parent.isValid()) {
        CKeywordSet *set = setOf(parent);
        CKeyword *entry = set ? set->keyword(row) : nullptr;
        return entry ? createIndex(row, column, static_cast<QObject *>(entry)) : QModelIndex();
    }
    CKeywordSet *set = m_controller->getSet(row);
    return set ? createIndex(row, column, static_cast<QObject *>(set)) : QModelIndex();
}

QModelIndex CKeywordSetModel::parent(const QModelIndex &index) const
{
    CKeyword *entry = entryOf(index);
    CKeywordSet *set = entry ? entry->parentSet() : nullptr;
    if (!set)
        return QModelIndex();
    return createIndex(m_controller->row(set), 0, static_cast<QObject *>(set));
}

int CKeywordSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_controller->setCount();
    const CKeywordSet *set = setOf(parent);
    return set ? set->keywordCount() : 0;
}

int CKeywordSetModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant CKeywordSetModel::data(const QModelIndex &index, int role) const
{
    const CKeywordSet *set = setOf(index);
    const CKeyword *entry = entryOf(index);
    if (!set && !entry)
        return QVariant();
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
    if (index.column() == 0) {
        if (text)
            return set ? set->name() : entry->name();
        if (role == Qt::ToolTipRole && entry)
            return entry->internalPath().mid(entry->internalPath().startsWith(u';') ? 1 : 0);
        return QVariant();
    }
    if (index.column() == 1) {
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

QStringList CKeywordSetModel::mimeTypes() const
{
    return {QString::fromLatin1(CKeywordModel::kMimeType), QString::fromLatin1(kSetMimeType)};
}

QMimeData *CKeywordSetModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QObject *> sets;
    QList<QObject *> entries;
    for (const QModelIndex &index : indexes) {
        qDebug() << "mimeData: row = " << index.row();
        if (CKeywordSet *set = setOf(index); set && !sets.contains(set))
            sets.append(set);
        else if (CKeyword *entry = entryOf(index); entry && !entries.contains(entry))
            entries.append(entry);
    }
    // Sets and keywords are not dragged together.
    if (!sets.isEmpty() && !entries.isEmpty())
        return nullptr;
    if (!entries.isEmpty())
        return scribeMimeData(entries, CKeywordModel::kMimeType);
    if (!sets.isEmpty())
        return scribeMimeData(sets, kSetMimeType);
    return nullptr;
}

bool CKeywordSetModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                    const QModelIndex &parent)
{
    if (!data || (action != Qt::CopyAction && action != Qt::MoveAction))
        return false;
    if (data->hasFormat(QString::fromLatin1(CKeywordModel::kMimeType)))
        return dropKeywords(data->data(QString::fromLatin1(CKeywordModel::kMimeType)), action, row, column, parent);
    if (data->hasFormat(QString::fromLatin1(kSetMimeType)))
        return dropSets(data->data(QString::fromLatin1(kSetMimeType)), action, row, column, parent);
    return false;
}

bool CKeywordSetModel::dropKeywords(const QByteArray &bytes, Qt::DropAction action, int row, int column,
                                    const QModelIndex &parent)
{
    CKeywordSet *set = setOf(parent);
    CXMLPropertyScribe scribe;
    if (!set || !scribe.fromByteArray(bytes))
        return false;
    QList<QObject *> keywords;
    if (!scribe.importXML(keywords, &CKeyword::createKeyword)) {
        qDeleteAll(keywords);
        return false;
    }
    qDebug().nospace() << "CKeywordSetModel::dropMimeData: row = " << row << ", col = " << column
                       << "parent = " << set->name() << ", action = " << action;
    if (action == Qt::CopyAction)
        return m_controller->addKeywords(keywords, set, row);
    // An entry stands for a tree keyword; moving the keyword into a set means nothing.
    qDeleteAll(keywords);
    return m_controller->moveKeywords({}, set, row);
}

bool CKeywordSetModel::dropSets(const QByteArray &bytes, Qt::DropAction action, int row, int column,
                                const QModelIndex &parent)
{
    if (parent.isValid())
        return false;
    CXMLPropertyScribe scribe;
    if (!scribe.fromByteArray(bytes))
        return false;
    qDebug().noquote() << QString::fromUtf8(scribe.toByteArray(2));
    QList<QObject *> sets;
    if (!scribe.importXML(sets, &CKeywordSet::createKeywordSet)) {
        qDeleteAll(sets);
        return false;
    }
    qDebug().nospace() << "CKeywordSetModel::dropMimeData: row = " << row << ", col = " << column
                       << ", action = " << action;
    if (action == Qt::CopyAction)
        return m_controller->addSets(sets, row);
    const bool moved = m_controller->moveSets(sets, row);
    qDeleteAll(sets);
    return moved;
}

Qt::DropActions CKeywordSetModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::ItemFlags CKeywordSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (entryOf(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.column() <= 1)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool CKeywordSetModel::removeRows(int, int, const QModelIndex &)
{
    return true;
}

QModelIndex CKeywordSetModel::createModelIndex(CKeywordSet *set, CKeyword *entry) const
{
    if (entry && entry->parentSet()) {
        const int row = entry->parentSet()->row(entry);
        return row >= 0 ? createIndex(row, 0, static_cast<QObject *>(entry)) : QModelIndex();
    }
    if (set) {
        const int row = m_controller->row(set);
        return row >= 0 ? createIndex(row, 0, static_cast<QObject *>(set)) : QModelIndex();
    }
    return QModelIndex();
}

void CKeywordSetModel::dataChanged(CKeywordSet *first, CKeywordSet *last)
{
    if (!first)
        return;
    if (!last)
        last = first;
    const int from = m_controller->row(first);
    const int to = m_controller->row(last);
    if (from < 0 || to < 0)
        return;
    for (int column = 0; column < 2; ++column)
        emit QAbstractItemModel::dataChanged(createIndex(from, column, static_cast<QObject *>(first)),
                                             createIndex(to, column, static_cast<QObject *>(last)));
}

void CKeywordSetModel::dataChanged(CKeyword *entry)
{
    const QModelIndex index = createModelIndex(nullptr, entry);
    if (!index.isValid())
        return;
    for (int column = 0; column < 2; ++column) {
        const QModelIndex cell = index.siblingAtColumn(column);
        emit QAbstractItemModel::dataChanged(cell, cell);
    }
}

void CKeywordSetModel::beginRemove(CKeywordSet *set)
{
    const int row = m_controller->row(set);
    beginRemoveRows(QModelIndex(), row, row);
}

void CKeywordSetModel::beginRemove(CKeyword *entry)
{
    CKeywordSet *set = entry->parentSet();
    const int row = set->row(entry);
    beginRemoveRows(createModelIndex(set, nullptr), row, row);
}

void CKeywordSetModel::endRemove()
{
    endRemoveRows();
}

void CKeywordSetModel::beginInsert(CKeywordSet *set, int first, int last)
{
    beginInsertRows(createModelIndex(set, nullptr), first, last);
}

void CKeywordSetModel::endInsert()
{
    endInsertRows();
}
