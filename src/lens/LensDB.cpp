/*
 * Creates the lens database for the globals object and fills its camera-name table from a
 * tab-separated resource. The constructor fills that table, so it is ready before createForGlobals
 * loads any profile.
 */
#include "LensDB.h"

#include "Globals.h"
#include "MAssert.h"

#include <QFile>

namespace {

const char *const kCameraNamesResource = ":/lens/camera-names.tsv";

void deleteLensDB(LensDB *database)
{
    delete database;
}

} // namespace

LensDB::LensDB()
{
    populateExifMap();
}

LensDB::~LensDB() = default;

LensDB *LensDB::createForGlobals(Globals &owner)
{
    auto database = std::make_unique<LensDB>();
    MString folder = owner.getSystemHome();
    folder += "/Profiles/LensProfiles/";
    // On failure the unique_ptr still owns the database and deletes it on return.
    if (database->LoadLensProfiles(folder) < 0) {
        owner.setLensDB(nullptr, nullptr);
        return nullptr;
    }
    // Ownership is released before the globals get the pointer with its deleter, so it has one
    // owner.
    LensDB *loaded = database.release();
    owner.setLensDB(loaded, &deleteLensDB);
    return loaded;
}

void LensDB::populateExifMap()
{
    QFile file(QString::fromLatin1(kCameraNamesResource));
    const bool opened = file.open(QIODevice::ReadOnly);
    M_ASSERT(opened, "the camera-name table is compiled into the library");
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Splitting text that ends in a newline yields an empty last piece, which would fail the
        // three-field check below.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        M_ASSERT(fields.size() == 3, "a camera-name row is key, menu make and menu model");
        // A later row with the same key replaces the earlier one, as an insert into the table does.
        exifMap.insert_or_assign(MString(QString::fromUtf8(fields[0])),
                                 std::make_pair(MString(QString::fromUtf8(fields[1])), MString(QString::fromUtf8(fields[2]))));
    }
}
