#include "CIptcData.h"

#include "XMLPropertyScribe.h"

namespace {

// The scribe makes each nested field element a child of the field read before it.
ITreeObject *makeChildIptcData(ITreeObject *parent)
{
    return new CIptcData(QString(), qobject_cast<CIptcData *>(parent));
}

const bool kChildMakerRegistered = [] {
    CTreeObjectFactory::registerChildMaker(QByteArrayLiteral("CIptcData"), makeChildIptcData);
    return true;
}();

} // namespace

CIptcData::CIptcData(const QString &name, CIptcData *parent) : m_name(name), m_parent(parent)
{
    Q_UNUSED(kChildMakerRegistered);
}

CIptcData::CIptcData(const CIptcData *other)
{
    if (!other)
        return;
    m_name = other->m_name;
    m_expanded = other->m_expanded;
    m_internalPath = other->m_internalPath;
    m_parentSet = other->m_parentSet;
    for (const CIptcData *child : other->m_children) {
        auto *copied = new CIptcData(child);
        adopt(copied);
        m_children.append(copied);
    }
}

CIptcData::~CIptcData()
{
    qDeleteAll(m_children);
}

QObject *CIptcData::createIptcData()
{
    return new CIptcData(QString(), nullptr);
}

void CIptcData::setName(const QString &name)
{
    if (m_parent)
        m_parent->updateChildName(this, name);
    m_name = name;
}

QString CIptcData::path() const
{
    return m_parent ? m_parent->path() + u';' + m_name : QString();
}

CIptcData *CIptcData::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

void CIptcData::adopt(CIptcData *child)
{
    child->m_parent = this;
    m_index.insert(child->m_name, child);
}

void CIptcData::addChild(ITreeObject *object, int row)
{
    auto *child = qobject_cast<CIptcData *>(object);
    if (!child)
        return;
    if (row < 0 || row >= m_children.size())
        m_children.append(child);
    else
        m_children.insert(row, child);
    adopt(child);
}

void CIptcData::addChildren(const QList<CIptcData *> &children, int row)
{
    const bool inside = row >= 0 && row < m_children.size();
    int at = row;
    for (CIptcData *child : children) {
        if (!child)
            continue;
        if (inside)
            m_children.insert(at++, child);
        else
            m_children.append(child);
        adopt(child);
    }
}

int CIptcData::row() const
{
    return m_parent ? int(m_parent->m_children.indexOf(const_cast<CIptcData *>(this))) : 0;
}

void CIptcData::updateChildName(CIptcData *child, const QString &name)
{
    if (!m_children.contains(child))
        return;
    m_index.remove(child->m_name, child);
    m_index.insert(name, child);
}

CIptcData *CIptcData::find(QStringList &parts) const
{
    if (parts.isEmpty())
        return nullptr;
    const QString first = parts.takeFirst();
    const QList<CIptcData *> candidates = findChild(first);
    if (!candidates.isEmpty() && parts.isEmpty())
        return candidates.first();
    for (const CIptcData *candidate : candidates) {
        QStringList rest = parts;
        if (CIptcData *found = candidate->find(rest))
            return found;
    }
    return nullptr;
}
