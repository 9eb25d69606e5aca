/*
 * Chooses the defaults file for an image and reads or writes its settings. Names come either from
 * a camera reader or, for many versions at once, from catalogue rows; both ways must spell a
 * camera's file name identically, or a saved file would not be found again. A name becomes a path
 * in one helper, which the existence check, the load and the save share. Loading replaces the
 * caller's settings with the file's and then fills the gaps from the factory defaults, while
 * saving turns the settings into text before it touches the disk.
 */
#include "Defaults.h"
#include "BrowseTable.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CheckedSave.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "Settings.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariant>

#include <QtDebug>

namespace {

// The two parts are joined as they are, so the defaults path has to end with its separator.
QString defaultsPathOf(const MString &name)
{
    return globals->getDefaultsPath().qstring() + name.qstring();
}

// Bound ids a statement takes at most.
constexpr qsizetype kIdsPerStatement = 500;

// The camera name of an EXIF make and model, as the camera reader builds it: empty when either
// is missing.
QString cameraNameOf(const QString &make, const QString &model)
{
    // Outer blanks go and inner runs shrink to one before each run of non-word characters becomes
    // a single underscore. Make " ACME  Corp. " and model "X-100" give "ACME_Corp_" and "X_100",
    // joined as "ACME_Corp__X_100".
    const QString simpleMake = make.simplified();
    const QString simpleModel = model.simplified();
    if (simpleMake.isEmpty() || simpleModel.isEmpty())
        return QString();
    static const QRegularExpression nonWord(QStringLiteral("\\W+"));
    return QString(simpleMake).replace(nonWord, QStringLiteral("_")) + u'_'
           + QString(simpleModel).replace(nonWord, QStringLiteral("_"));
}

// Runs the statement (its ids as the bound values after the leading ones, its "%1" their marks,
// as the rows of a VALUES when asRows) over the ids in chunks, handing every row to the reader.
// False when a chunk failed (logged).
template<typename Reader>
bool eachRowOf(quint64 db, const QString &statement, const QVariantList &leading, const QList<quint64> &ids,
               Reader reader, bool asRows = false)
{
    MSqlQuery query(DbIndex(db), false);
    // 1200 ids make three statements of 500, 500 and 200. An empty list runs none and counts as
    // success. An ORDER BY in the statement holds only within one chunk, so a reader must not rely
    // on order across chunks.
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QList<quint64> chunk = ids.mid(start, kIdsPerStatement);
        QVariantList values = leading;
        for (quint64 id : chunk)
            values << qint64(id);
        // The leading values are bound first, so their question marks must stand before the "%1"
        // in the statement text.
        if (!query.run(statement.arg(MSqlQuery::boundMarks(chunk.size(), asRows)), values))
            return false;
        while (query.next())
            reader(query);
    }
    return true;
}

} // namespace

bool defaultsNames(const QList<DbID> &versions, QMap<DbID, MString> &names)
{
    // A query reaches one catalogue only, so the ids are grouped by database first; invalid ids
    // drop out here and get no name.
    QMap<quint64, QList<quint64>> byCatalogue;
    for (const DbID &version : versions)
        if (version.isValid())
            byCatalogue[version.database()] << version.id();

    QMap<quint64, QList<quint64>> raws;
    for (auto it = byCatalogue.cbegin(); it != byCatalogue.cend(); ++it) {
        const quint64 db = it.key();
        const bool read = eachRowOf(db,
                                    QStringLiteral("SELECT Version.id, Master.camera FROM Master JOIN Version ON "
                                                   "Version.masterID = Master.id WHERE Version.remove = 0 AND Version.id "
                                                   "IN (%1) ORDER BY Version.id"),
                                    {}, it.value(), [&](MSqlQuery &query) {
                                        const quint64 id = query.value(0).toULongLong();
                                        const QString reader = query.value(1).toString();
                                        // Rendered files are settled at once, without reading any
                                        // EXIF rows. Whatever else the column holds, an empty
                                        // value included, counts as raw.
                                        if (reader.compare(QLatin1String("GenericJpeg"), Qt::CaseInsensitive) == 0
                                            || reader.compare(QLatin1String("GenericTiff"), Qt::CaseInsensitive) == 0)
                                            names.insert(DbID(db, id), MString(QStringLiteral("DefaultRendered.xmp")));
                                        else
                                            raws[db] << id;
                                    });
        if (!read)
            return false;
    }

    // Make and model by version and node, never by the rows' positions: a version may lack one.
    const QString makePath = QStringLiteral("Root of All Meta;EXIF;Camera Make");
    const QString modelPath = QStringLiteral("Root of All Meta;EXIF;Camera Model");
    for (auto it = raws.cbegin(); it != raws.cend(); ++it) {
        const quint64 db = it.key();
        QMap<quint64, QString> makes;
        QMap<quint64, QString> models;
        // The two paths fill the question marks of the inner SELECT, and the ids follow as rows of
        // VALUES. SQLite keeps the written table order for CROSS JOIN, and the unary plus keeps
        // the B.id term from being used for an index, so Browse is searched version by version.
        const bool read = eachRowOf(db,
                                    // By version and node: through the node's index SQLite would read
                                    // every version's make or model for the few asked for.
                                    QStringLiteral("SELECT B.childID, M.path, B.value FROM (SELECT id, path FROM "
                                                   "MetaData WHERE path IN (?, ?)) M CROSS JOIN (VALUES %1) V CROSS "
                                                   "JOIN Browse B NOT INDEXED ON ")
                                        + BrowseTable::versionRowsSql(QStringLiteral("B"), QStringLiteral("V.column1"))
                                        + QStringLiteral(" AND +B.id = M.id WHERE B.remove = 0 AND B.implied = 0 ORDER BY "
                                                         "B.hid"),
                                    {makePath, modelPath}, it.value(), [&](MSqlQuery &query) {
                                        // The path column tells a make row from a model row. Rows
                                        // arrive in ascending hid and insert() replaces, so if a
                                        // version has makes under hids 10 and 20, the one under 20
                                        // counts.
                                        const quint64 id = query.value(0).toULongLong();
                                        (query.value(1).toString() == makePath ? makes : models)
                                            .insert(id, query.value(2).toString());
                                    },
                                    true);
        if (!read)
            return false;
        for (quint64 id : it.value()) {
            // A version lacking a make or model yields an empty string from value(), hence an
            // empty camera name. The test below then picks the general raw file without asking the
            // disk.
            const QString camera = cameraNameOf(makes.value(id), models.value(id));
            const MString own(QStringLiteral("DefaultRaw") + camera + QStringLiteral(".xmp"));
            names.insert(DbID(db, id), !camera.isEmpty() && defaultsExists(own) ? own : MString(QStringLiteral("DefaultRaw.xmp")));
        }
    }
    return true;
}

MString defaultsName(const AssetPtr<CameraReaderAsset> &reader, bool perCamera)
{
    CameraReader *cameraReader = nullptr;
    if (!reader.isNull()) {
        AutoUser user;
        // An asset that is already valid skips the blocking wait. A wait that ends with anything
        // but 0 leaves the pointer null, which gives the empty name below.
        if (reader->valid() || reader->waitBlock(user) == 0)
            cameraReader = reader->cameraReader();
    }
    if (!cameraReader) {
        qDebug("defaultsName() Couldn't get camera reader");
        return MString();
    }
    return defaultsName(*cameraReader, perCamera);
}

MString defaultsName(const CameraReader &reader, bool perCamera)
{
    if (!reader.isRAW())
        return MString(QStringLiteral("DefaultRendered.xmp"));
    // This name is not checked against the disk. To fall back to the general raw file, a caller
    // tests it with defaultsExists() and asks again without the flag. An empty camera name gives
    // "DefaultRaw.xmp" here too.
    if (perCamera)
        return MString(QStringLiteral("DefaultRaw") + reader.cameraName().qstring() + QStringLiteral(".xmp"));
    return MString(QStringLiteral("DefaultRaw.xmp"));
}

bool defaultsExists(const MString &name)
{
    // An empty name asks about the defaults folder itself, so the empty answer of defaultsName()
    // has to be sorted out beforehand.
    return QFileInfo::exists(defaultsPathOf(name));
}

int loadDefaults(Settings *settings, const MString &name)
{
    if (!settings) {
        qDebug("No settings passed into loadDefaults");
        return -1;
    }
    const QString path = defaultsPathOf(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("File does not exist or could not be opened: ") + path;
        return -1;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // readAll() also returns an empty array when reading fails, so this one test covers both an
    // empty file and a read error.
    if (bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error reading default: ") + path;
        return -1;
    }

    // The result stays 0 when the file parses but has no settings property. The caller's object is
    // then kept as it came and only completed below.
    int result = 0;
    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XQString prefix;
        if (SXMPMeta::GetNamespacePrefix(kXMP_NS_TopLevel, &prefix)
            && meta.DoesPropertyExist(kXMP_NS_TopLevel, "settings")) {
            // The file's layers replace the caller's: importing over a main layer would give the
            // file's main layer another id.
            *settings = Settings(false);
            // The toolkit's prefix already ends with a colon, so the text added here yields a path
            // of the form "prefix:settings/".
            result = settings->importXMP(meta, prefix + QStringLiteral("settings/"),
                                         QString::fromLatin1(kXMP_NS_TopLevel))
                         ? 0
                         : 1;
        }
    } catch (const XMP_Error &error) {
        // A file the toolkit cannot parse is one whose settings cannot be imported.
        qDebug().noquote() << QStringLiteral("Error reading default: ") + path + QStringLiteral(": ")
                                  + QString::fromUtf8(error.GetErrMsg());
        // The error may come after the caller's settings were replaced, so the object can be
        // partly filled when 1 is returned.
        return 1;
    }
    // Settings without a main option list cannot be completed; the caller discards them.
    if (!settings->mainLayer() || !settings->mainLayer()->options()) {
        qDebug().noquote() << QStringLiteral("Error reading default: ") + path;
        return 1;
    }
    // A failed import that still left a main layer is completed as well, but the result remains 1,
    // so the return value has to be checked, not the object.
    settings->mergeWithDefaults();
    return result;
}

int saveDefaults(Settings *settings, const MString &name)
{
    if (!settings) {
        qDebug("NULL settings passed into saveDefaults");
        return -1;
    }
    XQString text;
    // The text is made first, so settings that cannot be written leave both the folder and an
    // older file untouched.
    if (!settings->writeToString(text)) {
        qDebug("saveDefaults couldn't write the settings to a string");
        return -1;
    }
    const QString path = defaultsPathOf(name);
    // A fresh installation, or a user who deleted the folder, has none yet.
    const QString folder = QFileInfo(path).absolutePath();
    // The folder is taken from the full file path, and mkpath() creates missing parents too. A
    // plain file standing in the folder's place fails both tests and ends in -1.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        qDebug().noquote() << QStringLiteral("Error saving defaults: the folder %1 could not be made").arg(folder);
        return -1;
    }
    QString error;
    if (!checkedsave::writeWhole(path, text.toUtf8(), error)) {
        qDebug().noquote() << QStringLiteral("Error saving defaults: ") + path + QStringLiteral(": ") + error;
        return -1;
    }
    return 0;
}
