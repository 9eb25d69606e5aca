/*
 * Holds one profile path as a property, with a parameterless factory through which entries are
 * created while reading.
 */
#include "SoftProofingData.h"

#include <QFileInfo>

SoftProofingData::SoftProofingData(const QString &path) : m_profileFullPath(path) {}

QString SoftProofingData::profileFileName() const
{
    return QFileInfo(m_profileFullPath).fileName();
}

QObject *SoftProofingData::createSoftProofingData()
{
    return new SoftProofingData;
}
