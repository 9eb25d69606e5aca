#include "BenchSupport.h"
#include "ExifList.h"
#include "Globals.h"
#include "JpegErrorManager.h"
#include "MModulator.h"
#include "PhotoshopResources.h"
#include "TiffOnBytes.h"
#include "XMPToolkit.h"
#include "iccjpeg.h"
#include "jqfilesrc.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

// The metadata of the corpus's 24 camera JPEGs, 100 passes (2400 files), read the way the
// program's JPEG reader reads it: the markers up to the first scan through libjpeg, the EXIF
// block through libtiff into a metadata list, the IPTC record of the Photoshop resources into
// the same list, and the XMP packet parsed by the XMP toolkit. Beside it, on the same 2400 paths
// in one process each, exiftool -fast and exiv2 -pa, which print every tag they read (their
// output is thrown away). Items are files: items per second is files per second.
namespace {

constexpr int kPasses = 100;

const std::vector<std::string> &cameraJpegPaths()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        const std::string any = lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG");
        if (any.empty())
            return out;
        const QDir folder(QString::fromStdString(any.substr(0, any.rfind('/'))));
        for (const QString &name : folder.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name))
            out.push_back(folder.filePath(name).toStdString());
        return out;
    }();
    return paths;
}

// Start-up's part: a globals object with the modulator (whose table names IPTC character sets),
// the metadata field table and the XMP toolkit; false when the toolkit does not start.
bool startUp()
{
    static const bool started = [] {
        static QTemporaryDir folder;
        globals = new Globals(std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        MModulator::createForGlobals(*globals);
        ExifList::buildFactoryDefaults();
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return SXMPMeta::Initialize();
    }();
    return started;
}

// The metadata of one file into the list; false when libjpeg cannot read its header.
bool readMetadata(const std::string &path, ExifList &list)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    jpeg_decompress_struct cinfo{};
    my_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_qfile_src(&cinfo, &file);
    for (const int code : {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13})
        jpeg_save_markers(&cinfo, code, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    const JOCTET *exif = nullptr;
    unsigned int exifLength = 0;
    if (read_exif_block(&cinfo, &exif, &exifLength)) {
        const QByteArray block(reinterpret_cast<const char *>(exif), qsizetype(exifLength));
        if (TIFF *tiff = openTiffOnBytes(block, "Exif", "rh"))
            list.loadExifCommon(tiff);
    }
    QByteArray iptc;
    if (read_iptc_profile(&cinfo, iptc) && iptc.size() > 14) {
        const QByteArray record = photoshopResource(iptc.constData() + 14, iptc.size() - 14, kIptcResourceId);
        if (!record.isEmpty())
            list.parseIPTC(record.constData(), int(record.size()));
    }
    const JOCTET *packet = nullptr;
    unsigned int packetLength = 0;
    if (read_xmp_packet(&cinfo, &packet, &packetLength)) {
        try {
            SXMPMeta xmp;
            xmp.ParseFromBuffer(reinterpret_cast<const char *>(packet), packetLength);
            benchmark::DoNotOptimize(xmp);
        } catch (const XMP_Error &) {
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void BM_CameraJpegMetadata_Lumora(benchmark::State &state)
{
    const std::vector<std::string> &paths = cameraJpegPaths();
    if (paths.size() != 24) {
        state.SkipWithError("the 24 corpus camera JPEGs are missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    if (!startUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return;
    }
    // Every file gives at least its camera's make.
    for (const std::string &path : paths) {
        ExifList list;
        bool found = false;
        if (!readMetadata(path, list) || list.getString(QStringLiteral("TIFFTAG_MAKE"), 0, found).qstring().isEmpty()) {
            state.SkipWithError(("no metadata read from " + path).c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            for (const std::string &path : paths) {
                ExifList list;
                readMetadata(path, list);
                benchmark::DoNotOptimize(list);
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPasses * int64_t(paths.size()));
}

// One run of a peer on all 2400 paths.
void runPeer(benchmark::State &state, std::vector<std::string> command)
{
    const std::vector<std::string> &paths = cameraJpegPaths();
    if (paths.size() != 24) {
        state.SkipWithError("the 24 corpus camera JPEGs are missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (int pass = 0; pass < kPasses; ++pass)
        command.insert(command.end(), paths.begin(), paths.end());
    for (auto _ : state) {
        if (!lumorabench::runQuietly(command)) {
            state.SkipWithError((command[0] + " did not run").c_str());
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPasses * int64_t(paths.size()));
}

void BM_CameraJpegMetadata_ExiftoolFast(benchmark::State &state) { runPeer(state, {"exiftool", "-fast"}); }
void BM_CameraJpegMetadata_Exiv2(benchmark::State &state) { runPeer(state, {"exiv2", "-pa"}); }

} // namespace

BENCHMARK(BM_CameraJpegMetadata_Lumora)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CameraJpegMetadata_ExiftoolFast)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CameraJpegMetadata_Exiv2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
