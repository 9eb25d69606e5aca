#pragma once

// The metadata of the shared corpus's files as the program reads it: a JPEG's EXIF block and
// IPTC record, a TIFF's or DNG's directories through libtiff.

#include "ExifList.h"
#include "ExifTestFiles.h"
#include "JpegTestFiles.h"
#include "PhotoshopResources.h"
#include "TestSupport.h"
#include "iccjpeg.h"

#include <QDir>
#include <QStringList>

namespace lumoratest {

// The corpus files whose metadata the tests read: every JPEG, the camera TIFF and the DNGs.
inline QStringList corpusMetadataFiles()
{
    const QString root = testImagesDir();
    QStringList files;
    for (const char *folder : {"/jpeg/camera", "/jpeg/exiftool"})
        for (const QString &name : QDir(root + QLatin1String(folder)).entryList({"*.jpg", "*.JPG"}, QDir::Files, QDir::Name))
            files << root + QLatin1String(folder) + u'/' + name;
    files << root + QStringLiteral("/tiff/Olympus_D450Z_P3110005.TIF");
    for (const QString &name : QDir(root + QStringLiteral("/raw")).entryList({"*.dng"}, QDir::Files, QDir::Name))
        files << root + QStringLiteral("/raw/") + name;
    return files;
}

// Reads a corpus file's metadata into the list; false when the program finds none.
inline bool readCorpusMetadata(const QString &path, ExifList &list)
{
    if (!path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
        return list.loadExif(MString(path)) == 0;
    QByteArray exif;
    QByteArray iptc;
    withSavedMarkers(readBytes(path), [&](j_decompress_ptr cinfo) {
        const JOCTET *block = nullptr;
        unsigned int length = 0;
        if (read_exif_block(cinfo, &block, &length))
            exif = QByteArray(reinterpret_cast<const char *>(block), qsizetype(length));
        QByteArray app13;
        if (read_iptc_profile(cinfo, app13) && app13.size() > 14)
            iptc = photoshopResource(app13.constData() + 14, app13.size() - 14, kIptcResourceId);
    });
    bool read = false;
    if (!exif.isEmpty())
        if (TIFF *tiff = openTiffBytes(exif))
            read = list.loadExifCommon(tiff) == 0;
    if (!iptc.isEmpty())
        read = list.parseIPTC(iptc.constData(), int(iptc.size())) || read;
    return read;
}

} // namespace lumoratest
