#pragma once

// Real raw mosaics for the filter tests: dcraw's document-mode output of a corpus raw file (black
// subtracted, scaled to white, not interpolated) read from its 16-bit PNM, and demosaiced by our
// own demosaicer on the pipeline's 14-bit scale.

#include "Demosaic.h"
#include "FilterHarness.h"
#include "MImage.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cctype>
#include <memory>
#include <vector>

namespace corpusmosaic {

// A 16-bit PGM or PPM: its size and samples (interleaved), empty when it is not one.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint16_t> samples;
};

inline Pnm parsePnm(const QByteArray &bytes)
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
inline int mirrored(int v, int extent)
{
    const int period = 2 * (extent - 1);
    v %= period;
    if (v < 0)
        v += period;
    return v < extent ? v : period - v;
}

// dcraw's options for 16-bit linear output without white balance, colour conversion or rotation.
inline QStringList dcrawScaling()
{
    return {QStringLiteral("-4"), QStringLiteral("-j"), QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-r"),
            QStringLiteral("1"),  QStringLiteral("1"),  QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("-c")};
}

// The file's mosaic through dcraw, on the pipeline's scale (16383 is white); empty when dcraw
// gives no mosaic.
inline Pnm documentMosaic(const QString &path)
{
    Pnm mosaic = parsePnm(lumoratest::runTool(QStringLiteral("dcraw"), QStringList{QStringLiteral("-d")} + dcrawScaling() + QStringList{path}));
    if (mosaic.channels != 1)
        return Pnm();
    for (uint16_t &v : mosaic.samples)
        v = uint16_t((v + 2) / 4);
    return mosaic;
}

// The mosaic demosaiced by our demosaicer whole, with the filter pattern's phase (grx, gry) at
// the origin: a planar 16-bit image of pad 4 on the 14-bit scale.
inline std::unique_ptr<MImage> demosaicWhole(const Pnm &mosaic, int grx, int gry)
{
    auto raw = filterharness::makeImage(mosaic.width, mosaic.height, 1, 8, [&](int, int x, int y) {
        return mosaic.samples[std::size_t(mirrored(y, mosaic.height)) * mosaic.width + mirrored(x, mosaic.width)];
    });
    auto out = std::make_unique<MImage>(1, mosaic.width, mosaic.height, 3, 2, true, 4);
    MImage gradient(1, mosaic.width, mosaic.height, 2, 2, true, 8);
    CDemosaic demosaicer;
    demosaicer.calcD(raw.get(), &gradient);
    demosaicer.rawInterpPlanar(out.get(), raw.get(), &gradient, grx, gry);
    return out;
}

} // namespace corpusmosaic
