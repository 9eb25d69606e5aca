/*
 * Builds the field tree from the field display and resolves paths against it. loadIptcData() makes
 * parentless nodes and hands them to doAddIptcData(), which brackets the change with notices to
 * the window's model so that its views follow; without a window the tree is built the same way,
 * silently.
 */
#include "CIptcDataController.h"

#include "CIptcData.h"
#include "CIptcDataManagerWidget.h"
#include "CIptcDataModel.h"
#include "IptcDataDisplay.h"

#include <QCoreApplication>

CIptcDataController::CIptcDataController() : m_root(new CIptcData(QString(), nullptr)) {}

CIptcDataController::~CIptcDataController()
{
    delete m_root;
}

void CIptcDataController::setView(CIptcDataManagerWidget *view)
{
    m_view = view;
}

CIptcDataManagerWidget *CIptcDataController::view() const
{
    return m_view;
}

CIptcData *CIptcDataController::findIptcData(const QString &path) const
{
    if (path.isEmpty())
        return m_root;
    // ";TIFFTAG_MAKE" splits into an empty part and "TIFFTAG_MAKE"; the empty part names no field,
    // so it is dropped and both spellings search alike.
    QStringList parts = path.split(u';', Qt::KeepEmptyParts);
    if (path.startsWith(u';'))
        parts.removeFirst();
    return m_root->find(parts);
}

// Nodes are appended and nothing is cleared first, so each call adds the whole list again; the
// window calls it once.
bool CIptcDataController::loadIptcData()
{
    const IptcDataDisplay display;
    const QString misc = QCoreApplication::translate("IptcDataDisplay", "Misc");
    QList<CIptcData *> nodes;
    for (const QString &name : display.properties()) {
        QString label = display.getDisplayName(name);
        if (label.isEmpty())
            label = name;
        // The IPTC creation date is listed beside the file names rather than with the texts.
        const QString group = name == QLatin1String("Date") ? misc : display.getGroupName(name);
        if (!group.isEmpty())
            label = group + u':' + label;
        auto *node = new CIptcData(name, nullptr);
        node->setDisplayName(label);
        nodes.append(node);
    }
    doAddIptcData(m_root, nodes, -1);
    return true;
}

void CIptcDataController::doAddIptcData(CIptcData *parent, const QList<CIptcData *> &nodes, int row)
{
    if (!parent || nodes.isEmpty())
        return;
    // The range is worked out before the insertion, which changes the child count: appending two
    // nodes to three children announces rows 3 to 4.
    const int first = row < 0 || row > parent->childCount() ? parent->childCount() : row;
    const int last = first + int(nodes.size()) - 1;
    CIptcDataModel *model = m_view ? m_view->iptcDataModel() : nullptr;
    if (model)
        model->beginInsert(parent, first, last);
    parent->addChildren(nodes, row);
    if (model) {
        model->endInsert();
        model->dataChanged(parent, parent);
    }
}
