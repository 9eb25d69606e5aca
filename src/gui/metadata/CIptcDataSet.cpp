#include "CIptcDataSet.h"

#include "CIptcData.h"

CIptcDataSet::CIptcDataSet(const QString &name) : m_name(name) {}

CIptcDataSet::CIptcDataSet(const CIptcDataSet *other)
{
    if (!other)
        return;
    m_name = other->m_name;
    m_expanded = other->m_expanded;
    for (const CIptcData *field : other->m_fields)
        addIptcData(new CIptcData(field));
}

CIptcDataSet::~CIptcDataSet()
{
    qDeleteAll(m_fields);
}

QObject *CIptcDataSet::createIptcDataSet()
{
    return new CIptcDataSet(QString());
}

CIptcData *CIptcDataSet::iptcData(int row) const
{
    return row >= 0 && row < m_fields.size() ? m_fields.at(row) : nullptr;
}

int CIptcDataSet::row(const CIptcData *field) const
{
    return int(m_fields.indexOf(const_cast<CIptcData *>(field)));
}

CIptcData *CIptcDataSet::findIptcData(const QString &path) const
{
    for (CIptcData *field : m_fields)
        if (field->internalPath() == path)
            return field;
    return nullptr;
}

void CIptcDataSet::addIptcData(CIptcData *field)
{
    if (!field)
        return;
    field->setParentSet(this);
    m_fields.append(field);
}

void CIptcDataSet::addIptcData(const QList<QObject *> &objects, int row)
{
    const bool inside = row >= 0 && row < m_fields.size();
    int at = row;
    for (QObject *object : objects) {
        auto *field = qobject_cast<CIptcData *>(object);
        if (!field)
            continue;
        field->setParentSet(this);
        if (inside)
            m_fields.insert(at++, field);
        else
            m_fields.append(field);
    }
}

bool CIptcDataSet::removeIptcData(CIptcData *field)
{
    if (!field || m_fields.removeAll(field) == 0)
        return false;
    delete field;
    return true;
}

bool CIptcDataSet::removeIptcData(const QString &path)
{
    return removeIptcData(findIptcData(path));
}

void CIptcDataSet::removeIptcData(const QList<CIptcData *> &fields)
{
    for (CIptcData *field : fields)
        removeIptcData(field);
}

QStringList CIptcDataSet::iptcDataList() const
{
    QStringList paths;
    for (const CIptcData *field : m_fields)
        paths << field->internalPath();
    return paths;
}

void CIptcDataSet::setIptcDataList(const QStringList &paths)
{
    qDeleteAll(m_fields);
    m_fields.clear();
    for (const QString &path : paths) {
        auto *field = new CIptcData(path.split(u';', Qt::KeepEmptyParts).constLast(), nullptr);
        field->setInternalPath(path);
        addIptcData(field);
    }
}
