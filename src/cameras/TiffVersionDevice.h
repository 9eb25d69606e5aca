#pragma once

#include <QIODevice>

#include <memory>

class QFile;

// A read-only view of a TIFF-structured file that shows the version number 42 in its header
// whatever the file holds. libtiff refuses other numbers, and Panasonic's raw files carry 85 in
// an otherwise standard structure. Every other byte is the file's. Owns the file.
class TiffVersionDevice : public QIODevice
{
public:
    // The file must be open for reading; littleEndian is the header's byte order.
    TiffVersionDevice(std::unique_ptr<QFile> file, bool littleEndian);
    ~TiffVersionDevice() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<QFile> m_file;
    char m_version[2];
};
