/*
 * Translates between Qt's item model calls and the controller's tree of items. Each index carries
 * a CSettingsItem pointer that data and setData cast back, so an index is good only as long as its
 * item lives, and a rebuild of the tree must be bracketed by a reset. A changed check mark goes
 * from setData to the controller; setData emits no signal itself, and repainting comes through
 * dataChanged.
 */
#include "CSettingsTreeModel.h"

#include "CSettingsItem.h"
#include "CSettingsTreeController.h"

CSettingsTreeModel::CSettingsTreeModel(CSettingsTreeController *controller) : m_controller(controller) {}

CSettingsItem *CSettingsTreeModel::treeRoot() const
{
    return m_controller ? m_controller->getRootItem() : nullptr;
}

void CSettingsTreeModel::dataChanged(CSettingsItem *first, CSettingsItem *last)
{
    // A reset makes attached views drop their selection and expanded groups, so pass two items
    // when only a range changed.
    if (!first || !last) {
        beginResetModel();
        endResetModel();
        return;
    }
    const QModelIndex from = createModelIndex(first);
    const QModelIndex to = createModelIndex(last);
    // A root stands for the whole tree: Qt takes an invalid range as nothing, so the layout
    // change repaints the groups' settings and the rest.
    if (from.isValid() && to.isValid())
        emit QAbstractItemModel::dataChanged(from, to);
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

int CSettingsTreeModel::columnCount(const QModelIndex &) const
{
    return m_controller && m_controller->doHideValuesColumn() ? 1 : 2;
}

QVariant CSettingsTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole))
        return QVariant();
    const CSettingsItem *item = static_cast<CSettingsItem *>(index.internalPointer());
    // The value column answers with an invalid variant, which tells views and the delegate that
    // the cell has no check mark.
    if (role == Qt::CheckStateRole)
        return index.column() == 0 ? QVariant(int(item->isEnabled())) : QVariant();
    // Names carry the doubled ampersand that Qt captions need to show a single one. A tree cell
    // shows its text as it is, so "A && B" becomes "A & B" here.
    if (index.column() == 0)
        return QString(item->displayName()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (index.column() == 1)
        return item->value();
    return QVariant();
}

bool CSettingsTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    m_controller->setItemEnabled(static_cast<CSettingsItem *>(index.internalPointer()),
                                 Qt::CheckState(value.toInt()));
    return true;
}

QVariant CSettingsTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Setting");
    if (section == 1)
        return tr("Value");
    return QVariant();
}

Qt::ItemFlags CSettingsTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const bool readOnly = m_controller->isReadOnly();
    // Without the two user-check flags CTristateItemDelegate does not step the mark, which is how
    // read-only mode blocks changes.
    if (index.column() == 0)
        return readOnly ? Qt::ItemIsEnabled
                        : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate | Qt::ItemIsSelectable;
    if (index.column() == 1)
        return readOnly ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::NoItemFlags;
}
