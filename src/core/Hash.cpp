#include "Hash.h"

#include "MString.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstdint>
#include <cstring>

namespace {

std::uint16_t read16(const unsigned char *p, bool swap)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return swap ? __builtin_bswap16(v) : v;
}

} // namespace

void HashMDF(const MString &path, MString &digest)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    QFile file(path.qstring());
    if (file.open(QIODevice::ReadOnly)) {
        // Read in pieces; a read that fails part way counts like a file that cannot be opened.
        if (!md5.addData(&file))
            md5.reset();
        file.close();
    }
    const QByteArray bytes = md5.result();
    QString text;
    text.reserve(2 * bytes.size());
    for (char c : bytes)
        text += QString::number(static_cast<unsigned char>(c), 32);
    digest = text;
}

void Hash(const MString &path, MString &digest)
{
    HashMDF(path, digest);
}

bool validateTIFFDirectory(const unsigned char *buffer, std::ptrdiff_t length, const unsigned char *directory,
                           bool swap)
{
    // Work with offsets from the buffer's start, so that a directory pointer outside the buffer
    // is refused without forming pointers past it.
    if (!buffer || !directory || length <= 0)
        return false;
    const auto bufferAddress = reinterpret_cast<std::uintptr_t>(buffer);
    const auto directoryAddress = reinterpret_cast<std::uintptr_t>(directory);
    if (directoryAddress < bufferAddress)
        return false;
    const std::uintptr_t start = directoryAddress - bufferAddress;
    const auto end = static_cast<std::uintptr_t>(length);
    if (start >= end || end - start <= 2) // the first entry must begin before the end
        return false;

    const unsigned count = read16(directory, swap);
    // Entries and the 4-byte link, with at least one byte of the buffer after them.
    if (6 + 12 * std::uintptr_t(count) >= end - start)
        return false;

    for (unsigned i = 0; i < count; ++i) {
        const std::uint16_t type = read16(directory + 4 + 12 * i, swap);
        if (type < 1 || type > 12)
            return false;
    }
    return true;
}
