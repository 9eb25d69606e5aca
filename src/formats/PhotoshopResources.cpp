#include "PhotoshopResources.h"

#include <QtEndian>

#include <cstring>

namespace {

bool knownSignature(const char *bytes)
{
    for (const char *signature : {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"})
        if (std::memcmp(bytes, signature, 4) == 0)
            return true;
    return false;
}

} // namespace

QByteArray photoshopResource(const char *data, qsizetype length, quint16 id)
{
    qsizetype position = 0;
    // Signature, id, the shortest name and the size.
    while (data && length - position >= 12 && knownSignature(data + position)) {
        const auto *record = reinterpret_cast<const uchar *>(data + position);
        const quint16 recordId = qFromBigEndian<quint16>(record + 4);
        const qsizetype nameBytes = (1 + qsizetype(record[6]) + 1) & ~qsizetype(1);
        const qsizetype sizeAt = position + 6 + nameBytes;
        if (length - sizeAt < 4)
            break;
        const quint32 size = qFromBigEndian<quint32>(data + sizeAt);
        const qsizetype dataAt = sizeAt + 4;
        if (qsizetype(size) > length - dataAt)
            break;
        if (recordId == id)
            return QByteArray(data + dataAt, qsizetype(size));
        position = dataAt + qsizetype(size) + qsizetype(size % 2);
    }
    return {};
}
