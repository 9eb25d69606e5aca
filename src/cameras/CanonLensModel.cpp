/*
 * Follows a chain of TIFF directories, from the first to the EXIF one, to the maker note and to
 * the lens name in it. Each directory is parsed for just the one tag the next step needs, and a
 * missing link ends the walk with an empty text.
 */
#include "CanonLensModel.h"

#include "ExifReading.h"
#include "MError.h"
#include "Tiffer.h"

namespace {

constexpr unsigned short kExifPointer = 34665;
constexpr unsigned short kMakerNote = 37500;
constexpr unsigned short kCanonLensModel = 0x0095;

} // namespace

QString canonLensModel(QIODevice &device, unsigned int baseOffset)
{
    try {
        Tiffer structure(device, baseOffset);
        Tiffer::Ifd *first = structure.ifd(0);
        if (!first)
            return {};
        first->parse({kExifPointer}, false);
        if (!first->contains(kExifPointer) || !first->value(kExifPointer).isValid())
            return {};
        // The byte order is stated only in the TIFF header, so it is handed on to both nested
        // directories.
        const bool little = structure.littleEndian();
        Tiffer::Ifd exif(device, first->value(kExifPointer).toUInt(), baseOffset, little, 0);
        exif.parse({kMakerNote}, false);
        if (!exif.contains(kMakerNote) || exif.size(kMakerNote) == 0)
            return {};
        // Canon's maker note is a directory whose offsets count from the TIFF header, as the
        // EXIF directory's do.
        Tiffer::Ifd maker(device, exif.offset(kMakerNote), baseOffset, little, 0);
        maker.parse({kCanonLensModel}, false);
        QByteArray name;
        // A read that yields no bytes counts as no name.
        if (!maker.contains(kCanonLensModel) || maker.read(kCanonLensModel, name, false) <= 0)
            return {};
        return exifreading::lensName(name.constData(), std::size_t(name.size()));
    } catch (const MError &error) {
        // Only MError is handled here; other exceptions reach the caller.
        error.printMessage();
        return {};
    }
}
