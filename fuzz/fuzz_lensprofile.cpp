// Lens profile files and lens-ID tables. The input is both a profile file that "profile.txt"
// names and Canon's lens-ID table; whatever loads is then asked for its lists and coefficients.
#include "LensDB.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// True only if the file opened and took every byte. WriteOnly truncates, so a short input keeps no
// tail of a longer one before it, and the destructor closes the file before the database reads it.
bool writeFile(const QString &path, const char *data, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data, size) == size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One directory serves every run in the process; its three files are overwritten for each
    // input.
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString folder = dir.path() + u'/';
    const char *bytes = reinterpret_cast<const char *>(data);
    // 17 is the literal's length without its terminating null: 16 characters and the newline.
    if (!writeFile(folder + QStringLiteral("profile.txt"), "file: fuzzed.txt\n", 17)
        || !writeFile(folder + QStringLiteral("fuzzed.txt"), bytes, qint64(size))
        || !writeFile(folder + QStringLiteral("profile_canonlenstable.txt"), bytes, qint64(size)))
        return 0;

    LensDB db;
    db.LoadLensProfiles(MString(folder));
    QStringList makers;
    db.getMakers(makers);
    for (const QString &make : makers) {
        QStringList models;
        db.getModels(models, MString(make));
        for (const QString &model : models) {
            QStringList lenses;
            db.getLensesForCamera(lenses, MString(make), MString(model));
            // The pointer owns the node for this pass of the loop; the lookup below only borrows
            // it.
            const std::unique_ptr<CameraNode_tag> camera = db.getCamera(MString(make), MString(model));
            QStringList named;
            db.LensLookUp(MString("1"), camera.get(), named);
            for (const QString &lens : lenses) {
                // The profile's own focal lengths come from the input, so these fixed ones can
                // fall below, between or above them.
                for (const float focal : {0.0f, 18.0f, 50.0f, 200.0f}) {
                    Coefficients_tag coefficients;
                    bool calibrated = false;
                    db.getCoefficients(MString(make), MString(model), MString(lens), focal, coefficients, calibrated);
                }
                MString guess("1");
                db.guessBestLens(MString(make), MString(model), 35.0f, 18.0f, 55.0f, 5.0f, 3.0f, guess);
            }
        }
    }
    return 0;
}
