#include "ExifTable.h"

#include "MSqlQuery.h"

#include <QDebug>

#include <zlib.h>

namespace {

const char kPacked[] = {'\x00', 'L', 'X', '\x01'};
constexpr int kPackedSize = int(sizeof(kPacked));
// A block's text is a few kilobytes, a few hundred at the most; a row that inflates past this is
// no block the program wrote, and must not take the memory it asks for (a kilobyte of deflated
// bytes may stand for a megabyte of text).
constexpr qsizetype kLargestText = qsizetype(64) << 20;

// The frame every block has and the names of its fields, in the form the program writes them,
// the rarest first: deflate finds the nearest matches at the dictionary's end. Made from the
// blocks of the corpus's camera JPEGs and a generated one; frozen with the bytes 00 4C 58 01.
const char kDictionary[] =
    "   <exif:Flash\n"
    "  </rdf:Description>\n"
    "   <exif:ISOSpeedRatings>\n"
    "    <rdf:Seq>\n"
    "     <rdf:li>100</rdf:li>\n"
    "    </rdf:Seq>\n"
    "   </exif:ISOSpeedRatings>\n"
    "   mfld:CFAPattern=\"\n"
    "   mfld:CFAPatternColumns=\"\n"
    "   mfld:CFAPatternRows=\"\n"
    "   mfld:CFAPatternValues=\"\n"
    "   exif:BrightnessValue=\"\n"
    "   mfld:GPSVersionID=\"\n"
    "   mfld:TIFFTAG_BRIGHTNESS=\"\n"
    "   mfld:TIFFTAG_BRIGHTNESSRAT=\"\n"
    "   mfld:TIFFTAG_COPYRIGHT=\"\n"
    "   mfld:TIFFTAG_FOCALMAX=\"\n"
    "   mfld:TIFFTAG_FOCALMIN=\"\n"
    "   mfld:TIFFTAG_SUBSECTIME=\"\n"
    "   exif:SubjectDistanceRange=\"\n"
    "   mfld:TIFFTAG_DIST=\"\n"
    "   mfld:TIFFTAG_SUBSECTIMEDIGITIZED=\"\n"
    "   mfld:TIFFTAG_SUBSECTIMEORIGINAL=\"\n"
    "   exif:Contrast=\"\n"
    "   exif:Sharpness=\"\n"
    "   mfld:TIFFTAG_CONT=\"\n"
    "   mfld:TIFFTAG_SHARP=\"\n"
    "   exif:FocalLengthIn35mmFilm=\"\n"
    "   exif:Saturation=\"\n"
    "   mfld:TIFFTAG_FL35=\"\n"
    "   mfld:TIFFTAG_SAT=\"\n"
    "   mfld:TIFFTAG_SENSEMETHOD=\"\n"
    "   mfld:TIFFTAG_IMAGEDESCRIPTION=\"\n"
    "   exif:ApertureValue=\"\n"
    "   exif:ShutterSpeedValue=\"\n"
    "   mfld:TIFFTAG_APERTURERAT=\"\n"
    "   mfld:TIFFTAG_SHUTTERRAT=\"\n"
    "   exif:ExposureMode=\"\n"
    "   exif:SceneCaptureType=\"\n"
    "   exif:WhiteBalance=\"\n"
    "   mfld:TIFFTAG_CAPT=\"\n"
    "   mfld:TIFFTAG_EXPMODE=\"\n"
    "   mfld:TIFFTAG_SCENECAPTURETYPE=\"\n"
    "   mfld:TIFFTAG_SOFTWARE=\"\n"
    "   mfld:TIFFTAG_WBMODE=\"\n"
    "   exif:LightSource=\"\n"
    "   mfld:TIFFTAG_LIGHT=\"\n"
    "   mfld:TIFFTAG_SCENETYPE=\"\n"
    "   exif:ExposureProgram=\"\n"
    "   mfld:TIFFTAG_EXPOSUREPROGRAM=\"\n"
    "   mfld:TIFFTAG_ISO=\"\n"
    "   exif:MaxApertureValue=\"\n"
    "   mfld:TIFFTAG_MAXAPERTURE=\"\n"
    "   mfld:TIFFTAG_MAXAPERTURERAT=\"\n"
    "   mfld:TIFFTAG_DATETIME=\"\n"
    "   mfld:TIFFTAG_DIGITZEDDATETIME=\"\n"
    "   mfld:TIFFTAG_JPEGIFBYTECOUNT=\"\n"
    "   mfld:TIFFTAG_JPEGIFOFFSET=\"\n"
    "   mfld:TIFFTAG_ORIENTATION=\"\n"
    "   exif:ExposureBiasValue=\"\n"
    "   exif:MeteringMode=\"\n"
    "   mfld:TIFFTAG_EXPOSUREBIAS=\"\n"
    "   mfld:TIFFTAG_EXPOSUREBIASRAT=\"\n"
    "   mfld:TIFFTAG_METERINGMODE=\"\n"
    "   mfld:TIFFTAG_ORIGINALDATETIME=\"\n"
    "   mfld:TIFFTAG_RESOLUTIONUNIT=\"\n"
    "   mfld:TIFFTAG_XRESOLUTION=\"\n"
    "   mfld:TIFFTAG_XRESOLUTIONRAT=\"\n"
    "   mfld:TIFFTAG_YRESOLUTION=\"\n"
    "   mfld:TIFFTAG_YRESOLUTIONRAT=\"\n"
    "   tiff:ResolutionUnit=\"\n"
    "   tiff:XResolution=\"\n"
    "   tiff:YResolution=\"\n"
    "   exif:ExposureTime=\"\n"
    "   exif:FNumber=\"\n"
    "   exif:Fired=\"\n"
    "   exif:FocalLength=\"\n"
    "   exif:Function=\"\n"
    "   exif:Mode=\"\n"
    "   exif:RedEyeMode=\"\n"
    "   exif:Return=\"\n"
    "   mfld:TIFFTAG_APERTURE=\"\n"
    "   mfld:TIFFTAG_EXPOSEURETIME=\"\n"
    "   mfld:TIFFTAG_EXPOSEURETIMERAT=\"\n"
    "   mfld:TIFFTAG_FLASH=\"\n"
    "   mfld:TIFFTAG_FNUMBER=\"\n"
    "   mfld:TIFFTAG_FNUMBERRAT=\"\n"
    "   mfld:TIFFTAG_FOCALLENGTH=\"\n"
    "   mfld:TIFFTAG_FOCALLENGTHRAT=\"\n"
    "   mfld:TIFFTAG_MAKE=\"\n"
    "   mfld:TIFFTAG_MODEL=\"\n"
    "   mfld:TIFFTAG_SHUTTER=\"\n"
    "   tiff:Make=\"\n"
    "   tiff:Model=\"\n"
    "   xmlns:exif=\"\n"
    "   xmlns:tiff=\"\n"
    "   mfld:EL_FILETYPE=\"\n"
    "   mfld:TIFFTAG_BITSPERSAMPLE=\"\n"
    "   xmlns:mfld=\"\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Exempi + XMP Core 6.0.0\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
    "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
    "    xmlns:mfld=\"http://ns.lumora-pro.org/MetadataFields/1.0/\"\n"
    "\"/>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n";

} // namespace

QByteArray ExifTable::dictionary()
{
    return QByteArray(kDictionary, int(sizeof(kDictionary)) - 1);
}

QByteArray ExifTable::packText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const QByteArray words = dictionary();
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray packed(kPacked, kPackedSize);
    packed.resize(kPackedSize + qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 6);
    bool ok = deflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(words.constData()), uInt(words.size())) == Z_OK;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data() + kPackedSize);
    stream.avail_out = uInt(packed.size() - kPackedSize);
    ok = ok && deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.resize(kPackedSize + qsizetype(stream.total_out));
    deflateEnd(&stream);
    return ok ? packed : QByteArray();
}

QString ExifTable::unpackText(const QVariant &stored, bool *ok)
{
    if (ok)
        *ok = true;
    if (stored.typeId() != QMetaType::QByteArray)
        return stored.toString();
    const QByteArray bytes = stored.toByteArray();
    if (!bytes.startsWith(QByteArray::fromRawData(kPacked, kPackedSize)))
        return stored.toString();
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        if (ok)
            *ok = false;
        return {};
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData() + kPackedSize));
    stream.avail_in = uInt(bytes.size() - kPackedSize);
    QByteArray text;
    int code = Z_OK;
    char chunk[16384];
    while (code == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof(chunk);
        code = inflate(&stream, Z_NO_FLUSH);
        if (code == Z_NEED_DICT) {
            const QByteArray words = dictionary();
            code = inflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(words.constData()), uInt(words.size()));
            if (code == Z_OK)
                continue;
        }
        if (code == Z_OK || code == Z_STREAM_END)
            text.append(chunk, qsizetype(sizeof(chunk) - stream.avail_out));
        if (text.size() > kLargestText)
            code = Z_DATA_ERROR;
        // Input spent before the stream's end: a cut-off block.
        if (code == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            code = Z_DATA_ERROR;
    }
    // Bytes after the stream's end are no block of this form either.
    const bool whole = code == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (ok)
        *ok = whole;
    return whole ? QString::fromUtf8(text) : QString();
}

QString ExifTable::getExif(DbID id)
{
    bool ok = true;
    const QString text = unpackText(payload(id), &ok);
    if (!ok)
        qDebug() << "The EXIF block" << id.id() << "of catalog" << id.database() << "does not unpack";
    return text;
}

bool ExifTable::isExifValid(DbID id)
{
    return isLive(id);
}

DbID ExifTable::addExif(const QString &text, DbIndex db)
{
    if (text.isEmpty())
        return DbID();
    const QByteArray packed = packText(text);
    return packed.isEmpty() ? DbID() : addPayload(packed, db);
}

DbID ExifTable::addPackedExif(const QByteArray &packed, DbIndex db)
{
    return packed.isEmpty() ? DbID() : addPayload(packed, db);
}

bool ExifTable::updateExif(DbID id, const QString &text)
{
    if (text.isEmpty())
        return false;
    const QByteArray packed = packText(text);
    return !packed.isEmpty() && updatePayload(id, packed);
}

bool ExifTable::removeExif(DbID id)
{
    return deleteLive(id);
}

bool ExifTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    if (step != 22)
        return true;
    // A thousand rows at a time, by id, each batch read out before it is written back: no row is
    // rewritten under a statement still reading the table.
    bool ok = true;
    qint64 after = -1;
    qint64 packedRows = 0;
    while (ok) {
        ok = query.run(QStringLiteral("SELECT id, exif FROM Exif WHERE id > ? AND typeof(exif) = 'text' ORDER BY id LIMIT 1000"),
                       {after});
        QList<std::pair<qint64, QByteArray>> rows;
        while (ok && query.next()) {
            after = query.value(0).toLongLong();
            rows.append({after, packText(query.value(1).toString())});
        }
        query.finish();
        if (!ok || rows.isEmpty())
            break;
        for (const auto &[id, packed] : std::as_const(rows)) {
            ok = ok && !packed.isEmpty() && query.run(QStringLiteral("UPDATE Exif SET exif = ? WHERE id = ?"), {packed, id});
            packedRows += ok ? 1 : 0;
        }
    }
    if (ok && packedRows > 0)
        qDebug() << "Schema step 22 packed" << packedRows << "EXIF blocks";
    logUpgrade(step, db, ok);
    return ok;
}

qint64 ExifTable::upgradeWork(unsigned step, DbIndex db, MSqlQuery &query)
{
    if (step != 22)
        return AssetDB::upgradeWork(step, db, query);
    // Measured: SQLite runs about this many instructions per block over the step's reads and
    // writes. Deflating them takes longer than that, but row for row alike, so the figure still
    // follows the blocks packed.
    constexpr qint64 kInstructionsPerRow = 25;
    qint64 rows = 0;
    if (query.run(QStringLiteral("SELECT max(id) - min(id) + 1 FROM Exif")) && query.next())
        rows = query.value(0).toLongLong();
    query.finish();
    return AssetDB::upgradeWork(step, db, query) + rows * kInstructionsPerRow;
}
