#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "ExifTable.h"
#include "MSqlQuery.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <zlib.h>

using lumoratest::cli;

namespace {

// The stored block as sqlite3 gives it (hex), inflated by zlib against the table's dictionary:
// its text's UTF-8 bytes, or "not packed" without the form's four bytes.
QByteArray inflated(const QString &hex)
{
    const QByteArray stored = QByteArray::fromHex(hex.toLatin1());
    if (!stored.startsWith(QByteArray("\x00LX\x01", 4)))
        return "not packed";
    z_stream stream{};
    EXPECT_EQ(inflateInit(&stream), Z_OK);
    QByteArray out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stored.constData() + 4));
    stream.avail_in = uInt(stored.size() - 4);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    int code = inflate(&stream, Z_FINISH);
    if (code == Z_NEED_DICT) {
        const QByteArray words = ExifTable::dictionary();
        EXPECT_EQ(inflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(words.constData()), uInt(words.size())), Z_OK);
        code = inflate(&stream, Z_FINISH);
    }
    EXPECT_EQ(code, Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return out;
}

} // namespace

// A block's text round-trips (quotes and text outside Latin-1 included) and is stored packed;
// ids are never given out twice, not even the newest one after its row was deleted; removed
// blocks read as nothing, and an empty text is refused before the catalog is touched.
TEST(ExifTable, BlocksRoundTripAndIdsAreNeverReused)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    ExifTable &exif = *CatalogTables::instance().exifTable();

    const QString block = QStringLiteral("<x:xmpmeta><exif:Make>Nikon's \"D3\"</exif:Make> 日本 ü</x:xmpmeta>");
    const DbID first = exif.addExif(block, db);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(exif.getExif(first), block);
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT typeof(exif) FROM Exif WHERE id = %1;").arg(first.id())),
              "blob");
    EXPECT_EQ(inflated(cli(catalog.file("base"), QStringLiteral("SELECT hex(exif) FROM Exif WHERE id = %1;").arg(first.id()))),
              block.toUtf8());
    const DbID newest = exif.addExif(QStringLiteral("second"), db);
    ASSERT_TRUE(exif.removeExif(newest));
    const DbID next = exif.addExif(QStringLiteral("third"), db);
    EXPECT_GT(next.id(), newest.id());
    EXPECT_FALSE(exif.removeExif(newest));

    EXPECT_TRUE(exif.updateExif(first, QStringLiteral("replaced")));
    EXPECT_EQ(exif.getExif(first), "replaced");
    EXPECT_FALSE(exif.updateExif(first, QString()));
    ASSERT_TRUE(exif.removeID(first));
    EXPECT_TRUE(exif.getExif(first).isEmpty());
    EXPECT_FALSE(exif.isExifValid(first));
    EXPECT_FALSE(exif.updateExif(first, QStringLiteral("not live")));

    const QString rows = cli(catalog.file("base"), QStringLiteral("SELECT count(*) FROM Exif;"));
    EXPECT_EQ(exif.addExif(QString(), db), DbID());
    EXPECT_EQ(exif.addPackedExif(QByteArray(), db), DbID());
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT count(*) FROM Exif;")), rows);

    // A block packed on another thread (an import's read made ahead) is stored as it was packed
    // and reads as its text.
    const DbID packed = exif.addPackedExif(ExifTable::packText(block), db);
    ASSERT_TRUE(packed.isValid());
    EXPECT_GT(packed.id(), next.id());
    EXPECT_EQ(exif.getExif(packed), block);
    EXPECT_EQ(inflated(cli(catalog.file("base"), QStringLiteral("SELECT hex(exif) FROM Exif WHERE id = %1;").arg(packed.id()))),
              block.toUtf8());
}

// A catalog of schema 21 stored its blocks as text: step 22 packs every one, live or removed, each
// then inflating to its text's bytes and reading as before, leaves bytes stored otherwise as they
// were, and a second run changes nothing. A packed block cut off, with bytes after its end or with
// a broken check does not read (logged), rather than reading as part of a text.
TEST(ExifTable, TextBlocksOfAnOlderCatalogArePackedAndReadAsBefore)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    ExifTable &exif = *CatalogTables::instance().exifTable();
    const QString base = catalog.file("base");
    const QString xmp = QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Exempi + XMP Core 6.0.0\">\n "
                                       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n  "
                                       "<rdf:Description rdf:about=\"\"\n   mfld:EL_FILETYPE=\"JPEG\"\n   "
                                       "mfld:TIFFTAG_MAKE=\"Nikon\"/>\n </rdf:RDF>\n</x:xmpmeta>\n");
    QString large;
    for (int i = 0; i < 2000; ++i)
        large += QStringLiteral("   mfld:FIELD_%1=\"%2\"\n").arg(i).arg(i * 7919 % 10007);
    cli(base, QStringLiteral("INSERT INTO Exif VALUES (3001, 0, '%1'), (3002, 1, 'Zoë ''日本'''), (3003, 0, x'01ff'), "
                             "(3004, 0, '%2');")
                  .arg(xmp, large));
    const QList<quint64> ids = {3001, 3002, 3003, 3004};
    ASSERT_TRUE(exif.unRemoveID(DbID(db, 3002)));
    QMap<quint64, QString> before;
    for (quint64 id : ids)
        before.insert(id, exif.getExif(DbID(db, id)));
    ASSERT_EQ(before.value(3002), QStringLiteral("Zoë '日本'"));
    ASSERT_EQ(before.value(3001), xmp);
    ASSERT_TRUE(exif.removeID(DbID(db, 3002)));
    const QString texts = QStringLiteral("SELECT id, hex(CAST(exif AS BLOB)) FROM Exif WHERE id > 3000 ORDER BY id;");
    const QStringList old = lumoratest::cliLines(base, texts);
    ASSERT_EQ(old.size(), 4);

    const auto runStep = [&] {
        MSqlQuery query(db, true);
        query.transaction();
        if (!exif.upgrade(22, db, query)) {
            query.rollback();
            return false;
        }
        return query.commit();
    };
    ASSERT_TRUE(runStep());
    EXPECT_EQ(lumoratest::cliLines(base, QStringLiteral("SELECT id, typeof(exif), remove FROM Exif WHERE id > 3000 ORDER "
                                                        "BY id;")),
              QStringList({"3001|blob|0", "3002|blob|1", "3003|blob|0", "3004|blob|0"}));
    const QStringList packed = lumoratest::cliLines(base, texts);
    ASSERT_EQ(packed.size(), 4);
    for (qsizetype i = 0; i < old.size(); ++i) {
        const QStringList was = old[i].split(QLatin1Char('|'));
        const QStringList now = packed[i].split(QLatin1Char('|'));
        SCOPED_TRACE(was[0].toStdString());
        if (was[0] == QLatin1String("3003")) {
            EXPECT_EQ(now[1], was[1]);
            continue;
        }
        EXPECT_EQ(inflated(now[1]), QByteArray::fromHex(was[1].toLatin1()));
    }
    // The frame and the names the dictionary holds: the block of a generated JPEG packs to a tenth.
    EXPECT_LT(packed[0].split(QLatin1Char('|'))[1].size() * 5, old[0].split(QLatin1Char('|'))[1].size());
    ASSERT_TRUE(exif.unRemoveID(DbID(db, 3002)));
    for (quint64 id : ids)
        EXPECT_EQ(exif.getExif(DbID(db, id)), before.value(id)) << id;
    ASSERT_TRUE(runStep());
    EXPECT_EQ(lumoratest::cliLines(base, texts), packed);

    // Damaged packed blocks.
    const QByteArray good = ExifTable::packText(xmp);
    ASSERT_FALSE(good.isEmpty());
    QByteArray badCheck = good;
    badCheck[badCheck.size() - 1] = char(badCheck.at(badCheck.size() - 1) ^ 0x5a);
    for (const QByteArray &bytes : {good.left(good.size() / 2), good + "x", badCheck, good.left(4)}) {
        cli(base, QStringLiteral("UPDATE Exif SET exif = x'%1' WHERE id = 3001;").arg(QString::fromLatin1(bytes.toHex())));
        lumoratest::MessageCapture capture;
        EXPECT_TRUE(exif.getExif(DbID(db, 3001)).isEmpty()) << bytes.toHex().toStdString();
        EXPECT_TRUE(capture.contains("does not unpack"));
    }
}

// A row in the packed form whose bytes inflate far past any block's text (a few kilobytes of zlib
// standing for 65 MiB) does not unpack, rather than taking the memory it asks for; the same
// stream at 1 MiB unpacks, so it is the size alone that refuses it.
TEST(ExifTable, APackedRowInflatingPastAnyBlocksSizeDoesNotUnpack)
{
    const auto packedRun = [](qsizetype size) {
        const QByteArray text(size, 'a');
        uLongf length = compressBound(uLong(text.size()));
        QByteArray packed(qsizetype(length), '\0');
        EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(packed.data()), &length,
                            reinterpret_cast<const Bytef *>(text.constData()), uLong(text.size()), Z_BEST_COMPRESSION),
                  Z_OK);
        packed.resize(qsizetype(length));
        return QByteArray("\x00LX\x01", 4) + packed;
    };
    bool ok = false;
    EXPECT_EQ(ExifTable::unpackText(QVariant(packedRun(qsizetype(1) << 20)), &ok).size(), qsizetype(1) << 20);
    EXPECT_TRUE(ok);
    const QByteArray bomb = packedRun(qsizetype(65) << 20);
    EXPECT_LT(bomb.size(), 100 * 1024);
    ok = true;
    EXPECT_TRUE(ExifTable::unpackText(QVariant(bomb), &ok).isEmpty());
    EXPECT_FALSE(ok);
}
