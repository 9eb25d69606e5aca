#pragma once

#include <QString>

class QIODevice;

// The lens model that Canon's maker note names (tag 0x0095), as the camera wrote it, in the TIFF
// structure at the base offset of the device: a CR2 (base 0) or a JPEG's EXIF block. Canon's
// bodies wrote it there years before EXIF had a field for the lens, and a raw's LibRaw spells it
// its own way. Outside data: a structure that does not hold it, or holds it damaged, answers an
// empty text (a read error with a debug line); the name is cut as every lens name read is.
QString canonLensModel(QIODevice &device, unsigned int baseOffset);
