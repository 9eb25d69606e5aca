// The lens guess from an image's EXIF data and the lens-correction settings it fills.

#include "LensDB.h"

#include "ExifList.h"
#include "OptionIds.h"
#include "OptionList.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Fields of the EXIF list (group 0).
constexpr int kExifMake = 0;
constexpr int kExifModel = 1;
constexpr int kExifAperture = 18;
constexpr int kExifMaxAperture = 19;
constexpr int kExifFocalLength = 21;
constexpr int kExifFocalMax = 46;
constexpr int kExifFocalMin = 47;
constexpr int kExifLens = 49;
constexpr int kExifLensId = 154;

// These texts are both written to the options and compared with later, so kNoLens has to stay the
// text that getCoefficients refuses as no lens.
const char *const kNoMake = "Manufacturer";
const char *const kNoModel = "Model";
const char *const kNoLens = "Lens";

// The f-number of an APEX aperture value.
float fNumberOfApex(float apex)
{
    // The f-number is 2 to the power of half the APEX value: 4 gives f/4, 3 gives about f/2.83,
    // and 0 gives f/1 rather than "unknown".
    return float(std::pow(2.0, double(apex) / 2.0));
}

float exifNumber(const ExifList &exif, int id)
{
    bool found = false;
    return float(exif.getDouble(id, 0, found));
}

// The ranks of the guess: 0 fits best and ends the search.
constexpr int kRankBest = 0;
constexpr int kRankFitting = 1;

} // namespace

// Without overwrite, an option that is already present keeps its value, except that a lens option
// showing the placeholder is still replaced by a guess.
bool LensDB::getSettingsFromEXIF(ExifList *exif, OptionList *options, const bool &overwrite) const
{
    if (!exif || !options)
        return false;
    MString exifMake;
    MString exifModel;
    MString menuMake(kNoMake);
    MString menuModel(kNoModel);

    bool found = false;
    const MString make = exif->getString(kExifMake, 0, found);
    if (found)
        exifMake = make.qstring().trimmed();
    const MString model = exif->getString(kExifModel, 0, found);
    if (found)
        exifModel = model.qstring().trimmed();

    const float focal = exifNumber(*exif, kExifFocalLength);
    const float minFocal = exifNumber(*exif, kExifFocalMin);
    const float maxFocal = exifNumber(*exif, kExifFocalMax);
    const float aperture = exifNumber(*exif, kExifAperture);
    float maxAperture = exifNumber(*exif, kExifMaxAperture);
    // The shot's own aperture stands in for a missing widest one, so the value remains zero only
    // if both are zero.
    if (maxAperture <= 0.0f)
        maxAperture = aperture;
    // This variable holds the EXIF lens identifier first; guessBestLens uses it as input and puts
    // a menu name in its place.
    MString lens = exif->getString(kExifLensId, 0, found);

    const auto mayWrite = [&](int id) { return overwrite || !options->contains(id, 0); };
    if (mayWrite(optionid::warpfocal))
        options->setDouble(optionid::warpfocal, 0, focal, false);

    // Only the menu make changes when the table knows the make but not the model.
    if (!exifMake.isEmpty() && !exifModel.isEmpty())
        getMenuMakeModel(exifMake, exifModel, menuMake, menuModel);
    // Empty names become placeholders, so the single comparison before the guess covers a failed
    // look-up as well.
    if (menuMake.isEmpty())
        menuMake = kNoMake;
    if (menuModel.isEmpty())
        menuModel = kNoModel;
    if (mayWrite(optionid::profilemake))
        options->setString(optionid::profilemake, 0, menuMake, false);
    if (mayWrite(optionid::profilemodel))
        options->setString(optionid::profilemodel, 0, menuModel, false);

    // The guess needs a known camera. Otherwise the placeholder replaces the identifier, which
    // must not reach the options as if it were a lens name.
    if (menuMake != kNoMake && menuModel != kNoModel)
        guessBestLens(menuMake, menuModel, focal, minFocal, maxFocal, aperture, maxAperture, lens);
    else
        lens = kNoLens;

    // The EXIF lens field gets lens names only: an empty guess or the placeholder would replace
    // the lens that the image's own data names.
    const auto recordInExif = [&](const MString &name) {
        if (!name.isEmpty() && name != kNoLens)
            exif->setString(kExifLens, 0, name, false);
    };
    bool lensHeld = false;
    const MString shownLens = options->getString(optionid::lens, 0, lensHeld);
    // This tests for an empty guess, so it has to run before the step below turns an empty guess
    // into the placeholder.
    if (shownLens == kNoLens && !lens.isEmpty()) {
        options->setString(optionid::lens, 0, lens, false);
        recordInExif(lens);
    }

    // The profile lens decides for the lens name and the coefficients together: if it may not be
    // written, warpa, warpb and warpc stay as they are too.
    if (mayWrite(optionid::profilelens)) {
        if (lens.isEmpty())
            lens = kNoLens;
        recordInExif(lens);
        options->setString(optionid::profilelens, 0, lens, false);
        options->setString(optionid::lens, 0, lens, false);
        // With the placeholder as the lens, coefficients already in the options are left
        // untouched.
        if (lens != kNoLens) {
            // A failed look-up leaves the record at zero, so the options get zeros.
            Coefficients_tag coefficients;
            bool calibrated = false;
            getCoefficients(menuMake, menuModel, lens, focal, coefficients, calibrated);
            options->setDouble(optionid::warpa, 0, coefficients.a, false);
            options->setDouble(optionid::warpb, 0, coefficients.b, false);
            options->setDouble(optionid::warpc, 0, coefficients.c, false);
        }
    }
    return lensHeld;
}

// True only if make, model and lens are each absent or at their placeholder; one real choice makes
// it false.
bool LensDB::holdsNoLensChoice(const OptionList &options)
{
    const auto placeholder = [&options](int id, const char *none) {
        bool found = false;
        return !options.contains(id, 0) || options.getString(id, 0, found) == MString(none);
    };
    return placeholder(optionid::profilemake, kNoMake) && placeholder(optionid::profilemodel, kNoModel)
           && placeholder(optionid::profilelens, kNoLens);
}

void LensDB::guessBestLens(const MString &menuMake, const MString &menuModel, const float &focal,
                           const float &minFocal, const float &maxFocal, const float &aperture,
                           const float &maxAperture, MString &lens) const
{
    const std::unique_ptr<CameraNode_tag> camera = getCamera(menuMake, menuModel);
    if (!camera)
        return;
    const float shotFNumber = fNumberOfApex(aperture);
    // Zero is kept as the mark for "not recorded", because the conversion would turn it into f/1
    // and compare it with real lenses.
    const float widestFNumber = maxAperture == 0.0f ? 0.0f : fNumberOfApex(maxAperture);

    // The candidates: the lenses the identifier names, or else every lens of the camera.
    LensMap candidates;
    bool identifierMode = false;
    MString identifierFallback;
    QStringList named;
    if (!lens.isEmpty() && LensLookUp(lens, camera.get(), named)) {
        // An identifier that names one lens settles the guess without any check of focal length or
        // aperture.
        if (named.size() == 1) {
            lens = named.first();
            return;
        }
        identifierMode = true;
        // The identifier is cleared here so that it cannot be returned as a name if none of its
        // lenses is found.
        lens = MString();
        LensMap all;
        getLensesForCamera(all, *camera, false);
        for (const QString &name : named) {
            const QByteArray wanted = name.toLatin1();
            const auto match = std::find_if(all.cbegin(), all.cend(),
                                            [&](const auto &entry) { return entry.second.menuLens == wanted; });
            if (match == all.cend()) {
                qDebug("LensDB:: Could not find lens in database: %s", wanted.constData());
                continue;
            }
            candidates.emplace(match->first, match->second);
            // The first named lens that has a record is remembered for the case that every
            // candidate fails the tests below.
            if (identifierFallback.isEmpty())
                identifierFallback = name;
        }
    } else {
        getLensesForCamera(candidates, *camera, false);
    }
    if (candidates.empty())
        return;

    lens = MString();
    std::map<int, QByteArray> ranked;
    // A sole candidate is taken untested, even if the focal length lies outside its range.
    if (candidates.size() == 1) {
        ranked[kRankBest] = candidates.begin()->second.menuLens;
    } else {
        const bool noRecordedRange = minFocal == 0.0f || maxFocal == 0.0f;
        // Groups are tried in the order the camera lists them, so a best match in an earlier group
        // wins over one in a later group.
        for (const QByteArray &group : camera->groups) {
            for (const auto &[key, candidate] : candidates) {
                if (ranked.count(kRankBest))
                    break;
                if (!strMatches(candidate.group, group))
                    continue;
                // This comes before the range tests, so a "standard" lens wins over any fitting
                // lens found earlier.
                if (strMatches(candidate.menuLens, "standard")) {
                    qDebug("LensDB: guessBestLens choosing the standard lens");
                    ranked[kRankBest] = candidate.menuLens;
                    break;
                }
                const bool inRange = candidate.minFocal <= focal && focal <= candidate.maxFocal;
                // The comparison is exact: a recorded range of 18 to 55 matches neither an 18 to
                // 50 lens nor an 18 to 55.5 one.
                const bool sameRange = minFocal == candidate.minFocal && maxFocal == candidate.maxFocal;
                // The tolerance absorbs rounding: APEX 3 gives 2.83, which still matches a lens
                // listed as 2.8.
                const bool widestMatches = std::fabs(widestFNumber - candidate.aperture) <= 0.1f;
                if (identifierMode) {
                    // A missing range is excused here because the identifier has already narrowed
                    // the choice, but the focal length must still lie within the lens's range.
                    if (!(noRecordedRange || sameRange) || !inRange)
                        continue;
                    // A recorded f/4 ranks an f/2.8 lens as fitting, while a recorded f/2.8 rules
                    // out an f/4 lens, which cannot open that far.
                    if (widestMatches || widestFNumber == 0.0f)
                        ranked[kRankBest] = candidate.menuLens;
                    else if (widestFNumber > candidate.aperture)
                        ranked[kRankFitting] = candidate.menuLens; // the last such lens wins
                } else if (sameRange && inRange) {
                    // Without an identifier, a lens whose widest aperture differs still fits if it
                    // could have taken the shot: f/8 is possible on an f/4 lens, f/2.8 is not.
                    if (widestMatches)
                        ranked[kRankBest] = candidate.menuLens;
                    else if (shotFNumber >= candidate.aperture)
                        ranked.try_emplace(kRankFitting, candidate.menuLens); // the first such lens wins
                }
            }
            // The breaks above leave only the inner loop, so the search through the groups has to
            // be ended separately.
            if (ranked.count(kRankBest))
                break;
        }
    }
    // The map is sorted by rank, so its first entry is the best match if there is one, else the
    // fitting lens.
    if (!ranked.empty())
        lens = QString::fromLatin1(ranked.begin()->second);
    if (lens.isEmpty() && !identifierFallback.isEmpty())
        lens = identifierFallback;
}
