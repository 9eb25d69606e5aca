// Paints the program's splash picture and icon into PNG files: the artwork is the project's own,
// drawn here rather than kept as binary files. Usage: lumora-make-artwork <folder>.
#include "ArtworkMark.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

bool writeSplash(const QString &file)
{
    // The version and message lines are painted at x 207, y 248 to 298 over the picture: that
    // area stays plain and dark, so the light grey text reads well.
    QImage image(720, 320, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, image.height());
    background.setColorAt(0.0, QColor(0x2b, 0x31, 0x3c));
    background.setColorAt(1.0, QColor(0x14, 0x17, 0x1c));
    painter.fillRect(image.rect(), background);
    artwork::drawMark(painter, QRectF(40, 60, 140, 140));
    painter.setPen(QColor(0xf2, 0xf2, 0xf2));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(54);
    title.setWeight(QFont::Light);
    painter.setFont(title);
    painter.drawText(QRectF(207, 80, 480, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumora Pro"));
    QFont subtitle(QStringLiteral("DejaVu Sans"));
    subtitle.setPixelSize(17);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xb8, 0xbe, 0xc8));
    painter.drawText(QRectF(209, 150, 480, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Catalog, develop and output your photographs"));
    painter.setPen(QColor(0x3a, 0x41, 0x4d));
    painter.drawLine(QPointF(207, 232), QPointF(690, 232));
    painter.end();
    return image.save(file, "PNG");
}

bool writeIcon(const QString &file)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1d, 0x22, 0x2b));
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    artwork::drawMark(painter, QRectF(36, 36, 184, 184));
    painter.end();
    return image.save(file, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumora-make-artwork <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!writeSplash(folder + QStringLiteral("/SplashScreen.png")) || !writeIcon(folder + QStringLiteral("/Lumora.png"))) {
        std::fprintf(stderr, "lumora-make-artwork: could not write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
