// Paints the program's splash picture and icon into PNG files: the artwork is the project's own,
// drawn here rather than kept as binary files. Usage: lumora-make-artwork <folder>.
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// The aperture mark: six blades around an open centre, in the given box.
void drawMark(QPainter &painter, const QRectF &box)
{
    const QPointF centre = box.center();
    const double radius = box.width() / 2.0;
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, QColor(0xf6, 0xb2, 0x4c));
    glow.setColorAt(1.0, QColor(0xc2, 0x5a, 0x1c));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(box);
    painter.setBrush(QColor(0x1d, 0x22, 0x2b, 200));
    for (int blade = 0; blade < 6; ++blade) {
        painter.save();
        painter.translate(centre);
        painter.rotate(blade * 60.0);
        QPainterPath path;
        path.moveTo(radius * 0.30, -radius * 0.10);
        path.lineTo(radius * 0.86, -radius * 0.42);
        path.lineTo(radius * 0.86, radius * 0.20);
        path.closeSubpath();
        painter.drawPath(path);
        painter.restore();
    }
    painter.setBrush(QColor(0x1d, 0x22, 0x2b));
    painter.drawEllipse(centre, radius * 0.22, radius * 0.22);
}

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
    drawMark(painter, QRectF(40, 60, 140, 140));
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
    drawMark(painter, QRectF(36, 36, 184, 184));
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
