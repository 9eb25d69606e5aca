/*
 * Reads Panasonic raw files: it identifies the camera, finds the sensor data and image area, and
 * supplies per-model colour and exposure values. readExif loads the metadata and then runs
 * parseMaker, which fills the members that describe the raw data: its size, offset, length,
 * packing and clip rectangle. Extraction relies on those members, so parseMaker must have
 * succeeded before extractRawData is called. The camera type together with a finer sub type,
 * resolved once from the model text, selects rows in the static tables for white balance, profile
 * and bias. RW2Reader shares all of this behaviour and differs in its name and its accepted
 * extensions.
 */
#include "PanasonicReader.h"

#include "BufferedPointer.h"
#include "CameraReaderFactory.h"
#include "ExifList.h"
#include "MError.h"
#include "Tiffer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <memory>

namespace {

// The camera table. Every row has the raw maximum 4095; the black and white texts come in the
// sets below, the thresholds in two.
#define PANA_A "100,0 200,0 400,0 800,0 1600,0 ", "100,3967 200,3967 400,3967 800,3967 1600,3967 "
// A lettered macro expands to two initialisers, the black text and the white text, so the comma
// between them is part of the row layout and must stay.
#define PANA_B "100,0 200,1 400,2 800,0 1600,0 ", "100,3967 200,3965 400,3963 800,3959 1600,3949 "
#define PANA_C "100,1 200,1 400,2 800,4 1250,4 ", "100,3968 200,3968 400,3968 800,4095 1250,4095 "
#define PANA_D "80,1 100,1 200,0 400,0 ", "80,3966 100,3966 200,3965 400,3962 "
#define PANA_E "100,1 200,1 400,1 800,1 1600,1 ", "100,3968 200,3967 400,3967 800,4095 1600,4095 "
#define PANA_F "100,0 200,0 400,0 800,0 1600,0 ", "100,4091 200,4091 400,4091 800,4091 1600,4091 "
#define PANA_G "100,15 200,15 400,15 800,15 1600,15 3200,15 ", "100,3988 200,3988 400,3988 800,3988 1600,3988 3200,3988 "
#define PANA_H "100,16 200,16 400,16 800,26 1600,37 ", "100,3982 200,3982 400,3982 800,4095 1600,4095 "
#define PANA_I "100,147 200,147 400,147 800,147 1600,147 ", "100,4095 200,4095 400,4095 800,4095 1600,4095 "
#define PANA_J "100,15 200,15 400,15 800,15 1600,15 3200,15 ", "100,3986 200,3986 400,3986 800,3986 1600,3986 3200,3986 "
#define PANA_K "100,15 200,15 400,15 800,15 1600,15 3200,15 ", "100,3967 200,3967 400,3967 800,3967 1600,3967 3200,3967 "
#define PANA_L "100,143 200,143 400,143 800,143 1600,143 3200,143 ", "100,4095 200,4095 400,4095 800,4095 1600,4095 3200,4095 "
#define PANA_M "100,16 200,16 400,16 800,20 1600,18 3200,17 ", "100,3974 200,3972 400,3969 800,3961 1600,4095 3200,4095 "
#define PANA_N "100,15 200,15 400,15 800,15 1600,15 3200,15 ", "100,3900 200,3900 400,3900 800,3900 1600,3900 3200,3900 "
#define PANA_O "100,0 200,0 400,0 800,0 1600,0 3200,0 ", "100,4095 200,4095 400,4095 800,4095 1600,4095 3200,4095 "
#define PANA_P "100,143 200,143 400,143 800,143 1600,143 ", "100,4095 200,4095 400,4095 800,4095 1600,4095 "
#define PANA_Q "100,143 200,143 400,143 800,143 1600,143 3200,143 6400,143 ", "100,4095 200,4095 400,4095 800,4095 1600,4095 3200,4095 6400,4095 "
#define PANA_T1 "100,172 800,225 1600,272 3200,472"
// The longer threshold text adds a 6400 entry. It goes with the rows that use PANA_Q, whose black
// and white texts also run to 6400.
#define PANA_T2 "100,172 800,225 1600,272 3200,472 6400,472"

// The first number is the camera type. Type 7 is shared by many models, which is why a separate
// sub type exists. The last row, with type -1 and null texts, marks the end, because cameras()
// hands out a bare pointer without a count.
const CameraTableRow s_panasonicCameras[] = {
    {5, 100, 4095, PANA_A, {0.55038f, 0.25f, 0.354563f}, PANA_T1, 1, 1, "DMC-L1"},
    {5, 100, 4095, PANA_B, {0.55038f, 0.25f, 0.354563f}, PANA_T1, 1, 1, "DIGILUX 3"},
    {5, 100, 4095, PANA_B, {0.55038f, 0.25f, 0.354563f}, PANA_T1, 1, 0, "DMC-LC1"},
    {6, 100, 4095, PANA_C, {0.514259f, 0.25f, 0.430608f}, PANA_T1, 1, 0, "DMC-FZ8"},
    {6, 100, 4095, PANA_C, {0.514259f, 0.25f, 0.430608f}, PANA_T1, 0, 1, "DMC-FZ18"},
    {1, 80, 4095, PANA_D, {0.427083f, 0.25f, 0.390152f}, PANA_T1, 1, 0, "DMC-FZ30"},
    {3, 100, 4095, PANA_E, {0.553232f, 0.25f, 0.413498f}, PANA_T1, 0, 1, "DMC-FZ50"},
    {3, 100, 4095, PANA_E, {0.553232f, 0.25f, 0.413498f}, PANA_T1, 0, 1, "V-LUX 1"},
    {2, 100, 4095, PANA_F, {0.433594f, 0.25f, 0.429688f}, PANA_T1, 1, 0, "DMC-LX1"},
    {2, 100, 4095, PANA_F, {0.433594f, 0.25f, 0.429688f}, PANA_T1, 1, 0, "D-LUX2"},
    {4, 100, 4095, PANA_F, {0.433594f, 0.25f, 0.429688f}, PANA_T1, 0, 1, "DMC-LX2"},
    {4, 100, 4095, PANA_F, {0.433594f, 0.25f, 0.429688f}, PANA_T1, 0, 1, "D-LUX 3"},
    {7, 100, 4095, PANA_G, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-G1"},
    {7, 100, 4095, PANA_H, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 0, 1, "DMC-FZ28"},
    {7, 100, 4095, PANA_I, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 0, 1, "DMC-FZ35"},
    {7, 100, 4095, PANA_I, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 0, 1, "DMC-FZ38"},
    {7, 100, 4095, PANA_E, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-L10"},
    {7, 100, 4095, PANA_J, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-GH1"},
    {7, 100, 4095, PANA_K, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 0, 1, "DMC-GH2"},
    {7, 100, 4095, PANA_J, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-GF1"},
    {7, 100, 4095, PANA_L, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-GF2"},
    {7, 100, 4095, PANA_M, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 0, 1, "DMC-LX3"},
    {7, 100, 4095, PANA_M, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 0, 1, "D-LUX 4"},
    {7, 100, 4095, PANA_M, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 0, 1, "DMC-FX150"},
    {7, 100, 4095, PANA_N, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-G2"},
    {7, 100, 4095, PANA_O, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-G10"},
    {7, 100, 4095, PANA_P, {0.498099f, 0.25f, 0.387833f}, PANA_T1, 0, 0, "DMC-LX5"},
    {7, 100, 4095, PANA_P, {0.498099f, 0.25f, 0.387833f}, PANA_T1, 0, 0, "D-LUX 5"},
    {7, 100, 4095, PANA_I, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-FZ40"},
    {7, 100, 4095, PANA_I, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-FZ45"},
    {7, 100, 4095, PANA_I, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-FZ100"},
    {7, 100, 4095, PANA_I, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "DMC-FZ150"},
    {7, 100, 4095, PANA_I, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "V-LUX 3"},
    {7, 100, 4095, PANA_I, {0.480989f, 0.25f, 0.392586f}, PANA_T1, 1, 1, "V-LUX 2"},
    {7, 100, 4095, PANA_Q, {0.480989f, 0.25f, 0.392586f}, PANA_T2, 0, 0, "DMC-G3"},
    {7, 100, 4095, PANA_Q, {0.471698f, 0.25f, 0.330189f}, PANA_T2, 1, 1, "DMC-GF3"},
    {7, 100, 4095, PANA_Q, {0.480989f, 0.25f, 0.392586f}, PANA_T2, 0, 0, "DMC-GX1"},
    {7, 100, 4095, PANA_Q, {0.584906f, 0.25f, 0.360377f}, PANA_T2, 1, 1, "DMC-GF5"},
    {7, 100, 4095, PANA_Q, {0.574528f, 0.25f, 0.391509f}, PANA_T2, 0, 1, "DMC-G5"},
    {7, 100, 4095, PANA_Q, {0.550781f, 0.25f, 0.399414f}, PANA_T2, 0, 1, "DMC-G6"},
    {7, 100, 4095, PANA_Q, {0.620755f, 0.25f, 0.375472f}, PANA_T2, 0, 0, "DMC-GF6"},
    {7, 100, 4095, PANA_Q, {0.559434f, 0.25f, 0.451887f}, PANA_T2, 1, 1, "DMC-GH3"},
    {7, 100, 4095, PANA_Q, {0.462121f, 0.25f, 0.425189f}, PANA_T2, 0, 0, "DMC-LX7"},
    {7, 100, 4095, PANA_I, {0.529245f, 0.25f, 0.421698f}, PANA_T1, 1, 1, "DMC-FZ200"},
    {-1, 0, 0, nullptr, nullptr, {0, 0, 0}, nullptr, 0, 0, nullptr},
};

#undef PANA_A
#undef PANA_B
#undef PANA_C
#undef PANA_D
#undef PANA_E
#undef PANA_F
#undef PANA_G
#undef PANA_H
#undef PANA_I
#undef PANA_J
#undef PANA_K
#undef PANA_L
#undef PANA_M
#undef PANA_N
#undef PANA_O
#undef PANA_P
#undef PANA_Q
#undef PANA_T1
#undef PANA_T2

// The model sub types: exact, case-sensitive model texts.
struct PanasonicSubTypeRow
{
    // Compared as a whole string, so a prefix or a different case does not match.
    const char *model;
    // Several models may map to one sub type: DMC-GF1, DMC-GF2 and DMC-GF3 all become eGF1 and so
    // share one row of traits.
    int subType;
};
// A model without a row here keeps its camera type as its sub type, so only models that need to be
// told apart from their type have to be listed.
const PanasonicSubTypeRow s_panasonicSubTypes[] = {
    {"DMC-GF1", Panasonic::eGF1},   {"DMC-GF2", Panasonic::eGF1},     {"DMC-GF3", Panasonic::eGF1},
    {"DMC-GH1", Panasonic::eGH1},   {"DMC-LX5", Panasonic::eLX5},     {"DMC-GH2", Panasonic::eGH2},
    {"DMC-G3", Panasonic::eG3},     {"DMC-GX1", Panasonic::eG3},      {"DMC-LX3", Panasonic::eLX3},
    {"D-LUX 4", Panasonic::eLX3},   {"DMC-FZ28", Panasonic::eFZ28},   {"DMC-FZ35", Panasonic::eFZ35},
    {"DMC-FZ150", Panasonic::eFZ150}, {"V-LUX 3", Panasonic::eFZ150}, {"DMC-GF5", Panasonic::eGF5},
    {"DMC-GF6", Panasonic::eGF6},   {"DMC-G5", Panasonic::eG5},       {"DMC-G6", Panasonic::eG5},
    {"DMC-GH3", Panasonic::eGH3},   {"DMC-LX7", Panasonic::eLX7},     {"DMC-FZ200", Panasonic::eFZ200},
};

// What each sub type (camera types 1 to 7 included) has of its own. A null profile is the
// noise-profile name with ".icc"; a zero red marks the default reference balance; a zero bias
// the base's.
struct PanasonicSubTypeTraits
{
    // The search key. The lookup returns the first match, so a value should appear once.
    int subType;
    // Stored in upper case and lowered by quietrixName. Different sub types may share a name, as
    // eLX3, eFZ28, eFZ35 and eLX7 do with eLX5.
    const char *quietrix;
    // Zero here switches both colours to the default balance, so red and blue have to be filled in
    // together.
    float referenceRed;
    float referenceBlue;
    const char *profile;
    // Because zero means "use the base value", a bias of exactly zero cannot be expressed in this
    // table.
    double bias;
};
// eLX1, eGH1, eGH2 and eG3 have a zero red and therefore take kPanasonicDefaultReference.
const PanasonicSubTypeTraits s_panasonicTraits[] = {
    {Panasonic::eFZ30, "PANASONICFZ30", 0.427083f, 0.390152f, "panasonicfz30.icc", -0.5},
    {Panasonic::eLX1, "PANASONICLX1", 0, 0, "panasonicg1.icc", 0},
    {Panasonic::eFZ50, "PANASONICFZ50", 0.553232f, 0.413498f, "panasonicfz35.icc", 0},
    {Panasonic::eLX2, "PANASONICLX2", 0.514259f, 0.430608f, "panasonicg1.icc", 0},
    {Panasonic::eL1, "PANASONICL1", 0.55038f, 0.354563f, nullptr, 0},
    {Panasonic::eFZ8, "PANASONICFZ8", 0.514259f, 0.430608f, "panasonicfz8.icc", 0},
    {Panasonic::eG1, "PANASONICG1", 0.480989f, 0.392586f, nullptr, -0.45},
    {Panasonic::eGF1, "PANASONICGF1", 0.477358f, 0.319811f, nullptr, 0},
    {Panasonic::eGH1, "PANASONICGH1", 0, 0, nullptr, 0},
    {Panasonic::eLX5, "PANASONICLX5", 0.498099f, 0.387833f, nullptr, -0.5},
    {Panasonic::eGH2, "PANASONICGH2", 0, 0, nullptr, 0},
    {Panasonic::eG3, "PANASONICG3", 0, 0, nullptr, 0},
    {Panasonic::eLX3, "PANASONICLX5", 0.498099f, 0.387833f, "panasoniclx3.icc", 0},
    {Panasonic::eFZ28, "PANASONICLX5", 0.480989f, 0.392586f, "panasonicfz28.icc", 0},
    {Panasonic::eFZ35, "PANASONICLX5", 0.480989f, 0.392586f, "panasonicfz35.icc", 0},
    {Panasonic::eFZ150, "PANASONICFZ150", 0.412264f, 0.462264f, "panasonicfz150.icc", -0.6},
    {Panasonic::eGF5, "PANASONICGF5", 0.584906f, 0.360377f, "panasonicgf5.icc", 0},
    {Panasonic::eGF6, "", 0.620755f, 0.375472f, "panasonicgf5.icc", 0},
    {Panasonic::eG5, "PANASONICG3", 0.574528f, 0.391509f, "panasonicg5.icc", -0.2},
    {Panasonic::eGH3, "PANASONICGH2", 0.559434f, 0.451887f, "panasonicgh3.icc", -0.3},
    {Panasonic::eLX7, "PANASONICLX5", 0.462121f, 0.425189f, "panasoniclx7.icc", -0.45},
    {Panasonic::eFZ200, "PANASONICFZ150", 0.529245f, 0.421698f, "panasonicfz200.icc", 0},
};

// Linear search over a short table. It returns a pointer into static data, or null for a sub type
// without a row, such as an unset type, so callers must check the result.
const PanasonicSubTypeTraits *panasonicTraits(int subType)
{
    for (const PanasonicSubTypeTraits &traits : s_panasonicTraits)
        if (traits.subType == subType)
            return &traits;
    // Callers supply their own defaults for this case: an empty name, the G1 profile, the default
    // balance or the base class's bias.
    return nullptr;
}

// The white-balance presets, modes 0 to 5, per camera type: red and blue (green 0.25).
struct PanasonicWbRow
{
    // Matched against m_cameraType and not the sub type, so all type 7 models share one set of
    // presets.
    int type;
    // Indexed by mode, then 0 for red and 1 for blue. Values are on a scale where green is 0.25,
    // so a red of 0.44 means a gain of 0.44 / 0.25 = 1.76 against green.
    float wb[6][2];
};
// Row order does not matter, since getWB searches by type. Each camera type from 1 to 7 has
// exactly one row.
const PanasonicWbRow s_panasonicWbs[] = {
    {3, {{0.35076f, 0.553232f}, {0.44f, 0.4725f}, {0.532319f, 0.393536f}, {0.587452f, 0.355513f},
         {0.623574f, 0.338403f}, {0.640684f, 0.340304f}}},
    {4, {{0.35076046f, 0.55323195f}, {0.44f, 0.4725f}, {0.53231937f, 0.39353612f}, {0.5874525f, 0.3555133f},
         {0.62357414f, 0.33840305f}, {0.6406844f, 0.3403042f}}},
    {6, {{0.334601f, 0.5827f}, {0.44f, 0.4725f}, {0.513308f, 0.40019f}, {0.555133f, 0.373574f},
         {0.608365f, 0.346008f}, {0.558935f, 0.363118f}}},
    {5, {{0.388783f, 0.514259f}, {0.4458175f, 0.49239543f}, {0.552281f, 0.355513f}, {0.591255f, 0.319392f},
         {0.653042f, 0.287072f}, {0.641635f, 0.258555f}}},
    {1, {{0.413826f, 0.399621f}, {0.418087f, 0.3901515f}, {0.422348f, 0.380682f}, {0.466856f, 0.336174f},
         {0.469697f, 0.3394885f}, {0.472538f, 0.342803f}}},
    {2, {{0.2623106f, 0.5530303f}, {0.473375f, 0.46675f}, {0.4223485f, 0.3806818f}, {0.46685606f, 0.33617425f},
         {0.51125f, 0.29065f}, {0.47253788f, 0.34280303f}}},
    {7, {{0.334601f, 0.552281f}, {0.44f, 0.4725f}, {0.498099f, 0.3612175f}, {0.528517f, 0.341255f},
         {0.575095f, 0.31654f}, {0.384981f, 0.329848f}}},
};

// Red, green and blue for sub types that have no reference of their own. It uses the same scale as
// the presets, with green at 0.25.
constexpr float kPanasonicDefaultReference[3] = {0.4223485f, 0.25f, 0.3806818f};

// One template serves both readers. The reader class decides what gets constructed and which
// extensions are accepted, while the constructor arguments supply the texts.
template <class Reader>
class PanasonicFactory : public CameraReaderFactoryInstance
{
public:
    // Only the pointers are kept, so the texts must outlive the factory; string literals do.
    PanasonicFactory(const char *extension, const char *extension1, const char *filter, const char *qualName)
        : m_extension(extension), m_extension1(extension1), m_filter(filter), m_qualName(qualName)
    {
    }
    CameraReader *factory(const MString &fileName) override
    {
        // A constructor that throws MError is turned into a null result, so callers must check for
        // null. On success the caller receives a newly allocated reader.
        try {
            return new Reader(fileName);
        } catch (const MError &error) {
            error.printMessage();
            return nullptr;
        }
    }
    MString extension() const override { return MString(m_extension); }
    MString extension1() const override { return MString(m_extension1); }
    MString maker() const override { return MString("Panasonic"); }
    // Translated on each call rather than in the constructor, because the factories are static
    // objects built before the application can install a translator. The context must equal the
    // one used in QT_TRANSLATE_NOOP below.
    MString fileFilter() const override { return MString(QCoreApplication::translate("PanasonicReader", m_filter)); }
    QStringList buddyList() const override { return QStringList{QStringLiteral(".wav")}; }
    MString qualName() const override { return MString(m_qualName); }
    bool handlesExtension(const QString &extension) const override { return Reader::handlesExtension(extension); }
    // No file is turned down on its contents here; the extension test is the only filter this
    // factory applies.
    bool handlesFile(const MString &, const MString &, const MString &) const override { return true; }

private:
    const char *m_extension;
    const char *m_extension1;
    const char *m_filter;
    const char *m_qualName;
};

// This format has a single extension, and the second one is filled with the text "NONE".
PanasonicFactory<PanasonicReader> s_panasonicFactory(".RAW", "NONE", QT_TRANSLATE_NOOP("PanasonicReader", "Panasonic RAW files ( *.raw *.RAW )"),
                                                     "PanasonicReader");
// The filter text is marked with the PanasonicReader context although it belongs to RW2Reader,
// because fileFilter looks up both texts in that context.
PanasonicFactory<RW2Reader> s_rw2Factory(".RW2", ".RWL",
                                         QT_TRANSLATE_NOOP("PanasonicReader", "Panasonic RAW files ( *.rw2 *.RW2 *.rwl *.RWL )"),
                                         "RW2Reader");

// A directory entry's single value as an int, or fallback.
int panasonicTag(const Tiffer::Ifd &directory, unsigned short tag, int fallback)
{
    // An absent entry, or one without a valid single value, gives the fallback. Callers pass -1
    // where they need to tell "absent" from a real value.
    if (!directory.contains(tag) || !directory.value(tag).isValid())
        return fallback;
    bool ok = false;
    const qlonglong value = directory.value(tag).toLongLong(&ok);
    // The range check stops large unsigned values from wrapping. For example, 4294967295 returns
    // the fallback instead of turning into -1 by conversion.
    return ok && value >= INT_MIN && value <= INT_MAX ? int(value) : fallback;
}

} // namespace

PanasonicReader::PanasonicReader(const MString &fileName) : CameraReader(fileName)
{
    // The name appears in the log messages. RW2Reader overwrites it after this constructor has
    // run.
    m_qualName = MString("PanasonicReader");
}

PanasonicReader::~PanasonicReader()
{
    // The reader owns this buffer, so it must be null or come from new[].
    delete[] m_pBitBuffer;
}

bool PanasonicReader::handlesExtension(const QString &extension)
{
    // An exact comparison, including the dot: ".raw" in lower case does not match.
    return extension == QLatin1String(".RAW");
}

const CameraTableRow *PanasonicReader::cameras() const
{
    return s_panasonicCameras;
}

bool PanasonicReader::isRAW() const
{
    return true;
}

bool PanasonicReader::hasBufferedPointer() const
{
    return true;
}

int PanasonicReader::toneCurve() const
{
    return CameraReader::toneCurve();
}

int PanasonicReader::refuse(const QString &reason) const
{
    // Logs the reason and returns -1, parseMaker's failure code, so that each check there can end
    // with a single return statement.
    qDebug().noquote() << m_qualName.qstring() + QStringLiteral(": ") + m_fileName.qstring() +
                              QStringLiteral(" refused: ") + reason;
    return -1;
}

void PanasonicReader::initCameraType(ExifList *exif)
{
    // The sub type is resolved once and then kept. The value -1 means not yet resolved.
    if (m_nCameraSubType != -1)
        return;
    if (m_model.isEmpty() && exif)
        buildMakeAndModelString(exif);
    // Without a model text nothing is stored, so a later call that has a model can still resolve
    // the sub type. Until then callers fall back to m_cameraType.
    if (m_model.isEmpty())
        return;
    // The camera type is the default for models not listed, so m_cameraType must already be set
    // when this runs; the result is not recomputed if the type changes later.
    m_nCameraSubType = m_cameraType;
    const QString model = m_model.qstring();
    for (const PanasonicSubTypeRow &row : s_panasonicSubTypes)
        if (model == QLatin1String(row.model)) {
            m_nCameraSubType = row.subType;
            break;
        }
}

int PanasonicReader::cameraSubType(ExifList *exif)
{
    initCameraType(exif);
    // Falls back to the camera type when the model is still unknown, without storing it.
    return m_nCameraSubType != -1 ? m_nCameraSubType : m_cameraType;
}

MString PanasonicReader::quietrixName() const
{
    // This method is const and cannot resolve the sub type, so it works from whatever has been
    // resolved so far.
    const int subType = m_nCameraSubType != -1 ? m_nCameraSubType : m_cameraType;
    const PanasonicSubTypeTraits *traits = panasonicTraits(subType);
    return traits ? MString(QString::fromLatin1(traits->quietrix).toLower()) : MString();
}

MString PanasonicReader::getCameraProfileNew(int)
{
    // cameraSubType comes first because it may resolve the sub type, which quietrixName below then
    // reads from the member.
    const PanasonicSubTypeTraits *traits = panasonicTraits(cameraSubType());
    if (!traits)
        return MString("panasonicg1.icc");
    if (traits->profile)
        return MString(traits->profile);
    // For eG1 the name "PANASONICG1" is lowered and becomes "panasonicg1.icc".
    return MString(quietrixName().qstring() + QStringLiteral(".icc"));
}

void PanasonicReader::getOWB(float &red, float &green, float &blue)
{
    const PanasonicSubTypeTraits *traits = panasonicTraits(cameraSubType());
    // Red decides for both colours: if it is zero, blue comes from the default as well.
    const bool own = traits && traits->referenceRed != 0;
    red = own ? traits->referenceRed : kPanasonicDefaultReference[0];
    green = 0.25f;
    blue = own ? traits->referenceBlue : kPanasonicDefaultReference[2];
}

void PanasonicReader::getWB(float &red, float &green, float &blue, int mode)
{
    // Equal channels are the neutral result for an unknown mode or a camera type without presets.
    red = green = blue = 0.25f;
    // The as-shot mode is tested before the range check, since it returns the values parseMaker
    // read from the file and needs no table.
    if (mode == eWbAsShot) {
        red = m_oWbRed;
        green = m_oWbGreen;
        blue = m_oWbBlue;
        return;
    }
    // Keeps the index within the six presets of a row.
    if (mode < 0 || mode > 5)
        return;
    for (const PanasonicWbRow &row : s_panasonicWbs)
        if (row.type == m_cameraType) {
            red = row.wb[mode][0];
            blue = row.wb[mode][1];
            return;
        }
}

double PanasonicReader::exposureBias() const
{
    const int subType = m_nCameraSubType != -1 ? m_nCameraSubType : m_cameraType;
    // This sub type returns before the table lookup, so the figures here count and not its bias in
    // s_panasonicTraits. ISO 12800 and 25600 get positive values of their own.
    if (subType == eGH3) {
        if (m_iso == 12800)
            return 0.7;
        if (m_iso == 25600)
            return 1.7;
        return -0.3;
    }
    const PanasonicSubTypeTraits *traits = panasonicTraits(subType);
    return traits && traits->bias != 0 ? traits->bias : CameraReader::exposureBias();
}

// The raw-pointer form yields no data; the overload that takes a TBufferedPointer does the work.
bool PanasonicReader::extractRawData(char **, int *)
{
    return false;
}

bool PanasonicReader::decompressRawData(char **, int *, int *, char *, int, bool)
{
    return false;
}

ExifList *PanasonicReader::readExif()
{
    auto exif = std::make_unique<ExifList>();
    {
        // The enclosing block closes this file before parseMaker opens the file again for itself.
        const std::unique_ptr<QFile> file(openFile());
        if (!file) {
            qDebug().noquote() << QStringLiteral("Failed to load EXIF for ") + m_fileName.qstring() +
                                      QStringLiteral(" in PanasonicReader");
            return nullptr;
        }
        try {
            Tiffer structure(*file, 0);
            // The byte order is recorded before the directories are loaded.
            noteByteOrder(structure.littleEndian());
            exif->loadExif(structure);
        } catch (const MError &error) {
            qDebug().noquote() << QStringLiteral("Failed to load EXIF for ") + m_fileName.qstring() +
                                      QStringLiteral(" in PanasonicReader");
            error.printMessage();
            return nullptr;
        }
    }
    // A file whose raw layout is refused yields no metadata either: the list is freed and the
    // caller gets null.
    if (parseMaker(exif.get()) != 0)
        return nullptr;
    // Ownership passes to the caller.
    return exif.release();
}

// The smallest number of bytes that must be present for the whole image to be decoded.
// extractRawData compares it with m_nDataLength to detect truncated files.
qint64 PanasonicReader::neededBytes() const
{
    const qint64 width = m_rawWidth, height = m_rawHeight;
    if (m_bCompressed) {
        // A 16 KB block is stored rotated at the split point: its first bytes lie at its end, so
        // the last, partly used block must be there up to where its used bytes are stored.
        constexpr qint64 kBlock = 0x4000;
        // Each 16 bytes hold 14 samples. A width of 4060 gives 290 groups, or 4640 bytes a row,
        // and 3000 rows need 13920000 bytes. The division comes first, so a partial group at the
        // end of a row is not counted.
        const qint64 used = width / 14 * 16 * height;
        const qint64 split = m_nSplitOffset;
        // Without a split point inside the block the data is in plain order, and the used count is
        // already the answer.
        if (used <= 0 || split <= 0 || split >= kBlock)
            return used;
        // Subtracting 1 makes an exact multiple count as a full last block and not as an empty
        // extra one: 16384 used bytes give 0 whole blocks before it and 16384 in the last.
        const qint64 wholeBlocks = (used - 1) / kBlock;
        const qint64 inLast = used - wholeBlocks * kBlock;
        // With a split of 8200 the first 8200 used bytes sit from position 8184 on. For 20000 used
        // bytes the last block holds 3616, so the file must reach 16384 + 8184 + 3616 = 28184.
        // Once more than 8200 are used, the start of the block is needed too, and so the whole
        // block.
        return wholeBlocks * kBlock + (inLast <= split ? kBlock - split + inLast : kBlock);
    }
    // The packed layout stores 10 samples in 16 bytes, so 4000 samples take 6400 bytes.
    if (m_nBitsPerSample == 12)
        return width * 16 / 10 * height;
    return width * height * 2;
}

int PanasonicReader::parseMaker(ExifList *exif)
{
    // After one success, later calls return at once and leave the given list untouched.
    if (m_makerDataParsed)
        return 0;
    if (exif) {
        // Cleared first so that a type left from an earlier attempt cannot pass the check below.
        // With a null list the existing type is used as it is.
        m_cameraType = 0;
        if (CameraReader::parseMaker(exif) == -1)
            return -1;
        if (m_cameraType == 0)
            return -1;
    }
    // Has to follow the base class's parse, because the sub type defaults to the camera type found
    // there.
    initCameraType(exif);

    const std::unique_ptr<QFile> file(openFile());
    if (!file)
        return refuse(QStringLiteral("the file cannot be opened"));
    int left = -1, top = -1, right = -1, bottom = -1;
    quint32 jpegOffset = 0, jpegLength = 0;
    qint64 dataOffset = -1;
    try {
        Tiffer structure(*file, 0);
        Tiffer::Ifd *first = structure.ifd(0);
        if (!first)
            return refuse(QStringLiteral("it has no first directory"));
        // This list names the tags looked up below, so a new lookup needs its tag added here too.
        first->parse({2, 3, 4, 5, 6, 7, 23, 36, 37, 38, 46, 273, 280}, false);

        // The fallback of 1 gives equal channels when the balance entries are absent.
        const int red = panasonicTag(*first, 36, 1), green = panasonicTag(*first, 37, 1),
                  blue = panasonicTag(*first, 38, 1);
        m_channelGain[1] = m_channelGain[2] = 1.0f;
        // Gains are relative to green, with indices 0 for red, 1 and 2 for green and 3 for blue.
        // Red 512 with green 256 gives a gain of 2.0 and an as-shot red of 0.5. A green of zero or
        // less would make the division meaningless, so the gain stays at 1.
        m_channelGain[0] = green > 0 ? float(red) / float(green) : 1.0f;
        m_channelGain[3] = green > 0 ? float(blue) / float(green) : 1.0f;
        m_oWbRed = m_channelGain[0] / 4.0f;
        m_oWbGreen = 0.25f;
        m_oWbBlue = m_channelGain[3] / 4.0f;

        const int iso = panasonicTag(*first, 23, -1);
        // An absent or non-positive entry leaves the ISO that was already known.
        if (iso > 0) {
            m_iso = iso;
            if (exif)
                exif->setInt(QStringLiteral("TIFFTAG_ISO"), 0, iso);
        }
        m_rawWidth = panasonicTag(*first, 2, -1);
        m_rawHeight = panasonicTag(*first, 3, -1);
        top = panasonicTag(*first, 4, -1);
        left = panasonicTag(*first, 5, -1);
        bottom = panasonicTag(*first, 6, -1);
        right = panasonicTag(*first, 7, -1);
        if (first->contains(273)) {
            // The first strip offset, whether one value or an array.
            dataOffset = first->value(273).isValid() ? qint64(first->value(273).toUInt()) : -1;
            if (dataOffset < 0) {
                QByteArray offsets;
                if (first->read(273, offsets, true) >= 4)
                    dataOffset = *reinterpret_cast<const quint32 *>(offsets.constData());
            }
        }
        // Evaluated after the strip offset because a positive value here replaces it, and also
        // marks the data as compressed with blocks rotated at 0x2008, or 8200 bytes.
        const int compressedOffset = panasonicTag(*first, 280, 0);
        if (compressedOffset > 0) {
            dataOffset = compressedOffset;
            m_nSplitOffset = 0x2008;
            m_bCompressed = true;
        }
        // The embedded JPEG serves twice: for its maker note and as the preview.
        if (first->contains(46) && first->size(46) > 0) {
            jpegOffset = first->offset(46);
            jpegLength = first->size(46);
        }
    } catch (const MError &error) {
        error.printMessage();
        return refuse(QStringLiteral("its directory does not read"));
    }

    if (m_rawWidth <= 0 || m_rawHeight <= 0)
        return refuse(QStringLiteral("no sensor size"));
    // The sample size matters only for uncompressed data: 12 selects the packed layout and 16
    // means two bytes for each sample.
    m_nBitsPerSample = m_cameraType == eFZ8 ? 12 : 16;
    // An offset outside the file does not fail the parse, so metadata and preview can still be
    // used.
    if (dataOffset >= 0 && dataOffset < file->size()) {
        m_nDataOffset = quint32(dataOffset);
        // Limited to 32 bits because m_nDataLength is a quint32.
        const qint64 rest = std::min<qint64>(file->size() - dataOffset, 0xFFFFFFFF);
        m_nDataLength = quint32(std::min<qint64>(qint64(m_rawWidth) * m_rawHeight * 2, rest));
        // Older RAW files hold compressed data without saying so: 8 bits for every 7 samples.
        const qint64 compressedRow = qint64(m_rawWidth) * 8 / 7;
        // A width of 3500 gives 4000 bytes a row, so with 2000 rows a length of 8000000 matches,
        // while the uncompressed 14000000 gives 3500 and does not. Up to one row of trailing bytes
        // is tolerated by the integer division.
        if (compressedRow > 0 && qint64(m_nDataLength) / compressedRow == m_rawHeight)
            m_bCompressed = true;
        // Compressed data is read in whole 16 KB blocks, which may hold more bytes than two for
        // every sample of a small sensor.
        if (m_bCompressed) {
            // Both steps round up. For 4060 by 3000 samples that is 870000 groups or 13920000
            // bytes, hence 850 blocks and 13926400 bytes. The rest of the file still caps the
            // result.
            const qint64 groups = (qint64(m_rawWidth) * m_rawHeight + 13) / 14;
            const qint64 blocks = (groups * 16 + 0x3FFF) / 0x4000;
            m_nDataLength = quint32(std::min<qint64>(blocks * 0x4000, rest));
        }
    }
    // Compressed data is exempt, because it is grouped by 14 samples rather than in pairs.
    if (!m_bCompressed && m_rawWidth % 2 != 0)
        return refuse(QStringLiteral("odd width of paired samples"));

    // The borders are the first and last sensor rows and columns of the image; the maker note's
    // image size, where there is one, is the camera's own choice of the width and height.
    int clipWidth = left >= 0 && right > left ? right - left : -1;
    // An absent entry or a bottom edge not below the top gives -1, which sends the whole rectangle
    // to the fallback. With top 4 and bottom 2740 the height is 2736.
    int clipHeight = top >= 0 && bottom > top ? bottom - top : -1;
    // If one border is unusable, all four values are replaced, so file values and estimates are
    // never mixed. The margins start from a general guess that the switch adjusts by camera type.
    if (left < 0 || top < 0 || clipWidth < 0 || clipHeight < 0) {
        left = top = 4;
        clipWidth = m_rawWidth - 8;
        clipHeight = m_rawHeight - 8;
        switch (m_cameraType) {
        case eFZ30:
            clipWidth = m_rawWidth - 28;
            break;
        case eFZ50:
            left = top = 18;
            clipWidth = m_rawWidth - 100;
            clipHeight = m_rawHeight - 48;
            break;
        case eLX2:
            left = 20;
            top = 18;
            clipWidth = m_rawWidth - 88;
            clipHeight = m_rawHeight - 44;
            break;
        case eL1:
            clipWidth = m_rawWidth - 48;
            break;
        case eFZ8:
            clipWidth = m_rawWidth - 36;
            break;
        default:
            left = top = 8;
            clipWidth = m_rawWidth - 32;
            clipHeight = m_rawHeight - 16;
            break;
        }
        // Trims the estimate to 4:3 or 3:2 when the sensor is close to that shape, shrinking the
        // longer side only. A 3600 by 2400 sensor in the default case starts at 3568 by 2384;
        // since 3568 is less than 2384 * 1.5 = 3576, the height drops to 2378. Wider sensors are
        // left alone.
        const float aspect = float(m_rawWidth) / float(m_rawHeight);
        if (aspect > 1.2f && aspect < 1.4f) {
            if (clipWidth >= clipHeight * 4.0f / 3.0f)
                clipWidth = int(clipHeight * 4.0f / 3.0f);
            else
                clipHeight = int(clipWidth / (4.0f / 3.0f));
        } else if (aspect > 1.4f && aspect < 1.6f) {
            if (clipWidth >= clipHeight * 1.5f)
                clipWidth = int(clipHeight * 1.5f);
            else
                clipHeight = int(clipWidth / 1.5f);
        }
    }
    // Must run before the rectangle is built, as it may replace the clip width and height. More
    // than 12 bytes are required because that many header bytes are skipped.
    if (jpegLength > 12)
        readEmbeddedMakerNote(*file, jpegOffset, jpegLength, exif, clipWidth, clipHeight);
    // Recorded only when the JPEG lies wholly inside the file; otherwise the preview members keep
    // their values.
    if (jpegLength > 0 && qint64(jpegOffset) + qint64(jpegLength) <= file->size()) {
        m_previewOffset = jpegOffset;
        m_previewLength = jpegLength;
    }

    m_rawClipRect = QRect(left, top, clipWidth, clipHeight);
    // Sizes taken from the maker note are checked here as well, so the rectangle has to be
    // non-empty and lie within the sensor area before the parse can succeed.
    if (clipWidth <= 0 || clipHeight <= 0 || !QRect(0, 0, m_rawWidth, m_rawHeight).contains(m_rawClipRect))
        return refuse(QStringLiteral("image larger than the sensor"));
    if (exif) {
        exif->setInt(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0, clipWidth);
        exif->setInt(QStringLiteral("TIFFTAG_IMAGELENGTH"), 0, clipHeight);
    }
    // Set last, so an attempt refused above is repeated in full on the next call.
    m_makerDataParsed = true;
    return 0;
}

// Optional refinement: every failure returns without an error, and the caller goes on with the
// sizes it already had.
void PanasonicReader::readEmbeddedMakerNote(QIODevice &file, quint32 jpegOffset, quint32 jpegLength, ExifList *exif,
                                            int &clipWidth, int &clipHeight)
{
    // The JPEG's EXIF block starts after its start marker, the APP1 marker and length and the
    // "Exif" header: a TIFF structure of its own.
    if (qint64(jpegOffset) + qint64(jpegLength) > file.size() || !file.seek(qint64(jpegOffset) + 12))
        return;
    // The bytes are copied to memory starting at the embedded TIFF header, so that the offsets
    // inside it can be used directly as positions in the buffer.
    QByteArray block = file.read(qint64(jpegLength) - 12);
    if (block.size() != qint64(jpegLength) - 12)
        return;
    // The buffer works on the array itself, so the array must stay alive and unchanged while the
    // directories are read.
    QBuffer memory(&block);
    memory.open(QIODevice::ReadOnly);
    try {
        Tiffer structure(memory, 0);
        Tiffer::Ifd *first = structure.ifd(0);
        if (!first)
            return;
        // 34665 points to the EXIF directory, and 37500 inside that directory is the maker note.
        first->parse({34665}, false);
        if (!first->contains(34665) || !first->value(34665).isValid())
            return;
        const bool little = structure.littleEndian();
        Tiffer::Ifd exifDirectory(memory, first->value(34665).toUInt(), 0, little, 0);
        exifDirectory.parse({37500}, false);
        if (!exifDirectory.contains(37500))
            return;
        // "Panasonic" and three zero bytes, then the directory; its offsets count from the
        // embedded TIFF's start.
        Tiffer::Ifd maker(memory, exifDirectory.offset(37500) + 12, 0, little, 0);
        maker.parse({0x0051, 0x004B, 0x004C}, false);
        QByteArray lens;
        if (exif && maker.contains(0x0051) && maker.read(0x0051, lens, false) > 0) {
            // The text is cut at the first zero byte, so padding behind it does not reach the lens
            // name.
            const int end = lens.indexOf('\0');
            exif->setString(QStringLiteral("EL_TIFFTAG_LENSID"), 0,
                            QString::fromLatin1(end >= 0 ? lens.left(end) : lens).trimmed());
        }
        // The current size is passed as the fallback, so an absent entry changes nothing.
        clipWidth = panasonicTag(maker, 0x004B, clipWidth);
        clipHeight = panasonicTag(maker, 0x004C, clipHeight);
    } catch (const MError &error) {
        qDebug().noquote() << m_qualName.qstring() + QStringLiteral(": the embedded JPEG of ") +
                                  m_fileName.qstring() + QStringLiteral(" has no readable maker note");
        error.printMessage();
    }
}

bool PanasonicReader::extractRawData(TBufferedPointer<unsigned char> &data)
{
    if (m_nDataLength == 0 || m_abort)
        return false;
    // Checked before reading, so a truncated file fails here rather than in the decoder.
    if (qint64(m_nDataLength) < neededBytes()) {
        qDebug().noquote() << m_qualName.qstring() + QStringLiteral(": the raw data of ") + m_fileName.qstring() +
                                  QStringLiteral(" is missing or cut short");
        return false;
    }
    // Rows of the uncompressed layouts never cross a strip, so they decode in place.
    const qint64 rowBytes = m_nBitsPerSample == 12 ? qint64(m_rawWidth) * 16 / 10 : qint64(m_rawWidth) * 2;
    // Compressed data passes a row size of 0, since its 16 KB blocks need not line up with sensor
    // rows.
    return readRawBytes(data, m_nDataOffset, m_nDataLength, m_bCompressed ? 0 : std::ptrdiff_t(rowBytes));
}

RW2Reader::RW2Reader(const MString &fileName) : PanasonicReader(fileName)
{
    // Runs after the base constructor and replaces the name set there.
    m_qualName = MString("RW2Reader");
}

RW2Reader::~RW2Reader() = default;

bool RW2Reader::handlesExtension(const QString &extension)
{
    // Exact and case-sensitive, like the base reader's test, and covering both extensions given to
    // the factory.
    return extension == QLatin1String(".RW2") || extension == QLatin1String(".RWL");
}
