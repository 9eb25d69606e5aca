// The demosaicer on real mosaics beside dcraw's bilinear (-q 0), VNG (-q 1) and AHD (-q 3)
// interpolations of the same data: dcraw's document-mode mosaic (black subtracted, scaled to white,
// no interpolation) is demosaiced on the pipeline's 14-bit scale and compared with dcraw's output in
// camera colour at the same scaling. The figures are printed; our images are kept as TIFFs in
// "demosaic-corpus" beside the tests, to view.

#include "CorpusMosaic.h"
#include "DirectionalDemosaic.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using filterharness::sample;

using corpusmosaic::Pnm;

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

struct CorpusFile {
    const char *name;
    int grx, gry; // the phase of dcraw's filter pattern at the image origin
    // 2 dB under the figures measured; a wrong phase lands 5 to 12 dB lower.
    double gradientFloor;
    double directionalFloor; // beside AHD only
};

// RG/GB: red first on red rows; GR/BG: green first.
const CorpusFile kCorpus[] = {{"raw/MagicLantern_Canon550D_colorchart.dng", 1, 0, 30.8, 30.8},
                              {"raw/Kodak_DC120_P003908.KDC", 0, 0, 34.0, 34.2},
                              {"raw/Kodak_DC120_P003912.KDC", 0, 0, 27.0, 27.4}};

QString corpusPath(const CorpusFile &file)
{
    return lumoratest::testImagesDir() + QLatin1Char('/') + QLatin1String(file.name);
}

// dcraw's interpolation of the file at the quality (-q), in camera colour at the mosaic's scaling.
Pnm dcrawImage(const QString &path, const char *quality)
{
    return corpusmosaic::parsePnm(lumoratest::runTool(
        QStringLiteral("dcraw"),
        QStringList{QStringLiteral("-q"), QLatin1String(quality)} + corpusmosaic::dcrawScaling() + QStringList{path}));
}

TEST(DemosaicCorpus, BesideDcraw)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    const QString keep = QDir::current().filePath(QStringLiteral("demosaic-corpus"));
    QDir().mkpath(keep);
    for (const CorpusFile &file : kCorpus) {
        SCOPED_TRACE(file.name);
        const QString path = corpusPath(file);
        const Pnm mosaic = corpusmosaic::documentMosaic(path);
        ASSERT_GT(mosaic.width, 0);
        const std::unique_ptr<MImage> demosaiced = corpusmosaic::demosaicWhole(mosaic, file.grx, file.gry);
        const MImage &out = *demosaiced;
        out.saveTiff(keep + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".tif"));
        for (const char *quality : {"0", "1", "3"}) {
            const Pnm peer = dcrawImage(path, quality);
            ASSERT_EQ(peer.channels, 3);
            ASSERT_EQ(peer.width, mosaic.width);
            ASSERT_EQ(peer.height, mosaic.height);
            const double figure = psnr(out, peer, 8);
            std::cout << "[ figures  ] " << QFileInfo(path).fileName().toStdString() << " beside dcraw -q " << quality
                      << ": PSNR " << figure << " dB\n";
            EXPECT_GT(figure, file.gradientFloor);
        }
    }
}

// The directional demosaicer on the same mosaics, one tile over the whole frame, beside dcraw's
// AHD (-q 3) and beside the gradient demosaicer's figure against it.
TEST(DemosaicCorpus, DirectionalBesideDcrawAndTheGradientDemosaicer)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    for (const CorpusFile &file : kCorpus) {
        SCOPED_TRACE(file.name);
        const QString path = corpusPath(file);
        const Pnm mosaic = corpusmosaic::documentMosaic(path);
        ASSERT_GT(mosaic.width, 0);
        TBufferedPointer<unsigned short> samples;
        samples.allocate(mosaic.samples.size(), mosaic.width);
        samples.copy(mosaic.samples.data(), mosaic.samples.size());
        MImage ours(1, mosaic.width, mosaic.height, 3, 2, true, 4);
        const DirectionalSensor sensor{mosaic.width, mosaic.height, 0, 0, file.grx, file.gry};
        ASSERT_TRUE(CDirectionalDemosaic().runDemosaic(samples, sensor, ours, 0, 0, QSize(mosaic.width, mosaic.height)));
        const std::unique_ptr<MImage> gradient = corpusmosaic::demosaicWhole(mosaic, file.grx, file.gry);
        const Pnm peer = dcrawImage(path, "3");
        ASSERT_EQ(peer.channels, 3);
        ASSERT_EQ(peer.width, mosaic.width);
        ASSERT_EQ(peer.height, mosaic.height);
        const double mine = psnr(ours, peer, 8), theirs = psnr(*gradient, peer, 8);
        std::cout << "[ figures  ] " << QFileInfo(path).fileName().toStdString() << " beside dcraw -q 3: directional "
                  << mine << " dB, gradient " << theirs << " dB\n";
        EXPECT_GT(mine, file.directionalFloor);
    }
}

} // namespace
