// The factory option table: every built-in option of the program, registered once at start-up
// into the default table and the zero table.

#include "OptionList.h"

#include "CurveArrays.h"
#include "Globals.h"
#include "MAssert.h"

#include <QCoreApplication>

#include <iterator>

namespace {

// How a row's default and zero value are held: a number for int, double and bool rows, a text
// for string rows (null for a null string), a curve for variant rows.
enum Curve : int {
    // The enumerators count from 0 and double as indexes into BuildValues::curves, so kCurveGamma
    // (2) picks the third entry there. Adding, removing or reordering one means changing that
    // initializer to match, and giving curveValue a case for it.
    kCurvePoints,      // 4 x 1 int2Array, every row 2: two points per curve
    // Shape is rows x columns, so there is one row for a curve and one column for a point. The x
    // and y rows of the table share this value, and with a point count of 2 they describe the
    // points (0, 0) and (65535, 65535), a straight line that leaves levels as they are.
    kCurveCoordinates, // 4 x 20 int2Array, every row 0, 65535, then eighteen 0
    // The one curve value with floating-point cells, so its variant holds a float2Array. Code that
    // reads the option back must ask for that type and not int2Array.
    kCurveGamma,       // 4 x 1 float2Array, every row 1.0
    // Used for both the input and the output minimum. Together with kCurveHigh for the two maxima
    // it spans the full 16-bit range, 0 to 65535, on both sides.
    kCurveLow,         // 4 x 1 int2Array, every row 0
    kCurveHigh,        // 4 x 1 int2Array, every row 65535
};

// Holds one default or zero value without a tag saying which member counts: Row::type decides that
// in addRow. Being a plain aggregate it can sit in the constexpr tables, which a QString or
// QVariant member would not allow. The type parameter named Value in addToBothTables is unrelated
// to this struct.
struct Value
{
    // Shared by three row types. addRow casts it to int for kInt rows, passes it unchanged for
    // kDouble rows and compares it with 0 for kBool rows. A double holds each 32-bit int exactly,
    // so a value such as 65384 loses nothing on the way.
    double number;
    // Read for kString rows. Null and "" are different values here: null ends up as a null
    // QString, "" as one that is empty but not null.
    const char *text;
    // An index into BuildValues::curves, or -1 for a value that is no curve. addRow uses it
    // without a range check, so a kVariant row has to fill both of its values through curve().
    int curve;
};

// These helpers set the members a value does not use to neutral contents (0, null, -1), so a table
// row states just the part that matters to its type.
constexpr Value num(double v) { return {v, nullptr, -1}; }
// A bool is kept as 1 or 0 in number; addRow turns it back with a comparison against 0.
constexpr Value yes() { return {1, nullptr, -1}; }
constexpr Value no() { return {0, nullptr, -1}; }
// The pointer is stored, not the characters, so the argument must outlive the tables' build. The
// string literals used in the rows last as long as the program.
constexpr Value str(const char *t) { return {0, t, -1}; }
// Gives a present but empty text, unlike nullStr(), whose QString answers true to isNull().
// Swapping the two in a row changes what code that tests isNull() sees.
constexpr Value empty() { return {0, "", -1}; }
// Has the same contents as no(): number 0, no text, no curve. The row's type tells them apart,
// since a kString row reads the null text and a kBool row reads the 0.
constexpr Value nullStr() { return {0, nullptr, -1}; }
// Takes the enumeration and not an int, so a bare number does not compile here and the index stays
// within the five prepared curves.
constexpr Value curve(Curve c) { return {0, nullptr, c}; }

// Which texts of a row stay untranslated; section texts are always translated.
enum Raw : unsigned char {
    // The values are bit masks that addRow tests one by one: bit 0 (1) keeps the description as
    // written, bit 1 (2) does the same for the display name. With neither set, both texts go
    // through translation.
    kTr = 0,       // display name and description translated
    // For "creator" the display name "Creator" is translated while the description "dc:creator"
    // stays as it is. A property path has to keep its exact spelling in any language.
    kRawHelp = 1,  // description untranslated (XMP property paths among them)
    // Both bits together, 1 | 2. Because bit 0 is included, a test for an untranslated description
    // covers this value as well as kRawHelp.
    kRawBoth = 3,  // display name and description untranslated
};

// Short names for the table's own type numbers, which keep the rows readable. They are constants,
// so addRow can use them as case labels; a new type needs a name here, a case there and an
// OptionList::madd overload for its value.
constexpr int kInt = OptionTable::eInt;
constexpr int kDouble = OptionTable::eDouble;
constexpr int kBool = OptionTable::eBool;
constexpr int kString = OptionTable::eString;
constexpr int kVariant = OptionTable::eVariant;

// Section texts (translated when the table is built).
constexpr const char *kNoGroup = "nogroup";
// The English text is also the key for the translation lookup, so rewording a section here without
// updating the translations makes it appear untranslated. Rows share these constants, which keeps
// the spelling of a section the same even where its rows are not next to each other.
constexpr const char *kColorManagement = "Color Management";
constexpr const char *kWhiteBalance = "White Balance";
constexpr const char *kExposure = "Exposure";
constexpr const char *kRotation = "Rotation";
constexpr const char *kSharpening = "Sharpening";
constexpr const char *kQuietrix = "Quietrix";
constexpr const char *kClaravix = "Claravix";
constexpr const char *kColorBalance = "Color Balance";
constexpr const char *kLayers = "Layers";
constexpr const char *kSelectiveColor = "Selective Color";
constexpr const char *kCurves = "Curves";
constexpr const char *kCrop = "Crop";
constexpr const char *kIptc = "IPTC";
constexpr const char *kMetadata = "Metadata";
constexpr const char *kLensCorrection = "Lens Correction";
constexpr const char *kGps = "GPS";
constexpr const char *kMirror = "Mirror";
constexpr const char *kRawNoise = "RAW Noise";
// Used by the rows of kProfilerRows alone, so outside camera profiler mode none of the built-in
// options falls into this section.
constexpr const char *kColorProfiling = "Color Profiling";

// One built-in option. Group 0 for all. The reference number is the IPTC IIM record-2 dataset
// on IPTC rows and the EXIF GPS tag on GPS rows; the tables do not keep it.
struct Row
{
    // The key text of the option, passed on untranslated. addRow reads it as Latin-1, so it has to
    // stay within that character set.
    const char *name;
    // Must be unique within group 0: a later row that repeats an id is refused by addToBothTables
    // and is then missing from both tables. The numbers follow no order and need not be
    // contiguous.
    int id;
    // One of the k... type constants above. It selects which member of the two values is read and
    // so which madd overload registers the row.
    int type;
    // Goes into the default table, while zeroValue goes into the zero table under the same id. For
    // most rows they agree; "newsharpen" is 100 in one and 0 in the other, and "sharpenon" is on
    // in one and off in the other.
    Value defaultValue;
    // Has to be of the same kind as defaultValue, because the row has a single type for both. A
    // mismatch is not caught: num(5) in a kString row has no text and would register a null
    // string.
    Value zeroValue;
    // Handed to both tables unread, so an option carries the same flags whether it is looked up
    // among the defaults or among the zero values.
    unsigned int flags;
    // Passed on untranslated and exactly as spelled here. Rows that name no stage carry an empty
    // text, not a null pointer.
    const char *stage;
    const char *displayName;
    // May contain markup such as <br> or <h3>, which is part of the translation key too when the
    // description is translated.
    const char *description;
    // A combination of the Raw bits. It is a plain unsigned char, so addRow can mask it without a
    // cast.
    unsigned char raw;
    const char *section;
    // 0 stands for a row without such a number.
    int reference;
};

// The built-in rows in registration order, which is also their index order in both tables.
// Columns: name, id, type, default, zero, flags, stage, display name, description, untranslated
// texts, section, reference number. Code finds a row's index from its id (OptionTable::indexOf),
// so the rows carry no hand-kept numbers of their places.
constexpr Row kRows[] = {
    // nogroup
    {"optionchanged", 0, kBool, no(), no(), 0xc, "", "optionchanged", "Description", kTr, kNoGroup, 0},
    {"hasSettings", 1, kBool, no(), no(), 0xc, "", "hasSettings", "Description", kTr, kNoGroup, 0},
    {"metaDirty", 341, kBool, no(), no(), 0xc, "", "metaDirty", "Description", kTr, kNoGroup, 0},
    {"version", 4, kDouble, num(double(8.2f)), num(double(8.2f)), 0x4004, "", "version", "Version", kTr, kNoGroup, 0},
    // Color Management
    {"colormode", 33, kInt, num(1), num(1), 0x81800, "CameraRgbToWorkingspace_Rendered", "Color Management Mode", "Color Management Mode:<br>None = Linear<br>ICC Profiled mode = ICC Working space proofed per your monitor profile(Recommended)", kTr, kColorManagement, 0},
    {"workingspace", 34, kInt, num(2), num(2), 0x81800, "LabToRgb", "Working Space", "Color space used internally.<br> Images will be tagged and saved in this color space.", kTr, kColorManagement, 0},
    // White Balance
    {"whiteauto", 37, kBool, no(), no(), 0x1000, "WhiteBalance", "Enable Auto White Balance", "Enable alternate white balance", kTr, kWhiteBalance, 0},
    {"whitetype", 38, kInt, num(8), num(8), 0x1000, "WhiteBalance", "White Balance Preset", "Alternate white balance setting", kTr, kWhiteBalance, 0},
    {"lwhitetype", 39, kInt, num(8), num(8), 0x4004, "WhiteBalance", "lwhitetype", "Description", kRawBoth, kWhiteBalance, 0},
    {"lmr", 40, kDouble, num(1), num(1), 0x84004, "WhiteBalance", "Red Gain", "Last WB R gain", kRawBoth, kWhiteBalance, 0},
    {"lmb", 41, kDouble, num(1), num(1), 0x84004, "WhiteBalance", "Blue Gain", "Last WB B Gain", kRawBoth, kWhiteBalance, 0},
    {"whitered", 43, kInt, num(65384), num(65384), 0x85000, "WhiteBalance", "Red", "Red Component of White Point", kRawBoth, kWhiteBalance, 0},
    {"whitegreen", 44, kInt, num(65384), num(65384), 0x85000, "WhiteBalance", "Green", "Green Component of White Point", kRawBoth, kWhiteBalance, 0},
    {"whiteblue", 45, kInt, num(65384), num(65384), 0x85000, "WhiteBalance", "Blue", "Blue Component of White Point", kRawBoth, kWhiteBalance, 0},
    {"whiteowbr", 150, kDouble, num(0), num(0), 0x85000, "WhiteBalance", "Click B/R", "Original B/R Gain for click", kRawBoth, kWhiteBalance, 0},
    {"whiteowbb", 151, kDouble, num(0), num(0), 0x85000, "WhiteBalance", "Click B/G", "Original B/G Gain for click", kRawBoth, kWhiteBalance, 0},
    // Exposure
    {"autolevel", 30, kBool, no(), no(), 0x81800, "AutoLevel", "Auto-Level", "Autoleveling", kTr, kExposure, 0},
    {"shadowval", 31, kDouble, num(0.2), num(0.2), 0x81800, "AutoLevel", "Auto-Level Shadow Value", "Shadow clip percentage", kTr, kExposure, 0},
    {"highlightval", 32, kDouble, num(0.2), num(0.2), 0x81800, "AutoLevel", "Auto-Level Highlight Value", "Highlight clip percentage", kTr, kExposure, 0},
    {"exposureval", 46, kDouble, num(0), num(0), 0x1000, "Exposure", "Exposure Adjustment", "Exposure Value", kTr, kExposure, 0},
    {"highlightrecval", 48, kInt, num(0), num(0), 0x1000, "Exposure", "Highlight Recovery Value", "Highlight Recovery value", kTr, kExposure, 0},
    {"highlightRange", 42, kInt, num(35), num(35), 0x1000, "Highlights", "Highlight Recovery Range", "Highlight Recovery Range", kTr, kExposure, 0},
    {"highlightrecthresh", 49, kInt, num(0), num(0), 0x1000, "Exposure", "Highlight Recovery Threshold", "Highlight recovery threshold<br>Adjust HR algorithm to account for camera variance.", kTr, kExposure, 0},
    {"blackPoint", 216, kDouble, num(0), num(0), 0x1000, "Exposure", "Black Point", "Black Point", kTr, kExposure, 0},
    {"fillamount", 53, kDouble, num(0), num(0), 0x1000, "FillLight", "Fill Light Value", "Strength of the fill light", kTr, kExposure, 0},
    {"fillrange", 54, kDouble, num(0.25), num(0.25), 0x1000, "FillLight", "Fill Light Range", "Range of the effect of the fill light.", kTr, kExposure, 0},
    // Rotation
    {"autorotate", 62, kInt, num(0), num(0), 0x806, "", "Auto Rotate", "Image Rotation", kTr, kRotation, 0},
    {"rotateangle", 63, kDouble, num(0), num(0), 0x9800, "SpatialDistortion", "Rotate Angle", "Free Rotation", kTr, kRotation, 0},
    // Sharpening
    {"sharpensense", 69, kInt, num(6), num(6), 0x1080, "Sharpen", "Sensitivity", "Determines the threshold for sharpening edges", kTr, kSharpening, 0},
    {"sharpenrad", 70, kInt, num(0), num(0), 0x1080, "Sharpen", "Sharpening Radius", "Sharpening Radius", kTr, kSharpening, 0},
    {"newsharpen", 71, kInt, num(100), num(0), 0x1080, "Sharpen", "Sharpening Level", "Amount of sharpening", kTr, kSharpening, 0},
    {"sharpenon", 72, kBool, yes(), no(), 0x1080, "Sharpen", "Sharpening", "Perform image sharpening", kTr, kSharpening, 0},
    // Quietrix
    {"mqz_enabled", 172, kBool, no(), no(), 0x9080, "Quietrix", "Quietrix", "Enable Quietrix", kTr, kQuietrix, 0},
    {"mqz_auto", 173, kBool, no(), no(), 0x9880, "Quietrix", "Auto Profile", "Automatically create a profile for the image.<br>The profile is NOT saved.", kTr, kQuietrix, 0},
    {"mqz_profile", 176, kString, empty(), empty(), 0x880, "Quietrix", "Profile Name", "Name of the noise profile to use (if Auto Profile is off).", kTr, kQuietrix, 0},
    {"mqz_currentprofile", 194, kString, empty(), empty(), 0x4804, "Quietrix", "quietrix", "", kRawHelp, kQuietrix, 0},
    {"mqz_turbo", 175, kBool, yes(), yes(), 0x9080, "Quietrix", "Turbo Mode", "Enable Turbo Mode.<br>A faster processing mode that results in a slightly lower quality result.", kTr, kQuietrix, 0},
    {"mqz_coarse", 174, kBool, no(), no(), 0x9080, "Quietrix", "Coarse Processing", "Enable coarse noise processing.", kTr, kQuietrix, 0},
    {"mqz_lstrength", 177, kDouble, num(10), num(10), 0x9080, "Quietrix", "Luma Strength", "Luma Strength", kTr, kQuietrix, 0},
    {"mqz_lsmooth", 179, kDouble, num(10), num(10), 0x9080, "Quietrix", "Luma Smoothness", "Luma Smoothness", kTr, kQuietrix, 0},
    {"mqz_lcontrast", 178, kDouble, num(10), num(10), 0x9080, "Quietrix", "Luma Contrast", "Luma Contrast", kTr, kQuietrix, 0},
    {"mqz_cstrength", 180, kDouble, num(10), num(10), 0x9080, "Quietrix", "Chroma Strength", "Chroma Strength", kTr, kQuietrix, 0},
    {"mqz_csmooth", 182, kDouble, num(10), num(10), 0x9080, "Quietrix", "Chroma Smoothness", "Chroma Smoothness", kTr, kQuietrix, 0},
    {"mqz_ccontrast", 181, kDouble, num(10), num(10), 0x1080, "Quietrix", "Chroma Contrast", "Chroma Contrast", kTr, kQuietrix, 0},
    {"mqz_usmamount", 183, kDouble, num(0), num(0), 0x9080, "Quietrix", "Unsharp Mask Amount", "Unsharp Mask Amount", kTr, kQuietrix, 0},
    {"mqz_usmradius", 184, kDouble, num(1.2), num(1.2), 0x9080, "Quietrix", "Unsharp Mask Radius", "Unsharp Mask Radius", kTr, kQuietrix, 0},
    // Claravix
    {"cvxenabled", 224, kBool, no(), no(), 0x1000, "Claravix", "Claravix", "Enable Claravix", kTr, kClaravix, 0},
    {"cvxtintmeta", 225, kInt, num(2), num(2), 0x81000, "Claravix", "Claravix Tint Control", "Automatic tint correction", kTr, kClaravix, 0},
    // Color Balance
    {"red", 84, kInt, num(0), num(0), 0x1000, "Color", "Red Level", "Red", kTr, kColorBalance, 0},
    {"green", 86, kInt, num(0), num(0), 0x1000, "Color", "Green Level", "Green", kTr, kColorBalance, 0},
    {"blue", 158, kInt, num(0), num(0), 0x1000, "Color", "Blue Level", "Blue", kTr, kColorBalance, 0},
    {"sat", 80, kInt, num(0), num(0), 0x1000, "Color", "Saturation", "Saturation", kTr, kColorBalance, 0},
    // Exposure
    {"cont", 85, kInt, num(0), num(0), 0x1000, "Exposure", "Contrast", "Contrast", kTr, kExposure, 0},
    // Color Balance
    {"hue", 82, kInt, num(0), num(0), 0x1000, "Color", "Hue", "Hue", kTr, kColorBalance, 0},
    {"vibe", 81, kInt, num(0), num(0), 0x1000, "Color", "Vibrance", "Vibrance", kTr, kColorBalance, 0},
    {"useHSL", 185, kBool, no(), no(), 0x1000, "Color", "Use HSL", "Use the HSL color space.", kTr, kColorBalance, 0},
    {"useHSV", 186, kBool, yes(), yes(), 0x1000, "Color", "Use HSV", "Use the HSV color space.", kTr, kColorBalance, 0},
    // Layers
    {"invertRegions", 195, kBool, no(), no(), 0x1000, "", "Invert Layers", "Invert layer, applying settings outside the currently selected regions", kTr, kLayers, 0},
    {"layerOpacity", 210, kDouble, num(1), num(1), 0x1000, "CloneLayer", "Layer Opacity", "Transparency of the layer", kTr, kLayers, 0},
    // Selective Color
    {"selective_color", 227, kString, empty(), empty(), 0x1000, "SelectiveColor", "Color Correction", "Selective Color Data Settings", kTr, kSelectiveColor, 0},
    // Curves
    {"curveson", 67, kBool, no(), no(), 0x1000, "Curves", "Apply Curves", "Apply Curves", kTr, kCurves, 0},
    {"curves_m_cn", 162, kVariant, curve(kCurvePoints), curve(kCurvePoints), 0x1000, "Curves", "Curve Points", "Number of curve points", kTr, kCurves, 0},
    {"curves_m_cy", 161, kVariant, curve(kCurveCoordinates), curve(kCurveCoordinates), 0x1000, "Curves", "Curves Y Points", "Curve Y points", kTr, kCurves, 0},
    {"curves_m_cx", 160, kVariant, curve(kCurveCoordinates), curve(kCurveCoordinates), 0x1000, "Curves", "Curves X Points", "Curve X points", kTr, kCurves, 0},
    {"curves_m_imid", 167, kVariant, curve(kCurveGamma), curve(kCurveGamma), 0x1000, "Curves", "Curves Gamma Points", "Gamma points", kTr, kCurves, 0},
    {"curves_m_olo", 166, kVariant, curve(kCurveLow), curve(kCurveLow), 0x1000, "Curves", "Curves Output Min Level", "Output min level", kTr, kCurves, 0},
    {"curves_m_ilo", 164, kVariant, curve(kCurveLow), curve(kCurveLow), 0x1000, "Curves", "Curves Input Min Level", "Input min level", kTr, kCurves, 0},
    {"curves_m_ihi", 163, kVariant, curve(kCurveHigh), curve(kCurveHigh), 0x1000, "Curves", "Curves Input Max Level", "Input max level", kTr, kCurves, 0},
    {"curves_m_ohi", 165, kVariant, curve(kCurveHigh), curve(kCurveHigh), 0x1000, "Curves", "Curves Output Max Level", "Output max level", kTr, kCurves, 0},
    // White Balance
    {"kelvin", 87, kInt, num(5000), num(5000), 0x81000, "WhiteBalance", "Color Temperature", "Color Temperature", kTr, kWhiteBalance, 0},
    {"tint", 88, kInt, num(0), num(0), 0x81000, "WhiteBalance", "Color Tint", "Color Tint", kTr, kWhiteBalance, 0},
    {"okelvin", 89, kInt, num(5000), num(5000), 0x85000, "WhiteBalance", "okelvin", "Color Temperature", kRawBoth, kWhiteBalance, 0},
    {"otint", 90, kInt, num(0), num(0), 0x85000, "WhiteBalance", "otint", "Color Tint", kRawBoth, kWhiteBalance, 0},
    {"lkelvin", 91, kInt, num(5000), num(5000), 0x85000, "WhiteBalance", "lkelvin", "Color Temperature", kRawBoth, kWhiteBalance, 0},
    {"ltint", 92, kInt, num(0), num(0), 0x85000, "WhiteBalance", "ltint", "Color Tint", kRawBoth, kWhiteBalance, 0},
    {"ckelvin", 93, kInt, num(5000), num(5000), 0x85000, "WhiteBalance", "ckelvin", "Color Temperature", kRawBoth, kWhiteBalance, 0},
    {"ctint", 94, kInt, num(0), num(0), 0x85000, "WhiteBalance", "ctint", "Color Tint", kRawBoth, kWhiteBalance, 0},
    // Crop
    {"cropon", 97, kBool, no(), no(), 0x1800, "Crop", "Enable Cropping", "Enable cropping", kTr, kCrop, 0},
    {"croplocked", 99, kBool, yes(), yes(), 0x804, "Crop", "Lock Aspect", "Lock the current aspect ratio", kTr, kCrop, 0},
    {"cropstyle", 104, kInt, num(0), num(0), 0x1800, "Crop", "Crop Type", "Crop to pixel size or aspect ratio", kTr, kCrop, 0},
    {"cropleft", 102, kDouble, num(-1), num(-1), 0x1800, "Crop", "Crop Left", "Location of the left side of the crop in resolution independent coordinates", kTr, kCrop, 0},
    {"croptop", 103, kDouble, num(-1), num(-1), 0x1800, "Crop", "Crop Top", "Location of the top of the crop in resolution independent coordinates", kTr, kCrop, 0},
    {"cropheight", 101, kDouble, num(2), num(1), 0x1800, "Crop", "Crop Height", "Height of the crop", kTr, kCrop, 0},
    {"cropwidth", 100, kDouble, num(3), num(1), 0x1800, "Crop", "Crop Width", "Width of the crop", kTr, kCrop, 0},
    {"cropdpi", 105, kDouble, num(-1), num(-1), 0x4804, "Crop", "Pixels Per Unit", "Crop pixels per unit", kTr, kCrop, 0},
    {"cropstickydpi", 240, kDouble, num(-1), num(-1), 0x4804, "Crop", "Pixels Per Unit", "Crop pixels per unit", kTr, kCrop, 0},
    {"cropstickyx", 241, kDouble, num(-1), num(-1), 0x1800, "Crop", "Crop Sticky X", "", kTr, kCrop, 0},
    {"cropstickyy", 242, kDouble, num(-1), num(-1), 0x1800, "Crop", "Crop Sticky Y", "", kTr, kCrop, 0},
    {"cropmenuitem", 98, kString, empty(), empty(), 0x804, "Crop", "Crop Preset", "Crop Menu Setting", kTr, kCrop, 0},
    {"croppercent", 106, kDouble, num(1), num(0), 0x4804, "Crop", "Crop Percentage", "Percentage of image dimension covered by the long side of the crop", kRawBoth, kCrop, 0},
    // IPTC
    {"Date", 126, kString, empty(), empty(), 0x52804, "", "Date", "photoshop:DateCreated", kRawHelp, kIptc, 55},
    {"DigitizedDateTime", 127, kString, empty(), empty(), 0x12804, "", "Digitized Date", "exif:DateTimeDigitized", kRawHelp, kIptc, 62},
    {"title", 128, kString, empty(), empty(), 0x12804, "", "Title", "dc:title", kRawHelp, kIptc, 5},
    {"Priority", 129, kString, empty(), empty(), 0x12804, "", "Priority", "photoshop:urgency", kRawHelp, kIptc, 10},
    {"Category", 130, kString, empty(), empty(), 0x32804, "", "Category", "photoshop:Category", kRawHelp, kIptc, 15},
    {"SupplementalCategory", 131, kString, empty(), empty(), 0x32804, "", "Supp. Category", "photoshop:SupplementalCategories", kRawHelp, kIptc, 20},
    {"creator", 132, kString, empty(), empty(), 0x52804, "", "Creator", "dc:creator", kRawHelp, kIptc, 80},
    {"AuthorsPosition", 133, kString, empty(), empty(), 0x12804, "", "Creators's Job Title", "photoshop:AuthorsPosition", kRawHelp, kIptc, 85},
    {"rights", 134, kString, empty(), empty(), 0x52804, "", "Copyright", "dc:rights", kRawHelp, kIptc, 116},
    {"Credit", 135, kString, empty(), empty(), 0x52804, "", "Credit", "photoshop:Credit", kRawHelp, kIptc, 110},
    {"description", 136, kString, empty(), empty(), 0x12804, "", "Caption", "dc:description", kRawHelp, kIptc, 120},
    {"CaptionWriter", 137, kString, empty(), empty(), 0x12804, "", "Caption Writer", "photoshop:CaptionWriter", kRawHelp, kIptc, 122},
    {"City", 138, kString, empty(), empty(), 0x52804, "", "City", "photoshop:City", kRawHelp, kIptc, 90},
    {"State", 139, kString, empty(), empty(), 0x52804, "", "State", "photoshop:State", kRawHelp, kIptc, 95},
    {"Country", 140, kString, empty(), empty(), 0x52804, "", "Country", "photoshop:Country", kRawHelp, kIptc, 101},
    {"CountryCode", 141, kString, empty(), empty(), 0x12804, "", "Country Code", "Iptc4xmpCore:CountryCode", kRawHelp, kIptc, 100},
    {"Headline", 142, kString, empty(), empty(), 0x12804, "", "Headline", "photoshop:Headline", kRawHelp, kIptc, 105},
    {"Instructions", 143, kString, empty(), empty(), 0x12804, "", "Instructions", "photoshop:Instructions", kRawHelp, kIptc, 40},
    {"TransmissionReference", 144, kString, empty(), empty(), 0x52804, "", "Job ID", "photoshop:TransmissionReference", kRawHelp, kIptc, 103},
    {"Source", 145, kString, empty(), empty(), 0x52804, "", "Source", "photoshop:Source", kRawHelp, kIptc, 115},
    {"subject", 146, kString, empty(), empty(), 0x12804, "", "Subject", "dc:subject", kRawHelp, kIptc, 25},
    {"IntellectualGenre", 228, kString, empty(), empty(), 0x52804, "", "Int. Genre", "Iptc4xmpCore:IntellectualGenre", kRawHelp, kIptc, 4},
    {"CiAdrCity", 229, kString, empty(), empty(), 0x12804, "", "Creator's City", "Iptc4xmpCore:CreatorContactInfo:CiAdrCity", kRawHelp, kIptc, 0},
    {"CiAdrCtry", 230, kString, empty(), empty(), 0x12804, "", "Creator's Country", "Iptc4xmpCore:CreatorContactInfo:CiAdrCtry", kRawHelp, kIptc, 0},
    {"CiAdrExtadr", 231, kString, empty(), empty(), 0x12804, "", "Creator's Address", "Iptc4xmpCore:CreatorContactInfo:CiAdrExtadr", kRawHelp, kIptc, 0},
    {"CiAdrPcode", 232, kString, empty(), empty(), 0x12804, "", "Creator's Postal Code", "Iptc4xmpCore:CreatorContactInfo:CiAdrPcode", kRawHelp, kIptc, 0},
    {"CiAdrRegion", 233, kString, empty(), empty(), 0x12804, "", "Creator's State", "Iptc4xmpCore:CreatorContactInfo:CiAdrRegion", kRawHelp, kIptc, 0},
    {"CiEmailWork", 334, kString, empty(), empty(), 0x12804, "", "Creator's Email", "Iptc4xmpCore:CreatorContactInfo:CiEmailWork", kRawHelp, kIptc, 0},
    {"CiTelWork", 335, kString, empty(), empty(), 0x12804, "", "Creator's Phone", "Iptc4xmpCore:CreatorContactInfo:CiTelWork", kRawHelp, kIptc, 0},
    {"CiUrlWork", 336, kString, empty(), empty(), 0x12804, "", "Creator's Website", "Iptc4xmpCore:CreatorContactInfo:CiUrlWork", kRawHelp, kIptc, 0},
    {"UsageTerms", 337, kString, empty(), empty(), 0x52804, "", "Usage Terms", "xmpRights:UsageTerms", kRawHelp, kIptc, 0},
    {"Location", 338, kString, empty(), empty(), 0x52804, "", "Location", "Iptc4xmpCore:Location", kRawHelp, kIptc, 92},
    {"SubjectCode", 339, kString, empty(), empty(), 0x52804, "", "Subject Code", "Iptc4xmpCore:SubjectCode", kRawHelp, kIptc, 12},
    {"Scene", 340, kString, empty(), empty(), 0x52804, "", "Scene", "Iptc4xmpCore:Scene", kRawHelp, kIptc, 0},
    // Metadata
    {"tag", 2, kInt, num(0), num(0), 0x52804, "", "Pick", "Image has been tagged", kTr, kMetadata, 0},
    {"keywordlist", 170, kString, empty(), empty(), 0x72804, "", "Keyword List", "<h3>Keyword List</h3><p>Shows keywords from all selected versions.</p><p>Keywords in <font color='#8DB98D'>green</font> are applied to only the active version.</p><p>Keywords in <font color='#BC8B8D'>red</font> are applied to only some of the selected versions.</p>", kTr, kMetadata, 0},
    {"rating", 171, kInt, num(0), num(0), 0x52804, "", "Rating", "xap:Rating", kRawHelp, kMetadata, 0},
    {"label", 226, kInt, num(0), num(0), 0x52804, "", "Label", "xap:Label", kRawHelp, kMetadata, 0},
    // Lens Correction
    {"warpon", 107, kBool, no(), no(), 0x9800, "SpatialDistortion", "Enable Lens Correction", "Enable lens correction", kTr, kLensCorrection, 0},
    {"warpa", 197, kDouble, num(0), num(0), 0x9802, "SpatialDistortion", "3rd order coefficient (a)", "Third order radial correction coefficient", kTr, kLensCorrection, 0},
    {"warpb", 198, kDouble, num(0), num(0), 0x9802, "SpatialDistortion", "2nd order coefficient (b)", "Second order radial correction coefficient", kTr, kLensCorrection, 0},
    {"warpc", 199, kDouble, num(0), num(0), 0x9802, "SpatialDistortion", "1st order coefficient (c)", "First order radial correction coefficient", kTr, kLensCorrection, 0},
    {"warpresize", 112, kBool, yes(), yes(), 0x9800, "SpatialDistortion", "Resize", "Resize the image to prevent blank edges", kTr, kLensCorrection, 0},
    {"warpfocal", 111, kDouble, num(0), num(0), 0x9802, "SpatialDistortion", "Focal Length", "Focal length to use for the correction", kTr, kLensCorrection, 0},
    {"warpcaon", 200, kBool, no(), no(), 0x9800, "SpatialDistortion", "Enable CA Correction", "Enable chromatic aberration correction.", kTr, kLensCorrection, 0},
    {"warpcarc", 201, kDouble, num(0), num(0), 0x9800, "SpatialDistortion", "CA: Red/Cyan shift", "Adjust red channel to correct red or cyan fringes.", kTr, kLensCorrection, 0},
    {"warpcaby", 202, kDouble, num(0), num(0), 0x9800, "SpatialDistortion", "CA: Blue/Yellow shift", "Adjust blue channel to correct blue or yellow fringes.", kTr, kLensCorrection, 0},
    {"vignetteon", 203, kBool, no(), no(), 0x9800, "Positive Vignette", "Enabled Vignette", "Enable vignette", kTr, kLensCorrection, 0},
    {"vignetterad", 204, kInt, num(50), num(50), 0x9800, "Positive Vignette", "Vignette Radius", "Set the edge of the vignette area", kTr, kLensCorrection, 0},
    {"vignetteamt", 205, kDouble, num(0.5), num(0.5), 0x9800, "Positive Vignette", "Vignette Amount", "The darkness of the vignette", kTr, kLensCorrection, 0},
    {"profilemake", 108, kString, str("Manufacturer"), str("Manufacturer"), 0x9802, "SpatialDistortion", "Make", "Camera Manufacturer", kTr, kLensCorrection, 0},
    {"profilemodel", 109, kString, str("Model"), str("Model"), 0x9802, "SpatialDistortion", "Model", "Camera Model", kTr, kLensCorrection, 0},
    {"profilelens", 110, kString, str("Lens"), str("Lens"), 0x9802, "SpatialDistortion", "Lens", "Lens Name", kTr, kLensCorrection, 0},
    // Metadata
    {"lens", 207, kString, str("Lens"), str("Lens"), 0x52804, "", "Lens", "Lens Name", kTr, kMetadata, 0},
    // GPS
    {"GPSVersionID", 1100, kString, str("2.0.0.0"), empty(), 0x12804, "", "GPS Version", "exif:GPSVersionID", kRawHelp, kGps, 0},
    {"GPSLatitude", 1102, kString, empty(), empty(), 0x12804, "", "GPS Latitude", "exif:GPSLatitude", kRawHelp, kGps, 2},
    {"GPSLongitude", 1104, kString, empty(), empty(), 0x12804, "", "GPS Longitude", "exif:GPSLongitude", kRawHelp, kGps, 4},
    {"GPSAltitudeRef", 1105, kInt, num(0), num(0), 0x12804, "", "GPS Altitude Ref", "exif:GPSAltitudeRef", kRawHelp, kGps, 5},
    {"GPSAltitude", 1106, kString, empty(), empty(), 0x12804, "", "GPS Altitude", "exif:GPSAltitude", kRawHelp, kGps, 6},
    {"GPSTimeStamp", 1107, kString, empty(), empty(), 0x12804, "", "GPS Timestamp", "exif:GPSTimeStamp", kRawHelp, kGps, 7},
    {"GPSSatellites", 1108, kString, empty(), empty(), 0x12804, "", "GPS Satellites", "exif:GPSSatellites", kRawHelp, kGps, 8},
    {"GPSStatus", 1109, kString, str("A"), str("A"), 0x12804, "", "GPS Status", "exif:GPSStatus", kRawHelp, kGps, 9},
    {"GPSMeasureMode", 1110, kString, empty(), empty(), 0x12804, "", "GPS Measure Mode", "exif:GPSMeasureMode", kRawHelp, kGps, 10},
    {"GPSDateStamp", 1129, kString, empty(), empty(), 0x12804, "", "GPS Date Stamp", "GPS Date", kRawHelp, kGps, 29},
    {"GPSMapDatum", 1118, kString, empty(), empty(), 0x12804, "", "GPS Map Datum", "exif:GPSMapDatum", kRawHelp, kGps, 18},
    {"GPSAreaInformation", 1128, kString, empty(), empty(), 0x12804, "", "GPS Area Name", "exif:GPSAreaInformation", kRawHelp, kGps, 28},
    {"GPSProcessingMethod", 1127, kString, empty(), empty(), 0x12804, "", "GPS Processing", "exif:GPSProcessingMethod", kRawHelp, kGps, 27},
    // Mirror
    {"bMirrorOn", 208, kBool, no(), no(), 0x0, "Mirror", "Mirror", "Enable Mirror", kTr, kMirror, 0},
    {"bInvertOn", 209, kBool, no(), no(), 0x0, "Invert", "Invert", "Enable Invert", kTr, kMirror, 0},
    // RAW Noise
    {"rn_enabled", 400, kBool, yes(), yes(), 0x9880, "RawNoise", "RAW De-Noise Enabled", "Enable RAW De-Noise", kTr, kRawNoise, 0},
    {"rn_smooth_enabled", 401, kBool, no(), no(), 0x9880, "RawNoise", "RAW Noise Smoothing Enabled", "Enable RAW Noise Smoothing", kTr, kRawNoise, 0},
    {"rn_threshold", 402, kInt, num(0), num(0), 0x9880, "RawNoise", "RAW De-Noise Threshold", "RAW De-Noise activation threshold", kTr, kRawNoise, 0},
    {"rn_limit", 403, kInt, num(50), num(0), 0x9880, "RawNoise", "RAW De-Noise Blending", "RAW De-Noise activation lower blend limit", kTr, kRawNoise, 0},
    // Color Management
    {"enableInputProfile", 214, kBool, no(), no(), 0x81800, "CameraRgbToWorkingspace_Rendered", "Enable Input ICC Profile", "Enable a custom input ICC profile", kTr, kColorManagement, 0},
    {"inputProfile", 215, kString, nullStr(), nullStr(), 0x81800, "CameraRgbToWorkingspace_Rendered", "Input ICC Profile", "Use a custom input ICC profile", kTr, kColorManagement, 0},
    // The look of a raw's rendering (the camera profile's tone style); the settings combo shows
    // its values in another order (the option bot's transformer).
    {"newTone", 35, kInt, num(4), num(4), 0x81800, "CameraRgbToWorkingspace_Rendered", "Tone Style", "Tone style of the camera profile's rendering", kTr, kColorManagement, 0},
};

// Registered only in camera profiler mode, after every other built-in row.
constexpr Row kProfilerRows[] = {
    {"enableRawExposure", 212, kBool, no(), no(), 0x81808, "Equalizer", "Enable RAW Exposure", "Enable RAW Exposure", kTr, kColorProfiling, 0},
    {"rawExposure", 213, kDouble, num(0), num(0), 0x81808, "Equalizer", "RAW Exposure Compensation", "RAW Exposure compensation when camera profiling", kTr, kColorProfiling, 0},
    {"patchRects", 211, kString, empty(), empty(), 0x81808, "Equalizer", "Patch Rectangles", "The colour chart's patch rectangles when camera profiling", kTr, kColorProfiling, 0},
};

// Null means there is nothing to call, and buildFactoryDefaults then registers the built-in rows
// alone. There is a single slot, filled through OptionList::setPluginOptionRegistration.
OptionList::PluginOptionRegistration s_pluginRegistration = nullptr;

// Makes the variant for one enumerator of Curve. The arrays mix two argument orders: resize takes
// rows first, set takes the column first. So resize(4, 1) is followed by set(0, row, v), and
// swapping the arguments of set would write outside the shape, which the array silently ignores.
QVariant curveValue(int which)
{
    // The parameter is an int, so the compiler does not warn about an enumerator without a case;
    // such a value ends in the default branch.
    switch (which) {
    case kCurvePoints:
    case kCurveLow:
    case kCurveHigh: {
        // The three single-column arrays differ in this number alone: 2 for the point counts, 0
        // for the low levels and 65535, the largest 16-bit value, for the high ones.
        const unsigned short v = which == kCurvePoints ? 2 : which == kCurveLow ? 0 : 65535;
        int2Array a;
        // The result can be ignored because 4 cells are far below curvearray::kMaxCells. The call
        // must come before set, since a new array has no cells and would drop the writes.
        a.resize(4, 1);
        // Fills column 0 of the four rows. For kCurveLow this rewrites the zeros that resize
        // already left, which spares that case a branch of its own.
        for (int row = 0; row < 4; ++row)
            a.set(0, row, v);
        // Wraps a copy of the array in a variant. This compiles because CurveArrays.h declares
        // int2Array as a metatype.
        return QVariant::fromValue(a);
    }
    // Each row holds twenty coordinates, of which the default point count uses the first two.
    case kCurveCoordinates: {
        int2Array a;
        // 80 cells stored row by row: cell (col, row) sits at index row * 20 + col, so the second
        // point of the second curve, set(1, 1, ...), lands at index 21.
        a.resize(4, 20);
        for (int row = 0; row < 4; ++row) {
            // Columns 0 and 1 are the two end points of the range. Their number has to agree with
            // the 2 that kCurvePoints stores, or the point count would cover unset columns or miss
            // an end point.
            a.set(0, row, 0);
            a.set(1, row, 65535);
            // The unused places are written as 0 explicitly, so the value does not depend on
            // resize having cleared them.
            for (int col = 2; col < 20; ++col)
                a.set(col, row, 0);
        }
        return QVariant::fromValue(a);
    }
    // A gamma of 1.0 is the neutral exponent: raising a level to that power gives the same level
    // back.
    case kCurveGamma: {
        float2Array a;
        // Needed here for more than the shape: a fresh cell is 0, which is not a neutral gamma, so
        // the loop that follows must reach all four rows.
        a.resize(4, 1);
        for (int row = 0; row < 4; ++row)
            a.set(0, row, 1.0);
        return QVariant::fromValue(a);
    }
    // Reached by a number that has no case above, for example an enumerator added to Curve but not
    // to this switch. Should execution continue past the assertion, the result is an invalid
    // variant.
    default:
        M_ASSERT(false, "every curve row names one of the curve values");
        return QVariant();
    }
}

// Shared values of the build: one empty (not null) text for every empty string, and the curve
// values, made once.
struct BuildValues
{
    // Rows with an empty text share this one string: copies of a QString refer to the same data
    // until one is changed, so no new buffer is made for them.
    QString emptyText = QStringLiteral("");
    // The order must be that of the Curve enumerators, as addRow indexes this array with them. The
    // variants are made when a BuildValues is constructed, so rows that use the same curve, such
    // as the input and output minimum, copy one prepared value.
    QVariant curves[5] = {curveValue(kCurvePoints), curveValue(kCurveCoordinates), curveValue(kCurveGamma),
                          curveValue(kCurveLow), curveValue(kCurveHigh)};

    // Turns a table text into a QString with three outcomes: null stays null, an empty text gives
    // the shared emptyText, and anything else is translated or decoded as UTF-8.
    QString text(const char *t, bool translate) const
    {
        // Must come before the next test, which reads the first character through the pointer.
        if (!t)
            return QString();
        // Handles empty texts before translation, so the empty description of "cropstickyx" is not
        // sent to the translator as a key.
        if (!*t)
            return emptyText;
        // The context "QObject" is part of the lookup and has to match the one in the translation
        // files. If no translation is found, Qt returns the source text. The lookup happens during
        // the build, so a translator installed afterwards has no effect on the texts already
        // handed to the tables.
        return translate ? QCoreApplication::translate("QObject", t) : QString::fromUtf8(t);
    }
    // String values are data, not labels, and so are not translated: the default of "profilemake"
    // is "Manufacturer" in any language, even though its description is translated.
    QString value(const Value &v) const { return v.text ? text(v.text, false) : QString(); }
};

// Converts the texts of one row, then registers it in group 0 through the madd overload that
// matches its type. The overload is chosen by the C++ types of the two values, so the conversions
// in the cases below decide where the option goes. The result is that of madd: true when both
// tables took the row.
bool addRow(const Row &row, const BuildValues &values)
{
    const QString name = QString::fromLatin1(row.name);
    // Tests the display name's bit: kRawHelp gives 1 & 2 = 0, so the name is translated, while
    // kRawBoth gives 3 & 2 = 2 and it is not.
    const QString displayName = values.text(row.displayName, (row.raw & 2) == 0);
    const QString section = values.text(row.section, true);
    // Bit 0 is set in kRawHelp and in kRawBoth, so either one leaves the description as written.
    const QString description = values.text(row.description, (row.raw & 1) == 0);
    const QString stage = values.text(row.stage, false);
    const Value &d = row.defaultValue;
    const Value &z = row.zeroValue;
    // The cases differ in how they convert d and z; the other arguments are the same throughout.
    switch (row.type) {
    case kInt:
        // Without the casts both arguments would be doubles and the option would be registered as
        // a double option. The cast drops any fraction, so a kInt row has to give whole numbers.
        return OptionList::madd(row.id, 0, name, displayName, section, description, int(d.number),
                                int(z.number), row.reference, row.flags, stage);
    case kDouble:
        // The numbers go through unrounded. The "version" row widens a float, so what is stored is
        // about 8.19999981 and not the double 8.2; an exact comparison has to start from 8.2f as
        // well.
        return OptionList::madd(row.id, 0, name, displayName, section, description, d.number, z.number,
                                row.reference, row.flags, stage);
    case kBool:
        // The comparison yields a real bool, which selects the bool overload; passing the number
        // itself would select the one for doubles.
        return OptionList::madd(row.id, 0, name, displayName, section, description, d.number != 0,
                                z.number != 0, row.reference, row.flags, stage);
    case kString:
        // Both values go through BuildValues::value, which keeps null and empty apart:
        // "inputProfile" registers a null string, "selective_color" an empty one.
        return OptionList::madd(row.id, 0, name, displayName, section, description, values.value(d),
                                values.value(z), row.reference, row.flags, stage);
    case kVariant:
        // Both indexes must be 0 to 4. A value made by num() or str() carries -1 and would read
        // before the start of the array.
        return OptionList::madd(row.id, 0, name, displayName, section, description,
                                values.curves[d.curve], values.curves[z.curve], row.reference,
                                row.flags, stage);
    // A type number without a case registers nothing and reports nothing here; the false result is
    // the only sign of it.
    default:
        return false;
    }
}

} // namespace

namespace {

// Registers one option in the default table with its default value and in the zero table with
// its neutral value; add is the table's adder for the option's type.
template <typename Value, typename Add>
bool addToBothTables(Add add, int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description, const Value &defaultValue,
                     const Value &zeroValue, int reference, unsigned int flags, const QString &stage)
{
    // Plug-ins' options arrive here: a plug-in that repeats an id, or adds once the tables are
    // closed, has that option refused instead of the table's stop for the program's own misuse.
    if (OptionList::s_table->isFinal() || OptionList::s_ZeroTable->isFinal()) {
        // The check comes before either add, so a late option reaches neither table. One closed
        // table is enough to refuse it, since adding it to the other alone would make the two
        // differ.
        qDebug().noquote() << QStringLiteral("Option %1 (id %2, group %3) was not registered: the option tables are closed")
                                      .arg(name)
                                      .arg(id)
                                      .arg(group);
        // Lets the caller carry on: one refused option does not stop the registration of the next.
        return false;
    }
    // The bitwise or of two ints is negative exactly when one of them is: 400 | 0 is 400, while 5
    // | -1 is -1. A negative id or group therefore skips the lookup and is left to the table's own
    // add. Looking in the default table is enough, because both tables are filled together through
    // this function.
    if ((id | group) >= 0 && OptionList::s_table->lookUp(id, group) >= 0) {
        // Names the option that already holds the id, so the message shows both sides of the
        // clash. What nameFromId receives here is the result of lookUp, not the id itself.
        qDebug().noquote() << QStringLiteral("Option %1 (id %2, group %3) was not registered: the id is already used "
                                             "by option %4")
                                      .arg(name)
                                      .arg(id)
                                      .arg(group)
                                      .arg(OptionList::s_table->nameFromId(OptionList::s_table->lookUp(id, group)));
        // The first registration of an id in a group wins and stays unchanged; the later one is
        // dropped from both tables.
        return false;
    }
    // add is a pointer to a member function such as &OptionTable::addInt, called on the table
    // through ->*. The argument order differs from madd: here the stage comes before the value and
    // the flags come last. The name texts are all QStrings, so exchanging two of them would still
    // compile.
    const bool inDefaults = (OptionList::s_table->*add)(id, group, name, displayName, section, description, stage,
                                                         defaultValue, reference, flags);
    // The same call with the neutral value. It runs even if the first add failed, because the
    // results are kept in variables instead of being joined by a && that would skip it.
    const bool inZero = (OptionList::s_ZeroTable->*add)(id, group, name, displayName, section, description, stage,
                                                         zeroValue, reference, flags);
    // False means at least one table refused the option; it does not say which, nor that the other
    // one lacks it.
    return inDefaults && inZero;
}

} // namespace

// The five madd overloads differ in the type of the two values, and that type becomes the option's
// type. Both values must agree: an int default with a double zero value matches the int and double
// overloads equally well and does not compile.
bool OptionList::madd(int id, int group, const QString &name, const QString &displayName,
                      const QString &section, const QString &description, int defaultValue,
                      int zeroValue, int reference, unsigned int flags, const QString &stage)
{
    // The template takes the value type from the two arguments and the adder from the member
    // pointer, so an overload has to pair its value type with the matching OptionTable function.
    return addToBothTables(&OptionTable::addInt, id, group, name, displayName, section, description, defaultValue,
                           zeroValue, reference, flags, stage);
}

// Callers need to pass real QStrings. Among the overloads defined here a plain string literal
// would choose the bool one, because C++ prefers the built-in pointer-to-bool conversion to
// constructing a QString.
bool OptionList::madd(int id, int group, const QString &name, const QString &displayName,
                      const QString &section, const QString &description, const QString &defaultValue,
                      const QString &zeroValue, int reference, unsigned int flags, const QString &stage)
{
    return addToBothTables(&OptionTable::addString, id, group, name, displayName, section, description,
                           defaultValue, zeroValue, reference, flags, stage);
}

// The literals have to be doubles to arrive here: a call with 1 and 0 registers an int option, one
// with 1.0 and 0.0 a double option.
bool OptionList::madd(int id, int group, const QString &name, const QString &displayName,
                      const QString &section, const QString &description, double defaultValue,
                      double zeroValue, int reference, unsigned int flags, const QString &stage)
{
    return addToBothTables(&OptionTable::addDouble, id, group, name, displayName, section, description,
                           defaultValue, zeroValue, reference, flags, stage);
}

// Taken when both values are of type bool. The literals 1 and 0 are ints and would go to the int
// overload instead.
bool OptionList::madd(int id, int group, const QString &name, const QString &displayName,
                      const QString &section, const QString &description, bool defaultValue,
                      bool zeroValue, int reference, unsigned int flags, const QString &stage)
{
    return addToBothTables(&OptionTable::addBool, id, group, name, displayName, section, description,
                           defaultValue, zeroValue, reference, flags, stage);
}

// Used for the curve rows, whose values are arrays. Nothing here compares the types inside the two
// variants, so the caller has to put the same type in both.
bool OptionList::madd(int id, int group, const QString &name, const QString &displayName,
                      const QString &section, const QString &description, const QVariant &defaultValue,
                      const QVariant &zeroValue, int reference, unsigned int flags, const QString &stage)
{
    return addToBothTables(&OptionTable::addVariant, id, group, name, displayName, section, description,
                           defaultValue, zeroValue, reference, flags, stage);
}

// Has to run before buildFactoryDefaults, which reads the callback once during a build. There is
// room for one callback: a second call replaces the first, so several plug-ins need a common
// function that registers their options in turn.
void OptionList::setPluginOptionRegistration(PluginOptionRegistration registration)
{
    s_pluginRegistration = registration;
}

void OptionList::buildFactoryDefaults()
{
    // Without a globals object the build runs in normal mode, so the tables can be made before
    // that object exists. The mode is read at this moment; switching it later does not add or
    // remove the profiler options.
    buildFactoryDefaults(globals != nullptr && globals->profilerMode());
}

// Builds both tables from scratch in a fixed order: value types, empty tables, built-in rows,
// profiler rows, plug-in options, then closing. The order decides the indexes and who wins when
// two options claim the same id, so a step cannot be moved freely.
void OptionList::buildFactoryDefaults(bool profilerMode)
{
    // Comes first so that the type ids are stored before BuildValues makes the first variants that
    // hold curve arrays.
    registerCurveArrayTypes();

    // The tables live until the process ends; lists already built keep the tables they were
    // built over.
    s_table = new OptionTable;
    // Both pointers are replaced before the first row is added, because addToBothTables reads them
    // on each call. A repeated build thus starts with two empty, open tables and is not refused by
    // the closed ones of the build before.
    s_ZeroTable = new OptionTable;

    {
        // The block limits the life of the shared texts and curve values to the rows that need
        // them; they are gone before plug-ins run. Translators should be installed by now, since
        // the labels are translated while the rows are added.
        const BuildValues values;
        // A row a table refuses is reported by the table and is missing from it; the build goes
        // on, as it does for plug-in options.
        for (const Row &row : kRows)
            addRow(row, values);
        // Adding these last keeps the indexes of the other built-in options the same in both
        // modes. Options of plug-ins come after them and so start three places later in profiler
        // mode if all three rows are accepted.
        if (profilerMode)
            for (const Row &row : kProfilerRows)
                addRow(row, values);
    }

    // Plug-ins come after the built-in rows, so on a clash the built-in option stays: a plug-in
    // that asks for id 400 in group 0 is refused, with "rn_enabled" named in the message. They
    // must also come before the tables are closed, or addToBothTables would turn down everything
    // they offer.
    if (s_pluginRegistration)
        s_pluginRegistration();

    // From here on the tables count as closed, and madd refuses further options with a debug
    // message.
    s_table->finalize();
    // Closed together with the default table, so that neither can take an option the other lacks.
    s_ZeroTable->finalize();
}
