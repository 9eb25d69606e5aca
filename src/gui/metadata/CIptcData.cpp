/*
 * Builds metadata field nodes and finds them by path, taking one name per level down from a
 * starting node. Static initialisation also registers a maker under the class name, through which
 * the scribe creates nested nodes while it reads.
 */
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

template class NamedTreeNode<CIptcData, CIptcDataSet>;

CIptcData::CIptcData(const QString &name, CIptcData *parent) : NamedTreeNode(name, parent)
{
    Q_UNUSED(kChildMakerRegistered);
}

CIptcData::CIptcData(const CIptcData *other) : NamedTreeNode(QString(), nullptr)
{
    if (other)
        copyNode(other);
}

CIptcData::~CIptcData() = default;

QObject *CIptcData::createIptcData()
{
    return new CIptcData(QString(), nullptr);
}

QString CIptcData::path() const
{
    return m_parent ? m_parent->path() + u';' + m_name : QString();
}

// With two children named "A" and the parts "A", "B", the first "A" may have no "B", so the search
// goes on in the second. Each try gets its own copy of the remaining parts because the recursive
// call consumes its list.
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
