// Metadata in XMP, per call: the catalog's text of an image's metadata list written and read
// back (each master's list is rebuilt from it on every later run), and a version's metadata
// imported from and written into a full packet (every sidecar and output file). Each should stay
// well under a millisecond; the toolkit's own parse and serialisation of the same text is the
// floor beside them.

#include "ExifList.h"
#include "MModulator.h"
#include "OptionList.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"
#include "XmpValueConverter.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {

struct Fixture
{
    MModulator modulator;
    ExifList *exif = nullptr;
    OptionList *version = nullptr;
    XQString catalogText;
    QByteArray fullPacket;
    bool haveCorpusFile = false;

    Fixture()
    {
        SXMPMeta::Initialize();
        SXMPMeta registry;
        registerXMP(registry);
        XmpValueConverter::install(&modulator);
        OptionList::buildFactoryDefaults(false);
        ExifList::buildFactoryDefaults();

        // A camera file's list: the corpus's camera TIFF where the shared files are there.
        exif = new ExifList;
        const QString camera = QStringLiteral(LUMORA_TEST_IMAGES_DIR "/tiff/Olympus_D450Z_P3110005.TIF");
        haveCorpusFile = QFileInfo::exists(camera) && exif->loadExif(MString(camera)) == 0;
        exif->encodeXMP(catalogText);

        version = new OptionList(true);
        const std::pair<const char *, const char *> texts[] = {
            {"Date", "2011-05-03 14:20:00.500"}, {"title", "x-default|Tower"}, {"rights", "x-default|(c) Ann"},
            {"description", "x-default|Sunset over the sea"}, {"UsageTerms", "x-default|Editorial"},
            {"Priority", "2"}, {"Category", "TRV"}, {"creator", "Ann,Bob"}, {"AuthorsPosition", "Photographer"},
            {"Credit", "Agency"}, {"CaptionWriter", "Cy"}, {"City", "Paris"}, {"State", "IDF"},
            {"Country", "France"}, {"CountryCode", "FR"}, {"Headline", "Tower"}, {"Instructions", "None"},
            {"TransmissionReference", "J-1"}, {"Source", "Own"}, {"Location", "Champ de Mars"},
            {"SubjectCode", "04000000,11000000"}, {"Scene", "011100"}, {"IntellectualGenre", "Feature"},
            {"CiAdrCity", "Zurich"}, {"CiAdrCtry", "CH"}, {"CiAdrExtadr", "Street 1"}, {"CiAdrPcode", "8001"},
            {"CiAdrRegion", "ZH"}, {"CiEmailWork", "ann@example.org"}, {"CiTelWork", "+41 1"},
            {"CiUrlWork", "https://example.org"}, {"keywordlist", "Animals;Dog,Cat,Places;France;Paris,Holiday"},
            {"SupplementalCategory", "Sports,Tennis"}, {"GPSVersionID", "2.2.0.0"}, {"GPSLatitude", "48,51.498N"},
            {"GPSLongitude", "2,17.67E"}, {"GPSAltitude", "-25/2"}, {"GPSTimeStamp", "2011-05-03 10:20:30"},
            {"GPSSatellites", "05"}, {"GPSStatus", "A"}, {"GPSMeasureMode", "3"}, {"GPSMapDatum", "WGS-84"},
            {"GPSAreaInformation", "Paris"}, {"GPSProcessingMethod", "GPS"}};
        for (const auto &[name, text] : texts)
            version->setString(QLatin1String(name), 0, QLatin1String(text));
        version->setInt(QStringLiteral("rating"), 0, 4);
        version->setInt(QStringLiteral("label"), 0, 3);

        SXMPMeta meta;
        exif->encodeStandardXMP(meta);
        version->encodeStandardXMP(meta);
        XQString text;
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper, 0);
        fullPacket = text.toUtf8();
    }
};

Fixture &fixture()
{
    static Fixture *f = new Fixture;
    return *f;
}

void BM_CatalogTextWrittenAndRead(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.haveCorpusFile)
        state.SkipWithError("the shared test images are missing");
    for (auto _ : state) {
        XQString text;
        f.exif->encodeXMP(text);
        ExifList back;
        benchmark::DoNotOptimize(back.decodeXMP(text));
    }
    state.counters["bytes"] = double(f.catalogText.toUtf8().size());
}
BENCHMARK(BM_CatalogTextWrittenAndRead)->Unit(benchmark::kMicrosecond);

// The floor: the toolkit parses the same text and serialises it again.
void BM_CatalogTextParsedAndSerialised(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray bytes = f.catalogText.toUtf8();
    for (auto _ : state) {
        SXMPMeta meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XQString text;
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_CatalogTextParsedAndSerialised)->Unit(benchmark::kMicrosecond);

void BM_ImportExternalMeta(benchmark::State &state)
{
    Fixture &f = fixture();
    SXMPMeta meta;
    meta.ParseFromBuffer(f.fullPacket.constData(), XMP_StringLen(f.fullPacket.size()));
    for (auto _ : state) {
        OptionList list(true);
        benchmark::DoNotOptimize(list.importExternalMeta(meta, false, false));
    }
}
BENCHMARK(BM_ImportExternalMeta)->Unit(benchmark::kMicrosecond);

void BM_EncodeStandardXMP(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        SXMPMeta meta;
        benchmark::DoNotOptimize(f.version->encodeStandardXMP(meta));
    }
}
BENCHMARK(BM_EncodeStandardXMP)->Unit(benchmark::kMicrosecond);

// The floor of a full packet: parsing it.
void BM_FullPacketParsed(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        SXMPMeta meta;
        meta.ParseFromBuffer(f.fullPacket.constData(), XMP_StringLen(f.fullPacket.size()));
        benchmark::DoNotOptimize(meta);
    }
}
BENCHMARK(BM_FullPacketParsed)->Unit(benchmark::kMicrosecond);

} // namespace
