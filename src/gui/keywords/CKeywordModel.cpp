/*
 * Presents the controller's keyword tree to views with name, shortcut, private flag and number of
 * sets as columns. It does not change keywords itself: setData and dropMimeData pass the request
 * to the controller. A drag carries keywords as XML, and a drop reads them back as new objects
 * that are then added or moved. Code that takes a keyword out has to bracket the removal with
 * beginRemove and endRemove. The completer at the end translates between indexes and keyword
 * paths.
 */
#include "CKeywordModel.h"

#include "CKeyword.h"
#include "CKeywordsController.h"
#include "Commander.h"
#include "Globals.h"
#include "MUndoStack.h"
#include "ScribeMimeData.h"
#include "ShortcutClash.h"
#include "XMLPropertyScribe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeySequence>
#include <QMimeData>
#include <QTreeView>

#include <memory>

const char *const CKeywordModel::kMimeType = "application/marlet-keyword-list";

namespace {

constexpr int kUserRole = Qt::UserRole;

} // namespace

template class NodeTreeModel<CKeyword, CKeywordsController>;

CKeywordModel::CKeywordModel(CKeywordsController *controller) : NodeTreeModel(controller) {}

int CKeywordModel::columnCount(const QModelIndex &) const
{
    return kColumns;
}

QVariant CKeywordModel::data(const QModelIndex &index, int role) const
{
    // The validity check comes first because itemAt is also used for an invalid parent, as in
    // dropMimeData, where it has to yield a keyword.
    const CKeyword *keyword = index.isValid() ? itemAt(index) : nullptr;
    if (!keyword)
        return QVariant();
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole || role == kUserRole;
    switch (index.column()) {
    case 0:
        return text ? QVariant(keyword->name()) : QVariant();
    case 1:
        // The key goes out as a QKeySequence, which the hotkey delegate shows in native form; it
        // comes back to setData as portable text.
        return text ? QVariant(keyword->hotkey()) : QVariant();
    case 2:
        return role == Qt::CheckStateRole ? QVariant(keyword->isPrivate() ? Qt::Checked : Qt::Unchecked) : QVariant();
    case 3:
        if (!text)
            return QVariant();
        // A keyword in no set shows an empty cell rather than 0.
        return keyword->setCount() > 0 ? QVariant(keyword->setCount()) : QVariant(QString());
    default:
        return QVariant();
    }
}

Qt::ItemFlags CKeywordModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the empty area of the view, so keywords can be dropped there to
    // reach the top level.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Name and shortcut are edited as text and the private flag by its check box. The set count is
    // derived, so it gets neither flag.
    if (index.column() <= 1)
        flags |= Qt::ItemIsEditable;
    else if (index.column() == 2)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant CKeywordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Keywords");
    case 1:
        return tr("Shortcut");
    case 2:
        return tr("Private");
    case 3:
        return tr("Sets");
    default:
        return QVariant();
    }
}

bool CKeywordModel::setHotkey(CKeyword *keyword, const QString &text)
{
    // Empty text gives an empty sequence, which means no shortcut.
    const QKeySequence key(text, QKeySequence::PortableText);
    const QString path = keyword->path();
    // The function passed in captures the path and key by reference, so it is valid only during
    // this call. The result becomes setData's answer: on false no dataChanged is sent.
    return assignShortcut(m_controller, m_controller->setsController(), key, keyword->hotkey(),
                          QCoreApplication::translate("QObject", "keyword shortcut"),
                          [&] { m_controller->setKeywordHotkey(path, key); });
}

bool CKeywordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    CKeyword *keyword = itemAt(index);
    if (!keyword)
        return false;
    bool changed = false;
    if (role == Qt::EditRole && index.column() == 1) {
        changed = setHotkey(keyword, value.toString());
    } else if (role == Qt::EditRole && index.column() == 0) {
        // A name edit counts as changed without a comparison, unlike the private flag below, which
        // stops early when nothing differs.
        m_controller->setKeywordName(keyword, value.toString());
        changed = true;
    } else if (role == Qt::CheckStateRole && index.column() == 2) {
        // Qt::Checked is 2, so the value 2 makes the keyword private, while 0 and the partial
        // state 1 do not.
        const bool isPrivate = value.toInt() == Qt::Checked;
        if (isPrivate == keyword->isPrivate())
            return false;
        m_controller->setKeywordPrivate(keyword->path(), isPrivate);
        changed = true;
    }
    if (changed) {
        // The command found the keyword by path; it is still the one the index carries.
        emit dataChanged(index, index);
    }
    return changed;
}

QStringList CKeywordModel::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType), QStringLiteral("text/plain")};
}

Qt::DropActions CKeywordModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QMimeData *CKeywordModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QObject *> keywords;
    for (const QModelIndex &index : indexes) {
        CKeyword *keyword = index.isValid() ? itemAt(index) : nullptr;
        // A selected row contributes an index for each selected column, all carrying the same
        // node. The check keeps the keyword from being dragged several times.
        if (keyword && !keywords.contains(keyword))
            keywords.append(keyword);
    }
    return scribeMimeData(keywords, kMimeType);
}

bool CKeywordModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                 const QModelIndex &parent)
{
    if (!data || !(action & (Qt::CopyAction | Qt::MoveAction)))
        return false;
    CXMLPropertyScribe scribe;
    bool parsed = false;
    // The own format is preferred; plain text is accepted if it parses as the same XML, and other
    // text is refused.
    if (data->hasFormat(QString::fromLatin1(kMimeType)))
        parsed = scribe.fromByteArray(data->data(QString::fromLatin1(kMimeType)));
    else if (data->hasText())
        parsed = scribe.fromByteArray(data->text().toUtf8());
    if (!parsed)
        return false;
    QList<QObject *> keywords;
    if (!scribe.importXML(keywords, &CKeyword::createKeyword)) {
        // A failed import may already have made some keywords, and nobody else owns them yet.
        qDeleteAll(keywords);
        return false;
    }
    // On a drop directly onto an item Qt passes row -1, which lies outside the children and so
    // means append.
    CKeyword *target = itemAt(parent);
    qDebug().nospace() << "CKeywordModel::dropMimeData: row = " << row << ", col = " << column
                       << "parent = " << target->name() << ", action = " << action;
    if (action & Qt::CopyAction)
        return m_controller->addKeywords(keywords, target, row);
    // The dropped keywords are copies read from XML. Their stored path became their internal path,
    // which tells which tree keyword a copy stands for.
    return m_controller->moveKeywords(keywords, target, row);
}

bool CKeywordModel::removeRows(int row, int count, const QModelIndex &parent)
{
    qDebug().nospace() << "CKeywordModel::removeRows: row = " << row << ", count = " << count
                       << "parent = " << itemAt(parent)->name();
    // After a move drag the view asks for the source rows to be removed. The controller's
    // moveKeywords is responsible for the move, so nothing is removed here and true merely
    // satisfies the view.
    return true;
}

void CKeywordModel::beginRemove(CKeyword *keyword)
{
    // Call this while the keyword is still among its parent's children, because the row is read
    // from there. First and last row are the same, as Qt's range is inclusive.
    beginRemoveRows(createModelIndex(keyword->parent()), keyword->row(), keyword->row());
}

void CKeywordModel::endRemove()
{
    endRemoveRows();
}

void CKeywordModel::dataWillChange(CKeyword *, CKeyword *)
{
    // Qt expects layoutChanged once the change is done; it is not sent here.
    emit layoutAboutToBeChanged();
}

CKeywordCompleter::CKeywordCompleter(QAbstractItemModel *model, QObject *parent) : QCompleter(model, parent) {}

QString CKeywordCompleter::pathFromIndex(const QModelIndex &index) const
{
    // QCompleter passes an index of its source model, so that model has to be one whose indexes
    // carry keywords.
    const auto *keyword = index.isValid() ? static_cast<const CKeyword *>(index.internalPointer()) : nullptr;
    return keyword ? keyword->path() : QString();
}

QStringList CKeywordCompleter::splitPath(const QString &path) const
{
    // This is the counterpart of pathFromIndex: ";Places;Fr" becomes "Places" and "Fr", so the
    // completer goes down to Places and matches "Fr" among its children.
    return CKeyword::levelsOf(path);
}
