/*
 * Pins the built-in table that turns a camera's EXIF make and model into menu names. A
 * default-constructed LensDB already holds the table, so the tests load no folder first. Its keys
 * are make and model joined without a separator, as in "CanonCanon EOS 500D". One test reads the
 * TSV resource directly, while the others query the database, and both sides must come to 525
 * entries.
 */
#include "LensDB.h"

#include "QtPrinters.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

namespace {

TEST(CameraNames, EntriesPerMenuMake)
{
    // The counts add up to 525, the size checked below. Comparing whole maps also catches an entry
    // that moves to another make, which leaves the total unchanged.
    const QMap<QString, int> expected = {
        {"Canon SLR", 75}, {"Canon", 78}, {"Casio", 11}, {"Fujifilm SLR", 4}, {"Fujifilm", 18},
        {"Kodak SLR", 8}, {"Konica Minolta SLR", 9}, {"Konica Minolta", 18}, {"Leica", 13},
        {"Leica Camera AG", 4}, {"MAMIYA", 1}, {"Nikon SLR", 44}, {"Nikon", 18}, {"Nikon 1", 6},
        {"Olympus SLR", 20}, {"Olympus Micro 4/3", 11}, {"Olympus", 23}, {"Panasonic", 30},
        {"Panasonic Micro 4/3", 15}, {"Pentax SLR", 23}, {"Pentax", 11}, {"Ricoh", 14}, {"Samsung", 9},
        {"Sigma SLR", 3}, {"Sony", 58}, {"", 1},
    };
    const LensDB db;
    QMap<QString, int> counted;
    for (const auto &[key, names] : db.exifNames())
        ++counted[names.first.qstring()];
    EXPECT_EQ(db.exifNames().size(), 525u);
    EXPECT_EQ(counted, expected);
}

TEST(CameraNames, TheDataFileListsEachKeyOnceInTableOrder)
{
    QFile file(QStringLiteral(":/lens/camera-names.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString previous;
    int rows = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString key = QString::fromUtf8(line.split('\t').first());
        // The strict comparison rejects a repeated key as well as a misplaced one. The null string
        // that starts the walk sorts before every non-empty key, so the first row passes.
        EXPECT_LT(previous, key) << "after " << previous.toStdString();
        previous = key;
        ++rows;
    }
    EXPECT_EQ(rows, 525);
}

// True means at least the make was resolved. "Canon EOS 9D" has no key of its own, so a key
// beginning with "Canon" supplies "Canon SLR", the model stays as it was and the call still
// succeeds.
TEST(CameraNames, MenuNamesOfExifNames)
{
    struct Case
    {
        const char *make;
        const char *model;
        bool known;
        const char *menuMake;
        const char *menuModel; // "(kept)" when the menu model is left as it was
    };
    const Case cases[] = {
        {"Canon", "Canon EOS 500D", true, "Canon SLR", "EOS 500D"},
        {"Canon", "Canon PowerShot G9", true, "Canon", "G9"},
        {"Canon", "Canon EOS 40D sRaw", true, "Canon SLR", "EOS 40D"},
        {"NIKON", "E5400", true, "Nikon", "CP5400"},
        {"SONY", "DSLR-A700", true, "Sony", "a700"},
        {"SONY", "DSC-RX100", true, "Sony", "RX100"},
        {"OLYMPUS IMAGING CORP.", "SP550UZ", true, "Olympus", "SP-550 UZ"},
        {"OLYMPUS OPTICAL CO.,LTD", "C5050Z", true, "Olympus", "C-5050Z"},
        {"SONY", "CYBERSHOT", true, "Sony", "DSC-S85"},
        {"FUJIFILM", "FinePix F810", true, "Fujifilm", "F810 widescreen mode"},
        {"SEIKO EPSON CORP.", "R-D1s", true, "", "R-D1s"},
        // An unknown model: the first key in table order that begins with the make lends its make.
        {"NIKON CORPORATION", "NIKON D9", true, "Nikon 1", "(kept)"},
        {"Canon", "Canon EOS 9D", true, "Canon SLR", "(kept)"},
        {"SONY", "ILCE-7", true, "Sony", "(kept)"},
        // An empty make begins every key: the first entry's make.
        {"", "X", true, "Pentax", "(kept)"},
        // Another letter case is another make.
        {"CANON", "Canon EOS 500D", false, "(kept)", "(kept)"},
        {"canon", "canon eos 500d", false, "(kept)", "(kept)"},
    };
    const LensDB db;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.make) + " / " + c.model);
        // Both outputs start with a marker, so a name the lookup leaves alone can be told from one
        // it sets to empty, as the make of the R-D1s is.
        MString menuMake("(kept)");
        MString menuModel("(kept)");
        EXPECT_EQ(db.getMenuMakeModel(MString(c.make), MString(c.model), menuMake, menuModel), c.known);
        EXPECT_EQ(menuMake.qstring(), QString::fromLatin1(c.menuMake));
        EXPECT_EQ(menuModel.qstring(), QString::fromLatin1(c.menuModel));
    }
}

TEST(CameraNames, KeysAreExact)
{
    const LensDB db;
    const LensDB::ExifNameMap &names = db.exifNames();
    EXPECT_NE(names.find(MString("CanonCanon EOS 500D")), names.end());
    // In turn: make in another case, model in another case, a space between the two, a model
    // without its make, and nothing.
    for (const char *key : {"canonCanon EOS 500D", "CanonCanon eos 500D", "Canon Canon EOS 500D", "NIKON E5400", ""}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(names.find(MString(key)), names.end());
    }
}

} // namespace
