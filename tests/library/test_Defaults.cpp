/*
 * Checks how default settings are read from XMP files and how an image version is matched to the
 * file that holds its defaults. One test runs loadDefaults over good, absent and broken files and
 * compares result, layers, kelvin and log. Another derives names from imported images through
 * their camera readers. The last queues SQL rows for two catalogs, flushes them with the sqlite3
 * program, and only then asks defaultsNames for a whole list at once, so every add must come
 * before the flush.
 */
#include "DefaultsTestSupport.h"
#include "MessageCapture.h"
#include "QtPrinters.h"
#include "VersionTestSupport.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Defaults.h"

#include <gtest/gtest.h>

namespace {

using librarytest::DefaultsFiles;
using librarytest::settingsWithInt;

// Gives -1 when the option is absent, so that a missing kelvin can't be mistaken for a stored one.
// The main layer is dereferenced unchecked, so callers must make sure there is one.
int kelvinOf(const Settings &settings)
{
    bool found = false;
    const int value = settings.mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found);
    return found ? value : -1;
}

class DefaultsTest : public librarytest::MasterTest
{
};

// One row of the load table: what lies on disk, and what loadDefaults must return, leave in the
// settings and log. A null log means that messages are not checked for that row.
struct LoadCase
{
    const char *name;
    QByteArray bytes; // the file, or "missing"
    int result;
    int kelvin;   // of the settings afterwards, -1 for none
    int layers;   // afterwards
    const char *log;
};

// A file that holds no settings leaves the factory defaults; one that cannot be read or imported
// says so, and the caller falls back to the factory defaults.
TEST_F(DefaultsTest, LoadDefaultsReadsTheFileAndCompletesIt)
{
    DefaultsFiles files;
    // The extra layer tells a real load from the factory defaults: the saved file must come back
    // with 2 layers and kelvin 3100, the factory defaults with 1 layer and 5000.
    auto saved = settingsWithInt("kelvin", 3100);
    saved->addLayer(librarytest::changeLayer(1));
    XQString packet;
    ASSERT_TRUE(saved->writeToString(packet));
    QByteArray later = packet.toUtf8();
    // The version can stand in the packet as an attribute or as an element, so both spellings are
    // replaced. A replace without a match changes nothing, hence the check below that the bytes
    // differ at all.
    later.replace("settingsVersion=\"66\"", "settingsVersion=\"99\"");
    later.replace("<mibs:settingsVersion>66<", "<mibs:settingsVersion>99<");
    ASSERT_NE(later, packet.toUtf8()) << "the packet names its settings version";

    // The results differ by kind of failure: -1 for a missing or an empty file, 1 for content that
    // can't be imported. Only the later version leaves the settings without any layer.
    const QList<LoadCase> cases = {
        {"a saved file", packet.toUtf8(), 0, 3100, 2, nullptr},
        {"a file without settings gives the factory defaults",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "</rdf:RDF></x:xmpmeta>",
         0, 5000, 1, nullptr},
        {"a missing file", "missing", -1, -1, 1, "File does not exist or could not be opened: "},
        {"an empty file", "", -1, -1, 1, "Error reading default: "},
        {"a file that is no XMP", "not <xml", 1, -1, 1, "Error reading default: "},
        {"settings of a later version", later, 1, -1, 0, "Error reading default: "},
    };
    for (const LoadCase &load : cases) {
        SCOPED_TRACE(load.name);
        const QString name = QStringLiteral("Case.xmp");
        // All rows share one file name, so the previous row's file has to go first; otherwise the
        // "missing" row would read the bytes of the row before it.
        QFile::remove(DefaultsFiles::folder() + name);
        if (load.bytes != "missing")
            files.write(name, load.bytes);
        // A new capture for each row keeps a message of an earlier row from satisfying this one.
        lumoratest::MessageCapture log;
        Settings settings(true);
        EXPECT_EQ(loadDefaults(&settings, MString(name)), load.result);
        EXPECT_EQ(settings.numLayers(), load.layers);
        // The row with 0 layers expects no main layer, and kelvinOf would then dereference null.
        if (settings.mainLayer()) {
            EXPECT_EQ(kelvinOf(settings), load.kelvin);
        }
        if (load.log) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(load.log))) << load.log;
        }
    }
    lumoratest::MessageCapture log;
    // Case.xmp still exists here from the last row, so the failure comes from the null settings
    // and not from the file.
    EXPECT_EQ(loadDefaults(nullptr, MString("Case.xmp")), -1);
    EXPECT_TRUE(log.hasLine(QStringLiteral("No settings passed into loadDefaults")));
}

// With the flag true a raw image gets a name of its own camera, make and model joined by an
// underscore and spaces turned into underscores: "Canon" and "Canon EOS 6D" give
// Canon_Canon_EOS_6D. With false it gets the generic raw name. For a rendered image the flag makes
// no difference.
TEST_F(DefaultsTest, NamesFollowTheReader)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/ACR_lossy_Canon_EOS_6D.dng"), QStringLiteral("raw.DNG"));
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Canon_EOS_RP__MG_0635.JPG"),
             QStringLiteral("rendered.JPG"));
    const AssetPtr<ImageMasterAsset> raw = importedMaster(QStringLiteral("raw.DNG"));
    const AssetPtr<ImageMasterAsset> rendered = importedMaster(QStringLiteral("rendered.JPG"));
    ASSERT_FALSE(raw.isNull());
    ASSERT_FALSE(rendered.isNull());
    // exiftool reads Make "Canon" and Model "Canon EOS 6D" from the file.
    EXPECT_EQ(defaultsName(raw->cameraReaderAsset(), true).qstring(), QStringLiteral("DefaultRawCanon_Canon_EOS_6D.xmp"));
    EXPECT_EQ(defaultsName(raw->cameraReaderAsset(), false).qstring(), QStringLiteral("DefaultRaw.xmp"));
    EXPECT_EQ(defaultsName(rendered->cameraReaderAsset(), true).qstring(), QStringLiteral("DefaultRendered.xmp"));
    EXPECT_EQ(defaultsName(rendered->cameraReaderAsset(), false).qstring(), QStringLiteral("DefaultRendered.xmp"));
    lumoratest::MessageCapture log;
    EXPECT_TRUE(defaultsName(AssetPtr<CameraReaderAsset>(), true).isEmpty());
    EXPECT_TRUE(log.hasLine(QStringLiteral("defaultsName() Couldn't get camera reader")));

    DefaultsFiles files;
    EXPECT_FALSE(defaultsExists(MString("DefaultRawCanon_Canon_EOS_6D.xmp")));
    files.write(QStringLiteral("DefaultRawCanon_Canon_EOS_6D.xmp"), *settingsWithInt("kelvin", 3100));
    EXPECT_TRUE(defaultsExists(MString("DefaultRawCanon_Canon_EOS_6D.xmp")));
}

} // namespace

namespace {

// Versions of two catalogs made of rows: the master's reader name, and the EXIF make and model
// Browse rows an import files (none for an empty text).
class DefaultsNamesTest : public DefaultsTest
{
protected:
    struct Made
    {
        // Used only to label a failed expectation; add() doesn't store it.
        const char *name;
        DbIndex db;
        const char *reader;
        const char *make;
        const char *model;
        bool removed = false;
    };

    // Only queues SQL text: the returned id has no row in the catalog until flush() runs. Master
    // and Version share the one id.
    DbID add(const Made &made)
    {
        const DbIndex catalog = made.db;
        const quint64 id = ++m_nextId;
        m_baseSql[catalog] += QStringLiteral("INSERT INTO Master (id, camera, dirty, remove) VALUES (%1, %2, 0, 0);"
                                       "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, previewID, "
                                       "name, rating, label, tag, sortdate, remove, uuid) VALUES (%1, %1, 0, 0, 0, 0, 'v', 0, "
                                       "0, 0, '', %3, '');")
                            .arg(id)
                            .arg(quotedText(made.reader))
                            .arg(made.removed ? 1 : 0);
        QString &sql = m_metaSql[catalog];
        for (const auto &[node, value] : {std::pair{"Camera Make", made.make}, std::pair{"Camera Model", made.model}}) {
            if (!*value)
                continue;
            const QString path = quotedText(QByteArray("Root of All Meta;EXIF;") + node);
            // OR IGNORE lets many versions share one node: Browse looks the node up by path,
            // whether it was just made or was there before. Without the parent EXIF row the SELECT
            // is empty and nothing is inserted.
            sql += QStringLiteral("INSERT OR IGNORE INTO MetaData (parent, path, value, type, private, remove) SELECT id, %1, "
                                  "%2, 'STRING', 0, 0 FROM MetaData WHERE path = 'Root of All Meta;EXIF';"
                                  "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT id, %3, "
                                  "%4, 0, 0, 0, 0 FROM MetaData WHERE path = %1;")
                       .arg(path, quotedText(node))
                       .arg(id)
                       .arg(quotedText(value));
        }
        return DbID(catalog, id);
    }
    // Writes the rows added, one sqlite3 run per file.
    void flush()
    {
        // take() empties the queue, so a second flush would not insert the rows twice; a catalog
        // with nothing queued runs an empty transaction.
        for (const lumoratest::TestCatalog *files : {&m_catalog, &m_second}) {
            lumoratest::cli(files->file("base"), QStringLiteral("BEGIN;") + m_baseSql.take(files->index()) + QStringLiteral("COMMIT;"));
            lumoratest::cli(files->file("meta"), QStringLiteral("BEGIN;") + m_metaSql.take(files->index()) + QStringLiteral("COMMIT;"));
        }
    }
    // Doubles single quotes for an SQL literal: O'Neil becomes 'O''Neil'.
    static QString quotedText(const QByteArray &text)
    {
        return u'\'' + QString::fromUtf8(text).replace(u'\'', QStringLiteral("''")) + u'\'';
    }

    DbIndex second() const { return m_second.index(); }

    lumoratest::TestCatalog m_second;
    // Raised before use, so the first id is 5001. Both catalogs draw from the same counter.
    quint64 m_nextId = 5000;
    QMap<DbIndex, QString> m_baseSql;
    QMap<DbIndex, QString> m_metaSql;
};

// Rendered, camera and generic names over two catalogs; makes and models as exiftool reads them
// from the corpus raws. A version without a model row has no camera name, and its neighbour
// still gets its own camera's file.
TEST_F(DefaultsNamesTest, NamesManyVersionsOfTwoCatalogs)
{
    ASSERT_TRUE(m_second.isValid());
    DefaultsFiles files;
    for (const char *name : {"DefaultRawCanon_Canon_EOS_6D.xmp", "DefaultRawCanon_Canon_EOS_30D.xmp",
                             "DefaultRawCanon_Canon_EOS_Kiss_X4.xmp"})
        files.write(QLatin1String(name), *settingsWithInt("kelvin", 3100));

    // A null name means that the version must have no entry in the result. The Kodak falls back to
    // DefaultRaw.xmp because no file was written for it above.
    const QList<std::pair<Made, const char *>> cases = {
        {{"a raw with its camera's file", db(), "DNGReader", "Canon", "Canon EOS 6D"}, "DefaultRawCanon_Canon_EOS_6D.xmp"},
        {{"a raw without", db(), "KDCReader", "Eastman Kodak Company", "Kodak DC120 ZOOM Digital Camera"}, "DefaultRaw.xmp"},
        {{"a JPEG", db(), "GenericJpeg", "Canon", "Canon EOS 6D"}, "DefaultRendered.xmp"},
        {{"a TIFF, the reader's case aside", db(), "generictiff", "", ""}, "DefaultRendered.xmp"},
        {{"a raw without a model row", db(), "CR2Reader", "Canon", ""}, "DefaultRaw.xmp"},
        {{"its neighbour", db(), "CR2Reader", "Canon", "Canon EOS 30D"}, "DefaultRawCanon_Canon_EOS_30D.xmp"},
        {{"a raw of the second catalog", second(), "DNGReader", "Canon", "Canon EOS Kiss X4"},
         "DefaultRawCanon_Canon_EOS_Kiss_X4.xmp"},
        {{"a raw without an EXIF make", second(), "DNGReader", "", "Canon EOS 6D"}, "DefaultRaw.xmp"},
        {{"a removed version", second(), "DNGReader", "Canon", "Canon EOS 6D", true}, nullptr},
    };
    // The cases are added first and in order, so versions.at(i) belongs to cases[i] in the check
    // below.
    QList<DbID> versions;
    QMap<DbID, MString> expected;
    for (const auto &[made, name] : cases) {
        const DbID version = add(made);
        versions << version;
        if (name)
            expected.insert(version, MString(QLatin1String(name)));
    }
    // More versions than a statement binds.
    for (int i = 0; i < 1100; ++i) {
        const DbID version = add({"many", second(), "CR2Reader", "Canon", "Canon EOS 30D"});
        versions << version;
        expected.insert(version, MString(QStringLiteral("DefaultRawCanon_Canon_EOS_30D.xmp")));
    }
    // An id without a row, far above the last one made (5000 + 9 + 1100 = 6109). It must neither
    // fail the call nor appear in the result.
    versions << DbID(db(), 99999);
    flush();

    QMap<DbID, MString> names;
    ASSERT_TRUE(defaultsNames(versions, names));
    // Names the case that went wrong. value() gives an empty name for an absent key too, so the
    // comparison of the whole maps afterwards is what catches surplus entries.
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(names.value(versions.at(i)).qstring(), QLatin1String(cases[i].second ? cases[i].second : ""))
            << cases[i].first.name;
    EXPECT_EQ(names, expected);
}

} // namespace
