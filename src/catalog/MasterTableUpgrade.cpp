// The schema steps of the Master table.

#include "MasterTable.h"

#include "CatalogSchema.h"
#include "MSqlQuery.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDebug>
#include <QList>

#include <optional>

namespace {

// The image sizes the Canon raw readers delivered, by the lower-cased make-and-model text of the
// camera properties; the rows of older catalogs kept other sizes for them.
struct CanonModels
{
    unsigned width;
    unsigned height;
    QList<const char *> names;
};

const QList<CanonModels> &canonModels()
{
    static const QList<CanonModels> s_models = {
        {3072, 2048,
         {"canon_canon_eos_10d", "canon_canon_eos_digital_rebel", "canon_canon_eos_300d_digital",
          "canon_canon_eos_kiss_digital"}},
        {3504, 2336,
         {"canon_canon_eos_20d", "canon_canon_eos_30d", "canon_canon_eos_1d_mark_ii", "canon_canon_eos_1d_mark_ii_n"}},
        {3888, 2592,
         {"canon_canon_eos_40d", "canon_canon_eos_digital_rebel_xti", "canon_canon_eos_1d_mark_iii",
          "canon_canon_eos_400d_digital", "canon_canon_eos_kiss_digital_x", "canon_eos_kiss_digital_x"}},
        {4752, 3168, {"canon_canon_eos_50d"}},
        {4368, 2912, {"canon_canon_eos_5d"}},
        {5616, 3744, {"canon_canon_eos_5d_mark_ii"}},
        {4272, 2848,
         {"canon_canon_eos_digital_rebel_xsi", "canon_canon_eos_450d_digital", "canon_canon_eos_450d",
          "canon_canon_eos_kiss_digital_xsi", "canon_canon_eos_kiss_x2", "canon_eos_kiss_digital_xsi"}},
        {3456, 2304,
         {"canon_canon_eos_digital_rebel_xt", "canon_canon_eos_350d_digital", "canon_canon_eos_kiss_digital_n",
          "canon_canon_eos_350d"}},
        {2488, 1654, {"canon_canon_eos_1d"}},
        {4074, 2710, {"canon_canon_eos_1ds"}},
        {4992, 3328, {"canon_canon_eos_1ds_mark_ii"}},
        {5616, 3744, {"canon_canon_eos_1ds_mark_iii"}},
    };
    return s_models;
}

struct MasterSize
{
    qint64 id;
    unsigned width;
    unsigned height;
};

// The size of a Canon model; 0 by 0, logged, for a model the table does not hold.
MasterSize canonSize(qint64 id, const QString &model)
{
    for (const CanonModels &models : canonModels()) {
        for (const char *name : models.names) {
            if (model == QLatin1String(name))
                return {id, models.width, models.height};
        }
    }
    qDebug().noquote() << "failed to find Canon file: " + model;
    return {id, 0, 0};
}

// What a row's camera-properties packet says: the raw clip rectangle's width and height when it
// has one, and the lower-cased make and model. Toolkit errors are thrown.
struct CameraProperties
{
    std::optional<MasterSize> clip;
    QString model;
};

void readCameraProperties(qint64 id, const QString &packet, CameraProperties &properties)
{
    if (packet.isEmpty())
        return;
    const QByteArray utf8 = packet.toUtf8();
    SXMPMeta meta;
    meta.ParseFromBuffer(utf8.constData(), XMP_StringLen(utf8.size()));
    XQString value;
    if (meta.GetProperty(kXMP_NS_CameraProperties, "rawClipRect", &value)) {
        // Left, top, width and height, one space apart; a field that is not a number counts 0.
        const QStringList fields = value.split(QLatin1Char(' '));
        const auto field = [&fields](int index) { return index < fields.size() ? fields[index].toUInt() : 0u; };
        properties.clip = MasterSize{id, field(2), field(3)};
    }
    if (meta.GetProperty(kXMP_NS_CameraProperties, "MakeAndModelString", &value))
        properties.model = value.toLower();
}

// The size fixes of two camera readers, run on live rows in this order.
struct SizeCorrection
{
    const char *camera;
    const char *column;
    const char *stored; // one value, or a list in parentheses
    unsigned corrected;
};

const SizeCorrection kSizeCorrections[] = {
    {"ARWReader", "fileHeight", "2600", 2592},
    {"ARWReader", "fileHeight", "3064", 3056},
    {"ARWReader", "fileHeight", "4040", 4032},
    {"ARWReader", "fileWidth", "4280", 4272},
    {"ARWReader", "fileWidth", "6072", 6048},
    {"PefReader", "fileWidth", "3024", 3008},
    {"PefReader", "fileHeight", "2016", 2008},
    {"PefReader", "fileWidth", "3888", 3872},
    {"PefReader", "fileWidth", "(4552,4680,4692)", 4672},
    {"PefReader", "fileHeight", "(3034,3120,3128)", 3104},
};

} // namespace

bool MasterTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    bool ok = true;
    switch (step) {
    case 2:
        ok = upgradeSizesFromProperties(query);
        break;
    case 10:
        ok = runStatements(query, {CatalogSchema::statements("Master").last()});
        break;
    case 13:
        ok = correctReaderSizes(query);
        break;
    default:
        return true;
    }
    logUpgrade(step, db, ok);
    return ok;
}

bool MasterTable::upgradeSizesFromProperties(MSqlQuery &query)
{
    const QString columns = QStringLiteral("id, exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
                                           "masterVersionHID, reference, dirty, date, remove");
    if (!runStatements(query, {QStringLiteral("ALTER TABLE Master RENAME TO Master_old"),
                               CatalogSchema::statements("Master").first(),
                               QStringLiteral("INSERT INTO Master (%1) SELECT %1 FROM Master_old").arg(columns)}))
        return false;
    if (!query.run(QStringLiteral("SELECT id, camera, cameraProperties FROM Master_old")))
        return false;
    // Every row is read before the first update, so that one query serves both.
    bool ok = true;
    QList<MasterSize> sizes;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        const QString camera = query.value(1).toString();
        CameraProperties properties;
        try {
            readCameraProperties(id, query.value(2).toString(), properties);
        } catch (const XMP_Error &error) {
            qDebug().noquote() << QStringLiteral("MasterTable::upgrade:  XMP Error: %1, %2")
                                      .arg(error.GetID())
                                      .arg(QString::fromUtf8(error.GetErrMsg()));
            ok = false;
        } catch (...) {
            qDebug("MasterTable::upgrade:  Unknown XMP Error.");
            ok = false;
        }
        std::optional<MasterSize> size = properties.clip;
        if (camera == QLatin1String("CanonCR2") || camera == QLatin1String("CanonCRW"))
            size = canonSize(id, properties.model);
        // A row with no size of its own keeps the one it had.
        if (!size)
            continue;
        qDebug().noquote() << "NEWSIZE" << properties.model << size->width << size->height;
        sizes.append(*size);
    }
    for (const MasterSize &size : std::as_const(sizes)) {
        if (!query.run(QStringLiteral("UPDATE Master SET fileHeight = ?, fileWidth = ? WHERE id = ?"),
                       {size.height, size.width, size.id}))
            return false;
    }
    return query.run(QStringLiteral("DROP TABLE Master_old")) && ok;
}

bool MasterTable::correctReaderSizes(MSqlQuery &query)
{
    for (const SizeCorrection &fix : kSizeCorrections) {
        const bool list = fix.stored[0] == '(';
        const QString statement =
            QStringLiteral("UPDATE Master SET %1 = ? WHERE %1 %2 %3 AND camera = ? AND remove = 0")
                .arg(QLatin1String(fix.column), list ? QStringLiteral("IN") : QStringLiteral("="),
                     QLatin1String(fix.stored));
        if (!query.run(statement, {fix.corrected, QLatin1String(fix.camera)}))
            return false;
    }
    return true;
}
