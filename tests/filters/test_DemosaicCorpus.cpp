// The demosaicer on real mosaics beside dcraw's bilinear (-q 0), VNG (-q 1) and AHD (-q 3)
// interpolations of the same data: dcraw's document-mode mosaic (black subtracted, scaled to white,
// no interpolation) is demosaiced on the pipeline's 14-bit scale and compared with dcraw's output in
// camera colour at the same scaling. The figures are printed; our images are kept as TIFFs in
// "demosaic-corpus" beside the tests, to view.

#include "Demosaic.h"
#include "FilterHarness.h"
#include "MImage.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using filterharness::sample;

// A 16-bit PGM or PPM: its size and samples (interleaved), empty when it is not one.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint16_t> samples;
};

Pnm parsePnm(const QByteArray &bytes)
{
    Pnm pnm;
    QList<QByteArray> fields;
    int at = 0;
    while (fields.size() < 4 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        const int start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        fields << bytes.mid(start, at - start);
    }
    ++at; // the one white-space character before the samples
    if (fields.size() != 4 || fields[3] != "65535" || (fields[0] != "P5" && fields[0] != "P6"))
        return pnm;
    pnm.channels = fields[0] == "P5" ? 1 : 3;
    pnm.width = fields[1].toInt();
    pnm.height = fields[2].toInt();
    const qsizetype n = qsizetype(pnm.width) * pnm.height * pnm.channels;
    if (pnm.width <= 0 || pnm.height <= 0 || bytes.size() - at < 2 * n)
        return Pnm();
    pnm.samples.resize(std::size_t(n));
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    for (qsizetype i = 0; i < n; ++i)
        pnm.samples[std::size_t(i)] = uint16_t(data[2 * i] << 8 | data[2 * i + 1]);
    return pnm;
}

// Positions beyond the frame mirror about its edges, as the raw source's window does.
int mirrored(int v, int extent)
{
    const int period = 2 * (extent - 1);
    v %= period;
    if (v < 0)
        v += period;
    return v < extent ? v : period - v;
}

double psnr(const MImage &ours, const Pnm &peer, int border)
{
    double squares = 0;
    long count = 0;
    for (int y = border; y < peer.height - border; ++y)
        for (int x = border; x < peer.width - border; ++x)
            for (int c = 0; c < 3; ++c) {
                const int mine = std::min(4 * int(sample(ours, c, x + ours.pad(), y + ours.pad())), 65535);
                const double e = mine - double(peer.samples[(std::size_t(y) * peer.width + x) * 3 + c]);
                squares += e * e;
                ++count;
            }
    return 10 * std::log10(65535.0 * 65535.0 / (squares / double(count)));
}

TEST(DemosaicCorpus, BesideDcraw)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    struct File {
        const char *name;
        int grx, gry; // the phase of dcraw's filter pattern at the image origin
        // 2 dB under the figures measured; a wrong phase lands 5 to 12 dB lower.
        double floor;
    };
    // RG/GB: red first on red rows; GR/BG: green first.
    const File files[] = {{"raw/MagicLantern_Canon550D_colorchart.dng", 1, 0, 30.8},
                          {"raw/Kodak_DC120_P003908.KDC", 0, 0, 34.0},
                          {"raw/Kodak_DC120_P003912.KDC", 0, 0, 27.0}};
    const QString keep = QDir::current().filePath(QStringLiteral("demosaic-corpus"));
    QDir().mkpath(keep);
    const QStringList scaling{QStringLiteral("-4"), QStringLiteral("-j"), QStringLiteral("-t"), QStringLiteral("0"),
                              QStringLiteral("-r"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                              QStringLiteral("1"), QStringLiteral("-c")};
    for (const File &file : files) {
        SCOPED_TRACE(file.name);
        const QString path = lumoratest::testImagesDir() + QLatin1Char('/') + QLatin1String(file.name);
        const Pnm mosaic = parsePnm(lumoratest::runTool(QStringLiteral("dcraw"), QStringList{QStringLiteral("-d")} + scaling + QStringList{path}));
        ASSERT_EQ(mosaic.channels, 1);
        // The pipeline's scale: 16383 is white.
        auto raw = filterharness::makeImage(mosaic.width, mosaic.height, 1, 8, [&](int, int x, int y) {
            const int v = mosaic.samples[std::size_t(mirrored(y, mosaic.height)) * mosaic.width + mirrored(x, mosaic.width)];
            return uint16_t((v + 2) / 4);
        });
        MImage out(1, mosaic.width, mosaic.height, 3, 2, true, 4);
        MImage gradient(1, mosaic.width, mosaic.height, 2, 2, true, 8);
        CDemosaic demosaicer;
        demosaicer.calcD(raw.get(), &gradient);
        demosaicer.rawInterpPlanar(&out, raw.get(), &gradient, file.grx, file.gry);
        out.saveTiff(keep + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".tif"));
        for (const char *quality : {"0", "1", "3"}) {
            const Pnm peer = parsePnm(lumoratest::runTool(
                QStringLiteral("dcraw"), QStringList{QStringLiteral("-q"), QLatin1String(quality)} + scaling + QStringList{path}));
            ASSERT_EQ(peer.channels, 3);
            ASSERT_EQ(peer.width, mosaic.width);
            ASSERT_EQ(peer.height, mosaic.height);
            const double figure = psnr(out, peer, 8);
            std::cout << "[ figures  ] " << QFileInfo(path).fileName().toStdString() << " beside dcraw -q " << quality
                      << ": PSNR " << figure << " dB\n";
            EXPECT_GT(figure, file.floor);
        }
    }
}

} // namespace
