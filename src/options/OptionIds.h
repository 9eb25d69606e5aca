/*
 * Fixes the numbers by which code addresses the built-in options, as compile-time constants that
 * can serve in comparisons and switch labels. The numbers are distinct but sparse, running from 0
 * to 1129 with gaps, and the ids under one heading need not lie together. An id is therefore not a
 * table index: OptionList::similar() walks the indexes and asks the table for the id and group at
 * each one. Options are best picked by name, without ranges or arithmetic on ids.
 */
#pragma once

// The ids of the factory option table's built-in options (FactoryOptions.cpp), each named as
// its option is named there, so that a search for an option's name finds every line that reads
// or writes it. All are in group 0. Code names an option by these constants, never by a number
// of its own; tests/options checks every constant against the table as it is built, and the
// source check (scripts/check-option-ids.py) refuses option ids defined anywhere else.
namespace optionid {

// nogroup
inline constexpr int optionchanged = 0;
// Id 0 belongs to a real option, optionchanged, so a zero id cannot stand for "no option".
inline constexpr int hasSettings = 1;
// Numerically this follows Scene (340), yet it is no IPTC option; a range that runs on past 340
// would take it in.
inline constexpr int metaDirty = 341;
inline constexpr int version = 4;

// Color Management
inline constexpr int colormode = 33;
inline constexpr int workingspace = 34;

// White Balance
inline constexpr int whiteauto = 37;
inline constexpr int whitetype = 38;
inline constexpr int lwhitetype = 39;
inline constexpr int lmr = 40;
inline constexpr int lmb = 41;
inline constexpr int whitered = 43;
inline constexpr int whitegreen = 44;
inline constexpr int whiteblue = 45;
inline constexpr int whiteowbr = 150;
inline constexpr int whiteowbb = 151;

// Exposure
inline constexpr int autolevel = 30;
inline constexpr int shadowval = 31;
inline constexpr int highlightval = 32;
inline constexpr int exposureval = 46;
inline constexpr int highlightrecval = 48;
// Lies among the white balance ids: a test for 37 to 45 would also catch this exposure option at
// 42.
inline constexpr int highlightRange = 42;
inline constexpr int highlightrecthresh = 49;
inline constexpr int blackPoint = 216;
inline constexpr int fillamount = 53;
inline constexpr int fillrange = 54;

// Rotation
inline constexpr int autorotate = 62;
inline constexpr int rotateangle = 63;

// Sharpening
inline constexpr int sharpensense = 69;
inline constexpr int sharpenrad = 70;
inline constexpr int newsharpen = 71;
inline constexpr int sharpenon = 72;

// Quietrix
inline constexpr int mqz_enabled = 172;
inline constexpr int mqz_auto = 173;
inline constexpr int mqz_profile = 176;
inline constexpr int mqz_currentprofile = 194;
inline constexpr int mqz_turbo = 175;
inline constexpr int mqz_coarse = 174;
inline constexpr int mqz_lstrength = 177;
// Strength, smooth and contrast are listed in that order, but by number contrast comes before
// smooth: lstrength + 1 is lcontrast (178), not lsmooth (179). The same holds for the cstrength
// trio, three higher.
inline constexpr int mqz_lsmooth = 179;
inline constexpr int mqz_lcontrast = 178;
inline constexpr int mqz_cstrength = 180;
inline constexpr int mqz_csmooth = 182;
inline constexpr int mqz_ccontrast = 181;
inline constexpr int mqz_usmamount = 183;
inline constexpr int mqz_usmradius = 184;

// Claravix
inline constexpr int cvxenabled = 224;
inline constexpr int cvxtintmeta = 225;

// Color Balance
inline constexpr int red = 84;
// The three channels cannot be reached by counting up from red: 84 + 1 is cont, green is 86 and
// blue is 158.
inline constexpr int green = 86;
inline constexpr int blue = 158;
inline constexpr int sat = 80;

// Exposure
inline constexpr int cont = 85;

// Color Balance
inline constexpr int hue = 82;
inline constexpr int vibe = 81;
inline constexpr int useHSL = 185;
inline constexpr int useHSV = 186;

// Layers
inline constexpr int invertRegions = 195;
inline constexpr int layerOpacity = 210;

// Selective Color
inline constexpr int selective_color = 227;

// Curves
inline constexpr int curveson = 67;
inline constexpr int curves_m_cn = 162;
inline constexpr int curves_m_cy = 161;
inline constexpr int curves_m_cx = 160;
// The curves_m_ ids fill 160 to 167 without a gap, but the listing is not in numeric order, so a
// position in this list says nothing about the id.
inline constexpr int curves_m_imid = 167;
inline constexpr int curves_m_olo = 166;
inline constexpr int curves_m_ilo = 164;
inline constexpr int curves_m_ihi = 163;
inline constexpr int curves_m_ohi = 165;

// White Balance
inline constexpr int kelvin = 87;
// Kelvin and tint ids come in pairs, 87/88 up to 93/94, with each tint one above its kelvin.
inline constexpr int tint = 88;
inline constexpr int okelvin = 89;
inline constexpr int otint = 90;
inline constexpr int lkelvin = 91;
inline constexpr int ltint = 92;
inline constexpr int ckelvin = 93;
inline constexpr int ctint = 94;

// Crop
inline constexpr int cropon = 97;
inline constexpr int croplocked = 99;
inline constexpr int cropstyle = 104;
inline constexpr int cropleft = 102;
inline constexpr int croptop = 103;
// By number the rectangle runs width, height, left, top (100 to 103), while the listing has left,
// top, height, width; a loop over the ids meets them in the first order.
inline constexpr int cropheight = 101;
inline constexpr int cropwidth = 100;
inline constexpr int cropdpi = 105;
// The sticky crop options lie apart from the other crop ids, which end at 106.
inline constexpr int cropstickydpi = 240;
inline constexpr int cropstickyx = 241;
inline constexpr int cropstickyy = 242;
inline constexpr int cropmenuitem = 98;
inline constexpr int croppercent = 106;

// IPTC
inline constexpr int Date = 126;
// Not interchangeable with metadatafield::kDigitizedDateTime (6), which names a metadata field
// rather than an option.
inline constexpr int DigitizedDateTime = 127;
inline constexpr int title = 128;
inline constexpr int Priority = 129;
inline constexpr int Category = 130;
// Option ids and metadatafield ids overlap: 131 is also kSubSecTimeDigitized, and 143 is both
// Instructions and kExposureBiasRational. A bare number does not tell which kind it is, so code
// that handles both must keep track of that itself.
inline constexpr int SupplementalCategory = 131;
inline constexpr int creator = 132;
inline constexpr int AuthorsPosition = 133;
inline constexpr int rights = 134;
inline constexpr int Credit = 135;
inline constexpr int description = 136;
inline constexpr int CaptionWriter = 137;
inline constexpr int City = 138;
inline constexpr int State = 139;
inline constexpr int Country = 140;
inline constexpr int CountryCode = 141;
inline constexpr int Headline = 142;
inline constexpr int Instructions = 143;
inline constexpr int TransmissionReference = 144;
inline constexpr int Source = 145;
inline constexpr int subject = 146;
inline constexpr int IntellectualGenre = 228;
inline constexpr int CiAdrCity = 229;
inline constexpr int CiAdrCtry = 230;
inline constexpr int CiAdrExtadr = 231;
inline constexpr int CiAdrPcode = 232;
inline constexpr int CiAdrRegion = 233;
// The IPTC numbering jumps here from 233 to 334. A test for 126 to 340 would also match rating
// (171) and bMirrorOn (208).
inline constexpr int CiEmailWork = 334;
inline constexpr int CiTelWork = 335;
inline constexpr int CiUrlWork = 336;
inline constexpr int UsageTerms = 337;
inline constexpr int Location = 338;
inline constexpr int SubjectCode = 339;
inline constexpr int Scene = 340;

// Metadata
inline constexpr int tag = 2;
inline constexpr int keywordlist = 170;
// metadataoption::withinMarkRange() clamps rating and label to 0 to 5 and tag to 0 to 2: a rating
// of 7 becomes 5, a tag of 3 becomes 2 and a label of -1 becomes 0. Another option with a limited
// range would need its own case there, as other ids pass unchanged.
inline constexpr int rating = 171;
inline constexpr int label = 226;

// Lens Correction
inline constexpr int warpon = 107;
inline constexpr int warpa = 197;
inline constexpr int warpb = 198;
inline constexpr int warpc = 199;
inline constexpr int warpresize = 112;
inline constexpr int warpfocal = 111;
inline constexpr int warpcaon = 200;
inline constexpr int warpcarc = 201;
inline constexpr int warpcaby = 202;
inline constexpr int vignetteon = 203;
inline constexpr int vignetterad = 204;
inline constexpr int vignetteamt = 205;
inline constexpr int profilemake = 108;
inline constexpr int profilemodel = 109;
inline constexpr int profilelens = 110;

// Metadata
inline constexpr int lens = 207;

// GPS
inline constexpr int GPSVersionID = 1100;
inline constexpr int GPSLatitude = 1102;
// The GPS ids are 1100 plus the EXIF GPS tag number: latitude is tag 2, longitude tag 4 and the
// date stamp tag 29, giving 1102, 1104 and 1129. The reference tags 1 and 3 have no constant here.
inline constexpr int GPSLongitude = 1104;
inline constexpr int GPSAltitudeRef = 1105;
inline constexpr int GPSAltitude = 1106;
inline constexpr int GPSTimeStamp = 1107;
inline constexpr int GPSSatellites = 1108;
inline constexpr int GPSStatus = 1109;
inline constexpr int GPSMeasureMode = 1110;
inline constexpr int GPSDateStamp = 1129;
inline constexpr int GPSMapDatum = 1118;
inline constexpr int GPSAreaInformation = 1128;
inline constexpr int GPSProcessingMethod = 1127;

// Mirror
inline constexpr int bMirrorOn = 208;
inline constexpr int bInvertOn = 209;

// RAW Noise
inline constexpr int rn_enabled = 400;
inline constexpr int rn_smooth_enabled = 401;
inline constexpr int rn_threshold = 402;
inline constexpr int rn_limit = 403;

// Color Management
inline constexpr int enableInputProfile = 214;
inline constexpr int inputProfile = 215;
inline constexpr int newTone = 35;

// The camera profiler's options, registered only in profiler mode.
inline constexpr int enableRawExposure = 212;
// The constant exists in every mode, so code that compiles with it may still find no such option
// in the table.
inline constexpr int rawExposure = 213;
inline constexpr int patchRects = 211;

} // namespace optionid
