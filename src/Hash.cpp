#include "Hash.h"

#include <QCryptographicHash>
#include <QFile>

void Hash(const MString &path, MString &digest)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    QFile file(path.qstring());
    if (file.open(QIODevice::ReadOnly))
        md5.addData(&file); // read in pieces: the digest is the same as of the whole file at once
    const QByteArray bytes = md5.result();
    QString text;
    text.reserve(2 * bytes.size());
    for (char byte : bytes)
        text += QString::number(static_cast<unsigned char>(byte), 32);
    digest = text;
}
