#include "MError.h"

#include <QDebug>

MError::MError(const QString &message, eType type, const QString &file, int line)
    : m_message(message), m_type(type), m_file(file), m_line(line)
{
}

MError::MError(const QString &message, int type, const QString &file, int line)
    : MError(message, eType(type), file, line)
{
}

MError::~MError() = default;

QString MError::errorMessage() const
{
    // Plain substitution, one value at a time, in order: a message that itself holds "%2"
    // must not be expanded again, so the arguments go in through one multi-arg call.
    return QStringLiteral("MError: type = %1, \"%2\" in file %3:%4")
        .arg(QString::number(int(m_type)), m_message, m_file, QString::number(m_line));
}

void MError::printMessage() const
{
    qDebug("%s", errorMessage().toLocal8Bit().constData());
}
