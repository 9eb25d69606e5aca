#pragma once

#include "LibRawFile.h"

#include <QByteArray>
#include <QString>

#include <memory>

class LibRaw;

// LibRaw itself, reading one file in the calling process. Only the LibRaw helper program
// (lumora-libraw-helper) makes these: LibRaw is not hardened against damaged files (one flipped
// bit of a CFAPattern entry ends a process inside its directory parser), so the program asks the
// helper through LibRawFile and a crash ends the helper alone.
//
// Every refusal names what the file is: a variant without a 2 x 2 colour-filter mosaic (Canon's
// sRAW and mRAW, linear or Foveon data), data that ends early or is damaged, a raster larger
// than the file could hold.
class LibRawSession
{
public:
    LibRawSession();
    ~LibRawSession();
    LibRawSession(const LibRawSession &) = delete;
    LibRawSession &operator=(const LibRawSession &) = delete;

    // Reads the structure and metadata of a file, or of a file's bytes (kept by the object).
    // False, with the reason in error(), when LibRaw cannot read it or it holds no 2 x 2 mosaic
    // of three colours; identified() then says whether the facts still hold its metadata.
    bool open(const QString &path);
    bool open(const QByteArray &bytes);
    // Decodes the mosaic; false, with the reason, when the data ends early, is damaged or does
    // not decode.
    bool unpack();
    // The embedded JPEG preview; false when the file has none or LibRaw could not open it.
    bool jpegPreview(QByteArray &jpeg);
    // The unpacked mosaic, rawHeight rows of rawWidth samples one after the other; it may be
    // LibRaw's own block, valid while this object is and has not read another file.
    QByteArray mosaic() const;

    bool identified() const { return m_identified; }
    const LibRawFile::Facts &facts() const { return m_facts; }
    const QString &error() const { return m_error; }

private:
    bool takeFacts();
    bool fail(const QString &reason);

    std::unique_ptr<LibRaw> m_raw;
    QByteArray m_bytes;
    LibRawFile::Facts m_facts;
    QString m_error;
    qint64 m_fileSize = 0;
    bool m_damaged = false;
    bool m_identified = false;
};
