#pragma once

#include <cstdint>

class CameraReader;
class SettingsLayer;

// What the exposure step needs of a layer's exposure table: the table asset implements this
// beside its asset base. The table holds 65536 entries, the output for each input sample, and has
// the exposure, highlight recovery, black point and contrast of the layer built in.
class ExposureTable
{
public:
    virtual ~ExposureTable();
    // Null while the asset has none.
    virtual const uint16_t *lut() const = 0;
    // Whether the table was built for these layer options, reader and raw flag.
    virtual bool isIdentical(const SettingsLayer *layer, const CameraReader *reader, bool raw) const = 0;
};
