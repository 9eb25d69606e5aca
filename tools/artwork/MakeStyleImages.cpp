// Paints the bitmap images of the application style sheet, the rating stars and the warning
// dialog's picture into PNG files, each at its logical size and at twice that size ("@2x"), so
// that they stay sharp on a screen of device pixel ratio 2. The style's other images are SVG files
// kept with the sheet. Usage: lumora-make-style-images <folder>.
#include "ArtworkMark.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Paint = std::function<void(QPainter &)>;

struct StyleImage
{
    QByteArray name;
    int width;
    int height;
    Paint paint;
};

QColor grey(int level, int alpha = 255)
{
    return QColor(level, level, level, alpha);
}

// Fills the outline with a gradient from one colour to the other along the line, and strokes it.
void drawFace(QPainter &painter, const QPainterPath &outline, QLineF along, QColor from, QColor to, QColor edge)
{
    QLinearGradient face(along.p1(), along.p2());
    face.setColorAt(0.0, from);
    face.setColorAt(1.0, to);
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(face);
    painter.drawPath(outline);
}

// The tab of a tab bar along the top: rounded above, open below.
Paint topTab(QColor top, QColor bottom)
{
    return [top, bottom](QPainter &painter) {
        QPainterPath path;
        path.moveTo(0.5, 18.0);
        path.lineTo(0.5, 3.5);
        path.quadTo(0.5, 0.5, 3.5, 0.5);
        path.lineTo(12.5, 0.5);
        path.quadTo(15.5, 0.5, 15.5, 3.5);
        path.lineTo(15.5, 18.0);
        drawFace(painter, path, QLineF(0, 0, 0, 18), top, bottom, grey(41));
    };
}

// A pin, the mark of a pinned panel's tab, in the tab's top 20 pixels.
// A small pin around (x, y): its head reaches 5.1 pixels above, its point 3.2 below.
void drawPin(QPainter &painter, double x, double y)
{
    painter.save();
    painter.translate(x, y);
    painter.scale(0.9, 0.9);
    painter.rotate(45.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey(180));
    painter.drawRoundedRect(QRectF(-2.0, -6.0, 4.0, 6.0), 1.0, 1.0);
    painter.drawRect(QRectF(-3.5, -0.5, 7.0, 1.5));
    painter.setPen(QPen(grey(180), 1.0));
    painter.drawLine(QPointF(0.0, 1.0), QPointF(0.0, 5.0));
    painter.restore();
}

// A tab of a tab bar on the left of its pages: rounded on the left, open towards the pages. The
// right-hand tabs are its mirror image.
Paint sideTab(QColor outer, QColor inner, bool pinned, bool mirrored)
{
    return [outer, inner, pinned, mirrored](QPainter &painter) {
        if (mirrored) {
            painter.translate(22.0, 0.0);
            painter.scale(-1.0, 1.0);
        }
        QPainterPath path;
        path.moveTo(22.0, 0.5);
        path.lineTo(4.5, 0.5);
        path.quadTo(0.5, 0.5, 0.5, 4.5);
        path.lineTo(0.5, 35.5);
        path.quadTo(0.5, 39.5, 4.5, 39.5);
        path.lineTo(22.0, 39.5);
        drawFace(painter, path, QLineF(0, 0, 22, 0), outer, inner, grey(31));
        // The pin lies in the slice the sheet keeps unstretched: the top 20 pixels of a left tab, the
        // bottom 20 of a right one (the sheet's "20 2 8 1" and "8 1 20 2"). Qt takes those slices
        // in the pixels of the image it draws, half as many logical pixels of the "@2x" twin, so
        // the pin stays within the outer 10.
        if (pinned)
            drawPin(painter, 11.0, mirrored ? 36.0 : 6.0);
    };
}

// The groove of an ordinary slider: a dark sunken bar across the middle, its ends kept whole by
// the border image's 18-pixel borders.
Paint sliderGroove(bool vertical)
{
    return [vertical](QPainter &painter) {
        if (vertical) {
            painter.translate(20.0, 0.0);
            painter.rotate(90.0);
        }
        const QRectF bar(3.5, 7.5, 53.0, 5.0);
        painter.setPen(QPen(grey(84), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bar.translated(0.0, 1.0), 2.5, 2.5);
        painter.setPen(QPen(grey(20), 1.0));
        painter.setBrush(grey(31));
        painter.drawRoundedRect(bar, 2.5, 2.5);
    };
}

// The groove of a tool panel's slider that shows what the setting does: a band 5 pixels high,
// coloured from left to right, in a groove as wide and high as the ordinary one, so that the
// handle runs over it alike.
Paint colourBand(std::vector<std::pair<double, QColor>> stops)
{
    return [stops](QPainter &painter) {
        const QRectF band(3.5, 7.5, 113.0, 5.0);
        QLinearGradient colours(band.left(), 0, band.right(), 0);
        for (const auto &stop : stops)
            colours.setColorAt(stop.first, stop.second);
        painter.setPen(QPen(grey(20), 1.0));
        painter.setBrush(colours);
        painter.drawRoundedRect(band, 2.0, 2.0);
    };
}

Paint scrollThumb(bool vertical)
{
    return [vertical](QPainter &painter) {
        if (vertical) {
            painter.translate(15.0, 0.0);
            painter.rotate(90.0);
        }
        QLinearGradient face(0, 2, 0, 13);
        face.setColorAt(0.0, grey(117));
        face.setColorAt(1.0, grey(92));
        painter.setPen(QPen(grey(41), 1.0));
        painter.setBrush(face);
        painter.drawRoundedRect(QRectF(1.5, 2.5, 37.0, 10.0), 5.0, 5.0);
    };
}

void drawMagnifier(QPainter &painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(grey(154), 1.6));
    painter.drawEllipse(QPointF(7.0, 7.0), 4.6, 4.6);
    painter.setPen(QPen(grey(154), 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10.6, 10.6), QPointF(14.5, 14.5));
}

QPolygonF star(double size)
{
    QPolygonF points;
    const double outer = size * 0.47;
    const double inner = size * 0.19;
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0) ? outer : inner;
        const double angle = -M_PI / 2.0 + i * M_PI / 5.0;
        points << QPointF(size / 2.0 + radius * std::cos(angle), size / 2.0 + 0.04 * size + radius * std::sin(angle));
    }
    return points;
}

Paint starImage(int size, QColor fill, QColor outline, double opacity)
{
    return [size, fill, outline, opacity](QPainter &painter) {
        painter.setOpacity(opacity);
        painter.setPen(QPen(outline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(fill);
        painter.drawPolygon(star(size));
    };
}

void drawProgramPicture(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1d, 0x22, 0x2b));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 45.0, 45.0), 9.0, 9.0);
    artwork::drawMark(painter, QRectF(6.5, 6.5, 35.0, 35.0));
}

std::vector<StyleImage> images()
{
    const QColor gold(0xf2, 0xb4, 0x1e);
    const QColor goldEdge(0xa8, 0x74, 0x00);
    std::vector<StyleImage> list = {
        {"tab-top-unsel", 16, 18, topTab(grey(92), grey(61))},
        {"tab-top-sel", 16, 18, topTab(grey(138), grey(92))},
        {"left-tab-inactive", 22, 40, sideTab(grey(61), grey(47), false, false)},
        {"left-tab-active", 22, 40, sideTab(grey(100), grey(71), false, false)},
        {"left-tab-pinned", 22, 40, sideTab(grey(51), grey(41), true, false)},
        {"right-tab-inactive", 22, 40, sideTab(grey(61), grey(47), false, true)},
        {"right-tab-active", 22, 40, sideTab(grey(100), grey(71), false, true)},
        {"right-tab-pinned", 22, 40, sideTab(grey(51), grey(41), true, true)},
        {"Slider-Background-H", 60, 20, sliderGroove(false)},
        {"Slider-Background-V", 20, 60, sliderGroove(true)},
        {"Slider-Background-Kelvin", 120, 20,
         colourBand({{0.0, QColor(0x46, 0x78, 0xff)}, {0.5, QColor(0xe8, 0xe8, 0xe8)}, {1.0, QColor(0xff, 0xc8, 0x32)}})},
        {"Slider-Background-Tint", 120, 20,
         colourBand({{0.0, QColor(0x3c, 0xc8, 0x46)}, {0.5, grey(200)}, {1.0, QColor(0xdc, 0x3c, 0xdc)}})},
        {"Slider-Background-Cont", 120, 20, colourBand({{0.0, grey(24)}, {1.0, grey(230)}})},
        {"Slider-Background-Highlight", 120, 20, colourBand({{0.0, grey(90)}, {1.0, grey(255)}})},
        {"Slider-Background-FillAmount", 120, 20, colourBand({{0.0, grey(16)}, {1.0, grey(170)}})},
        {"Slider-Background-BlackPoint", 120, 20, colourBand({{0.0, grey(0)}, {1.0, grey(110)}})},
        {"Slider-Background-Sat", 120, 20, colourBand({{0.0, grey(128)}, {1.0, QColor(0xe6, 0x32, 0x32)}})},
        {"Slider-Background-Vibe", 120, 20,
         colourBand({{0.0, grey(128)}, {0.5, QColor(0x5a, 0xa0, 0xc8)}, {1.0, QColor(0xff, 0x8c, 0x28)}})},
        {"Slider-Background-Hue", 120, 20,
         colourBand({{0.0, QColor(255, 0, 0)},
                     {1.0 / 6, QColor(255, 255, 0)},
                     {2.0 / 6, QColor(0, 255, 0)},
                     {3.0 / 6, QColor(0, 255, 255)},
                     {4.0 / 6, QColor(0, 0, 255)},
                     {5.0 / 6, QColor(255, 0, 255)},
                     {1.0, QColor(255, 0, 0)}})},
        {"Slider-Background-Newsharpen", 120, 20, colourBand({{0.0, grey(64)}, {0.5, grey(128)}, {1.0, grey(224)}})},
        {"ScrollBar-H-Thumb", 40, 15, scrollThumb(false)},
        {"ScrollBar-V-Thumb", 15, 40, scrollThumb(true)},
        {"magnifier_search", 18, 16, drawMagnifier},
        {"Lumora_48", 48, 48, drawProgramPicture},
    };
    for (int size : {16, 24}) {
        const QByteArray suffix = "-" + QByteArray::number(size);
        list.push_back({"star_on" + suffix, size, size, starImage(size, gold, goldEdge, 1.0)});
        list.push_back({"star_off" + suffix, size, size, starImage(size, grey(140), grey(90), 0.6)});
        list.push_back({"star_transparent" + suffix, size, size, starImage(size, gold, goldEdge, 0.8)});
    }
    return list;
}

bool paintImage(const StyleImage &image, int scale, const QString &file)
{
    QImage out(image.width * scale, image.height * scale, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    image.paint(painter);
    painter.end();
    return out.save(file, "PNG");
}

// The window icon of the warning dialog, in the format the design names.
bool paintWindowIcon(const QString &file)
{
    QImage out(32, 32, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(32.0 / 48.0, 32.0 / 48.0);
    drawProgramPicture(painter);
    painter.end();
    return out.save(file, "ICO");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumora-make-style-images <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool written = paintWindowIcon(folder + QStringLiteral("/Lumora.ico"));
    for (const StyleImage &image : images()) {
        const QString base = folder + QLatin1Char('/') + QString::fromLatin1(image.name);
        written = paintImage(image, 1, base + QStringLiteral(".png")) && written;
        written = paintImage(image, 2, base + QStringLiteral("@2x.png")) && written;
    }
    if (!written) {
        std::fprintf(stderr, "lumora-make-style-images: could not write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
