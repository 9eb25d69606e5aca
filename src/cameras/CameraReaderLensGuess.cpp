// The reader's lens guess record: what the EXIF list says of the camera, the lens and the shot.

#include "CameraReader.h"

#include "ExifList.h"

namespace {

// Fields of the EXIF list (group 0), as the lens database reads them.
constexpr int kExifMake = 0;
constexpr int kExifModel = 1;
constexpr int kExifAperture = 18;
constexpr int kExifFocalLength = 21;
constexpr int kExifFocalMax = 46;
constexpr int kExifFocalMin = 47;

float number(const ExifList &exif, int id)
{
    bool found = false;
    const double value = exif.getDouble(id, 0, found);
    return found ? float(value) : 0.0f;
}

} // namespace

LensGuessInfo_tag CameraReader::lensGuessFromExif(const ExifList &exif)
{
    LensGuessInfo_tag guess;
    bool found = false;
    const QString make = exif.getString(kExifMake, 0, found).qstring().trimmed();
    if (found && !make.isEmpty())
        guess.make = MString(make);
    const QString model = exif.getString(kExifModel, 0, found).qstring().trimmed();
    if (found && !model.isEmpty())
        guess.model = MString(model);
    guess.focal = number(exif, kExifFocalLength);
    guess.minFocal = number(exif, kExifFocalMin);
    guess.maxFocal = number(exif, kExifFocalMax);
    guess.aperture = number(exif, kExifAperture);
    return guess;
}
