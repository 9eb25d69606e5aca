#pragma once

// What exiftool reads of a region's text form: the record is written to a sidecar and the
// struct of its top-level schema returned, whatever exiftool names it (empty when none).

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace regiontest {

inline QJsonObject exiftoolRecord(const QString &packet, QByteArray *json = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("region.xmp"));
    lumoratest::writeBytes(path, packet.toUtf8());
    const QByteArray out = lumoratest::runTool(QStringLiteral("exiftool"), {"-j", "-struct", path});
    if (json)
        *json = out;
    const QJsonObject tags = QJsonDocument::fromJson(out).array().at(0).toObject();
    QJsonObject record;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.value().isObject())
            record = it.value().toObject();
    return record;
}

} // namespace regiontest
