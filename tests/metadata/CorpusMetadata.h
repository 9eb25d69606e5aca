#pragma once

// The metadata of the shared corpus's files as the program reads it (a JPEG's EXIF block and
// IPTC record, a TIFF's or DNG's directories through libtiff), and an output JPEG's markers.

#include "ExifList.h"
#include "ExifTestFiles.h"
#include "JpegTestFiles.h"
#include "PhotoshopResources.h"
#include "TestSupport.h"
#include "iccjpeg.h"
#include "tif_qt.h"

#include <QBuffer>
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

// An output JPEG as the output step writes one from the list: its EXIF block (little-endian),
// the IPTC record and the XMP packet in their application markers.
inline QByteArray jpegWithMetadata(const ExifList &list, const QByteArray &xmp)
{
    QByteArray block;
    QBuffer device(&block);
    device.open(QIODevice::ReadWrite);
    TIFF *tiff = TIFFQtOpenBorrowed(&device, "exif", "wl");
    EXPECT_TRUE(list.outputExifIFD(tiff, true));
    TIFFSetField(tiff, TIFFTAG_YCBCRPOSITIONING, YCBCRPOSITION_CENTERED);
    TIFFUnsetField(tiff, TIFFTAG_COMPRESSION); // a JPEG's EXIF block describes no image of its own
    TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + block;
    const QByteArray iptc = list.encodeIPTC();
    return encodeJpeg([&](j_compress_ptr cinfo) {
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()), unsigned(exif.size()));
        // The marker writer puts the "Photoshop 3.0" signature in front itself.
        if (!iptc.isEmpty())
            write_iptc_profile(cinfo, reinterpret_cast<const JOCTET *>(iptc.constData()) + 14, unsigned(iptc.size() - 14));
        EXPECT_TRUE(write_xmp_profile(cinfo, reinterpret_cast<const JOCTET *>(xmp.constData()), unsigned(xmp.size())));
    });
}

} // namespace lumoratest
