#pragma once

#include "LensRecords.h"
#include "MString.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <utility>

class ExifList;
class Globals;
class OptionList;

// The lens profile database: the lens and camera profiles read from text files, the table that
// maps EXIF camera names to the names the profiles use, and the per-maker tables that turn the
// lens identifiers cameras record into lens names. It answers the settings panels' lists, guesses
// the lens of an image and gives the distortion filter its coefficients.
//
// Start-up makes one (createForGlobals) and the globals object owns it. It is filled once, on the
// start-up thread, and only read afterwards: every const member may run on any number of threads
// at once without a lock. Loading must not overlap with anything else.
//
// Nothing throws. Failures are plain results (false, null, an empty list, -1), and the only
// diagnostics are debug lines. Entries are handed out as copies the caller owns.
//
// The texts "Manufacturer", "Model" and "Lens" stand for no make, no model and no lens in the
// lens-correction settings.
class LensDB
{
public:
    // The per-maker lens-ID tables, in the order they are loaded.
    enum LensIdTable { Canon, Nikon, Pentax, Minolta, Olympus, Panasonic, SonyEMount, kLensIdTableCount };
    using LensIdMap = std::map<QByteArray, QByteArray>;
    using CameraMap = std::map<QByteArray, CameraNode_tag>;
    // Ordered by UTF-16 code units, letter case significant: the order of MString, compared
    // without the string class's lock so that lookups on many threads do not queue.
    struct MStringOrder
    {
        bool operator()(const MString &a, const MString &b) const { return a.qstring() < b.qstring(); }
    };
    using ExifNameMap = std::map<MString, std::pair<MString, MString>, MStringOrder>;

    // Fills the camera-name table; every other container starts empty.
    LensDB();
    ~LensDB();
    LensDB(const LensDB &) = delete;
    LensDB &operator=(const LensDB &) = delete;

    // Makes the database, loads it from the system home's "/Profiles/LensProfiles/" and hands it
    // to the globals object, which owns it from then on. When the folder has no "profile.txt" the
    // database is discarded and the globals keep none; the result is then null.
    static LensDB *createForGlobals(Globals &owner);

    // --- Loading ----------------------------------------------------------------------------------

    // Reads the lens-ID tables again, then the profile files that the folder's "profile.txt" names
    // (in the order of its "file" lines), adding their cameras and lenses to those already held.
    // The folder must end with a path separator. 0 once "profile.txt" was opened, whatever
    // became of the files it names; -1, with nothing loaded, when it cannot be opened.
    int LoadLensProfiles(const MString &folder);
    // Empties the seven lens-ID tables and reads them again from the folder's
    // "profile_<maker>lenstable.txt" files; a missing file leaves its table empty. Always true.
    bool LoadLensIDMap(const MString &folder);
    // Stores a copy of the lens under its group, its rows sorted by focal length (stably). A
    // converter factor other than 1 is first applied to the caller's record, once: its rows are
    // scaled and converterDetected set. False, storing nothing, for a skipped lens or one
    // without a group.
    bool insertLens(LensNode_tag &lens);
    // Stores a copy of the camera under menu make + menu model. False for a skipped camera, one
    // without menu make, menu model or group, and one whose key is taken (the first stays).
    bool insertCamera(const CameraNode_tag &camera);

    // --- Camera names -----------------------------------------------------------------------------

    // Maps an EXIF make and model to menu make and menu model through the camera-name table: the
    // key make + model found exactly sets both; otherwise the first key in table order that
    // begins with the make sets the menu make only. False, changing nothing, when neither fits.
    bool getMenuMakeModel(const MString &exifMake, const MString &exifModel, MString &menuMake,
                          MString &menuModel) const;

    // --- Cameras and lenses -----------------------------------------------------------------------

    // A copy of the camera stored under make + model; null for an empty name, a placeholder
    // ("Manufacturer", "Model", translated or not) or an unknown camera.
    std::unique_ptr<CameraNode_tag> getCamera(const MString &menuMake, const MString &menuModel) const;
    // Whether one of the camera's groups matches the name (strMatches).
    static bool groupMatches(const CameraNode_tag *camera, const QByteArray &group);
    // The lenses that fit the camera, one per lens name, keyed by their group, ordered by group
    // and within a group by name. With the multiplier filter only lenses whose multiplier does not
    // exceed the camera's are kept, and a name several groups offer resolves to the lens with the
    // largest multiplier (the earliest on ties); without it the last one met wins.
    void getLensesForCamera(LensMap &out, const CameraNode_tag &camera, bool multiplierFilter) const;
    // The names of the lenses that fit the camera (multiplier filter on): the camera's own sorted,
    // then the generic ones ("genericSLR" group) sorted. Empty for an unknown camera.
    void getLensesForCamera(QStringList &out, const MString &menuMake, const MString &menuModel) const;
    // A copy of the lens of that name (strMatches) among the camera's lenses whose multiplier does
    // not exceed the camera's, the one with the largest multiplier; null when there is none.
    std::unique_ptr<LensNode_tag> getLens(const CameraNode_tag *camera, const MString &lensName) const;
    // The lens names that a lens identifier stands for in the lens-ID table of the camera's maker
    // (chosen by its first group and menu make). True when the identifier was found.
    bool LensLookUp(const MString &lensId, const CameraNode_tag *camera, QStringList &out) const;
    // The same look-up in the Minolta table.
    bool LensMinoltaMapLookUp(const MString &lensId, QStringList &out) const;
    // The distinct menu makes of the cameras, sorted bytewise.
    void getMakers(QStringList &out) const;
    // The distinct menu models of the cameras of that make (strMatches), sorted bytewise.
    void getModels(QStringList &out, const MString &menuMake) const;

    // --- Coefficients -----------------------------------------------------------------------------

    // The coefficients of the named lens on the named camera at a focal length, with the lens's
    // calibrated flag (set as soon as the lens is found, false before). 0 on success; -1, leaving
    // the result as it was, for placeholders, an unknown camera or lens, or a focal length more
    // than 10 % outside the calibrated range.
    int getCoefficients(const MString &menuMake, const MString &menuModel, const MString &lensName,
                        const float &focal, Coefficients_tag &result, bool &calibrated) const;
    // The computation itself for a lens entry on a camera of that multiplier: the focal length
    // clamped to the calibrated range, the calibration row at it or the rows around it
    // interpolated linearly, and a, b, c scaled by the cube, square and first power of lens
    // multiplier / camera multiplier. The result's focal is that of the row taken, or left as it
    // was when interpolated.
    static int getCoefficients(const LensNode_tag *lens, const float &cameraMultiplier, const float &focal,
                               Coefficients_tag &result);
    // Sets the three constant terms to 1 - M, where M is the largest value of
    // p(r) = a·r³ + b·r² + c·r between radius 1 (the middle of the longer edges) and the corner
    // radius, in units of half the shorter side; so the corrected image needs no pixel from
    // beyond the source's edges. a, b and c are left as they are. Width and height must be
    // positive.
    static void calcResizeRadius(warpCoeff_tag &coefficients, const int &width, const int &height);

    // --- Settings from EXIF -----------------------------------------------------------------------

    // Fills a version's lens-correction options (make, model, lens, focal length and the three
    // coefficients) from the image's EXIF list, and the EXIF lens field. Without overwrite, the
    // make, model, lens and focal length options the list already holds stay as they are. True
    // when the option list held a "lens" value of its own.
    bool getSettingsFromEXIF(ExifList *exif, OptionList *options, const bool &overwrite) const;
    // Whether the list names no lens of its own: its make, model and lens options are absent or
    // hold the placeholders. A version's first options hold every option, at its default where
    // nothing chose it, so only this tells a choice (a camera's defaults file) from none.
    static bool holdsNoLensChoice(const OptionList &options);
    // Guesses the lens of a shot on the camera. On entry lens holds the lens identifier from the
    // maker data (possibly empty); on return the chosen name, empty when none could be chosen
    // among several, or the identifier as it came when the camera is unknown or has no lenses.
    // Apertures are APEX values.
    void guessBestLens(const MString &menuMake, const MString &menuModel, const float &focal,
                       const float &minFocal, const float &maxFocal, const float &aperture,
                       const float &maxAperture, MString &lens) const;

    // --- The containers, read-only ---------------------------------------------------------------

    const ExifNameMap &exifNames() const { return exifMap; }
    const CameraMap &cameraEntries() const { return cameras; }
    const LensMap &lensEntries() const { return lenses; }
    const LensIdMap &lensIdMap(LensIdTable table) const { return lensIdMaps[table]; }

private:
    // Fills the camera-name table from its data file, compiled into the library.
    void populateExifMap();
    // Reads one profile file named by "profile.txt".
    void readProfileFile(const QString &path);
    // The identifier's names from a table whose ids may continue as "<id>.1", "<id>.2", ...
    static bool lookUpWithContinuations(const LensIdMap &table, const MString &lensId, QStringList &out);
    static bool isPlaceholderCamera(const MString &menuMake, const MString &menuModel);

    ExifNameMap exifMap;
    CameraMap cameras;
    LensMap lenses;
    std::array<LensIdMap, kLensIdTableCount> lensIdMaps;
};
