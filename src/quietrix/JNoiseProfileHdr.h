#pragma once

#include "QtlessString.h"

#include <vector>

// A descriptive field of a profile header: a value and whether it is present. An absent field
// carries the type's empty value.
template <typename T>
struct JMetaField {
    T value{};
    bool present = false;

    void set(const T &v)
    {
        value = v;
        present = true;
    }
};

// One named value of a header field, as the profile's text header names it.
struct JEnumName {
    JEnumName() = default;
    JEnumName(int id, const qtless::QString &name) : id(id), name(name) {}

    int id = 0;
    qtless::QString name;
};
using JEnumNameList = std::vector<JEnumName>;

class JEnumNames
{
public:
    // The name of the first entry of table with this id, or defaultName.
    static qtless::QString lookupName(int id, const JEnumNameList &table, const qtless::QString &defaultName);
    // Builds exifLightSourceNames; the first call of the process does it, later ones return.
    static void init();
};

// The EXIF light sources by their LightSource tag values; filled by JEnumNames::init and only
// read afterwards.
extern JEnumNameList exifLightSourceNames;

// The optional descriptive fields of a noise profile: the camera and the shot. Every field
// starts empty and absent; copies copy values and present flags alike. Constructing the first
// header builds the name tables, exactly once however many threads construct headers at once;
// they are only read afterwards.
struct JNoiseProfileHdr {
    JNoiseProfileHdr();
    static void initEnumNames();

    // The names the text header gives illuminant (a copy of the EXIF light sources),
    // sharpness, contrast and saturation (lowest .. highest) and quality.
    static JEnumNameList illumNames;
    static JEnumNameList hiLoNames;
    static JEnumNameList qualityNames;

    JMetaField<qtless::QString> maker;
    JMetaField<qtless::QString> model;
    JMetaField<qtless::QString> film;
    JMetaField<int> iso;
    JMetaField<int> multisampling;
    JMetaField<float> shutterspeed;
    JMetaField<float> exposurecomp;
    JMetaField<int> megapixels;
    JMetaField<int> quality;
    JMetaField<int> sharpness;
    JMetaField<int> illuminant;
    JMetaField<int> contrast;
    JMetaField<int> saturation;
    JMetaField<float> temperature;
    JMetaField<qtless::QString> colorspace;
    JMetaField<qtless::QString> author;
    JMetaField<qtless::QString> comment;
};

// The version of the text header's XML.
extern const char *const TxtVersion;
