#pragma once

// The NumPy model of the histogram data (tests/fixtures/histogram_reference.py): the bins of the
// active areas of some planar 16-bit RGB images, the two levels of a pair of clip percentages and
// the images stretched between them.

#include "MImage.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace histogramtest {

struct Counted {
    const MImage *image;
    QRect area; // in image coordinates; the pads lie outside 0 .. width, height
};

struct Reference {
    bool ok = false;
    std::vector<uint32_t> bins; // red, green, blue, luminance
    int low = 0;
    int high = 0;
    std::vector<std::vector<uint16_t>> stretched; // each image's padded planes, row by row
};

// The samples of the three padded planes, row by row.
inline std::vector<uint16_t> paddedPlanes(const MImage &image)
{
    std::vector<uint16_t> out;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                out.push_back(image.data16()[k * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x]);
    return out;
}

// Tables are given for encoded bins (both or neither). A failure of the script fails the test.
inline Reference runReference(int bits, const uint16_t *gamma, const uint16_t *deGamma, float lowPercent,
                              float highPercent, const std::vector<Counted> &images)
{
    QByteArray input;
    auto put = [&input](qint64 v) {
        input += QByteArray::number(v);
        input += ' ';
    };
    put(bits);
    put(gamma ? 1 : 0);
    input += QByteArray::number(double(lowPercent), 'g', 9) + ' ' + QByteArray::number(double(highPercent), 'g', 9) + '\n';
    put(gamma ? 1 : 0);
    if (gamma)
        for (const uint16_t *table : {gamma, deGamma})
            for (int i = 0; i < 65536; ++i)
                put(table[i]);
    put(qint64(images.size()));
    for (const Counted &c : images) {
        const int pad = c.image->pad(), padLines = (c.image->paddedHeight() - c.image->height()) / 2;
        for (const int v : {c.image->paddedWidth(), c.image->paddedHeight(), c.area.x() + pad, c.area.y() + padLines,
                            c.area.width(), c.area.height()})
            put(v);
        for (const uint16_t v : paddedPlanes(*c.image))
            put(v);
        input += '\n';
    }

    Reference reference;
    const QString debian = QStringLiteral("/usr/bin/python3");
    const QString python =
        QFileInfo(debian).isExecutable() ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess process;
    process.start(python, {lumoratest::fixtureFile(QStringLiteral("histogram_reference.py"))});
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "histogram_reference.py failed: " << process.readAllStandardError().toStdString();
        return reference;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    if (lines.size() < 2 + qsizetype(images.size())) {
        ADD_FAILURE() << "histogram_reference.py answered " << lines.size() << " lines";
        return reference;
    }
    for (const QByteArray &word : lines[0].split(' '))
        reference.bins.push_back(uint32_t(word.toULong()));
    const QList<QByteArray> levels = lines[1].split(' ');
    reference.low = levels.value(0).toInt();
    reference.high = levels.value(1).toInt();
    for (size_t i = 0; i < images.size(); ++i) {
        std::vector<uint16_t> samples;
        for (const QByteArray &word : lines[qsizetype(2 + i)].split(' '))
            samples.push_back(uint16_t(word.toUInt()));
        reference.stretched.push_back(std::move(samples));
    }
    reference.ok = reference.bins.size() == 1024;
    return reference;
}

} // namespace histogramtest
