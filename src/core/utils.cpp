#include "utils.h"

#include "JpegErrorManager.h"
#include "MAssert.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Hue is periodic. Callers add shifts and wrap once, and a tiny negative hue plus 360 rounds to
// exactly 360, so the inverse conversions take any hue rather than paint 360 degrees magenta.
double wrapHue(double h)
{
    if (h >= 0.0 && h < 360.0)
        return h;
    if (!std::isfinite(h))
        return 0.0;
    h = std::fmod(h, 360.0);
    if (h < 0.0)
        h += 360.0;
    if (h >= 360.0) // -1e-17 + 360 rounds up to 360
        h -= 360.0;
    return h;
}

// The hue in degrees, 0 <= h < 360, of a colour whose channels are not all equal (d = max - min
// > 0). Ties go to red before green, and to green before blue.
double hueOf(double r, double g, double b, double max, double d)
{
    double h;
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = (b - r) / d + 2.0;
    else
        h = (r - g) / d + 4.0;
    h *= 60.0;
    if (h < 0.0)
        h += 360.0;
    if (h >= 360.0)
        h -= 360.0;
    return h;
}

// One channel of HSL: t is the channel's position on the hue circle in turns, 0..1.
double hslChannel(double p, double q, double t)
{
    if (t < 1.0 / 6.0)
        return p + (q - p) * 6.0 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

Qt::KeyboardModifiers heldModifiers()
{
    // The query needs the platform integration of a GUI application; a bare QCoreApplication
    // (tools, some tests) has none.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Qt::NoModifier;
    return QGuiApplication::queryKeyboardModifiers();
}

} // namespace

void RGBtoHSV(double r, double g, double b, double *h, double *s, double *v)
{
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    const double d = max - min;
    *v = max;
    if (max == 0.0) {
        *s = 0.0;
        *h = 0.0;
        return;
    }
    *s = d / max;
    *h = d == 0.0 ? 0.0 : hueOf(r, g, b, max, d);
}

void HSVtoRGB(double *r, double *g, double *b, double h, double s, double v)
{
    if (s == 0.0) {
        *r = *g = *b = v;
        return;
    }
    const double hh = wrapHue(h) / 60.0;
    int i = int(std::floor(hh));
    if (i > 5) // a hue just below 360 can round up to sector 6
        i = 5;
    const double f = hh - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
    }
}

void RGBtoHSL(double r, double g, double b, double *h, double *s, double *l)
{
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    const double light = (max + min) / 2.0;
    double hue = 0.0;
    double sat = 0.0;
    if (max != min) {
        const double d = max - min;
        hue = hueOf(r, g, b, max, d);
        sat = light <= 0.5 ? d / (max + min) : d / (2.0 - max - min);
    }
    if (h)
        *h = hue;
    if (s)
        *s = sat;
    if (l)
        *l = light;
}

void HSLtoRGB(double *r, double *g, double *b, double h, double s, double l)
{
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    const double hk = wrapHue(h) / 360.0;
    double tr = hk + 1.0 / 3.0;
    if (tr > 1.0)
        tr -= 1.0;
    double tb = hk - 1.0 / 3.0;
    if (tb < 0.0)
        tb += 1.0;
    if (r)
        *r = hslChannel(p, q, tr);
    if (g)
        *g = hslChannel(p, q, hk);
    if (b)
        *b = hslChannel(p, q, tb);
}

std::uint16_t quick_select(std::uint16_t *arr, std::ptrdiff_t n)
{
    if (n < 1)
        return 0;
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = n - 1;
    const std::ptrdiff_t median = (n - 1) / 2;
    for (;;) {
        if (high <= low)
            return arr[median];
        if (high == low + 1) {
            if (arr[low] > arr[high])
                std::swap(arr[low], arr[high]);
            return arr[median];
        }

        // Median of three into arr[low], the smallest of them to arr[low + 1] and the largest
        // at arr[high]: they stop the two scans below without bounds checks.
        const std::ptrdiff_t middle = (low + high) / 2;
        if (arr[middle] > arr[high])
            std::swap(arr[middle], arr[high]);
        if (arr[low] > arr[high])
            std::swap(arr[low], arr[high]);
        if (arr[middle] > arr[low])
            std::swap(arr[middle], arr[low]);
        std::swap(arr[middle], arr[low + 1]);

        std::ptrdiff_t ll = low + 1;
        std::ptrdiff_t hh = high;
        const std::uint16_t pivot = arr[low];
        for (;;) {
            do
                ++ll;
            while (arr[ll] < pivot);
            do
                --hh;
            while (arr[hh] > pivot);
            if (hh < ll)
                break;
            std::swap(arr[ll], arr[hh]);
        }
        std::swap(arr[low], arr[hh]);

        if (hh <= median)
            low = ll;
        if (hh >= median)
            high = hh - 1;
    }
}

double painterZoom(const QPainter &painter)
{
    return painter.worldTransform().map(QLineF(0.0, 0.0, 0.0, 1.0)).length();
}

void swapEndianArray16(std::uint16_t *pData, std::ptrdiff_t count)
{
    M_ASSERT(pData != NULL, "Cannot be NULL.");
    for (std::ptrdiff_t i = 0; i < count; ++i)
        pData[i] = __builtin_bswap16(pData[i]);
}

void swapEndianArray32(std::uint32_t *pData, std::ptrdiff_t count)
{
    M_ASSERT(pData != NULL, "Cannot be NULL.");
    for (std::ptrdiff_t i = 0; i < count; ++i)
        pData[i] = __builtin_bswap32(pData[i]);
}

void swapEndianArray64(std::uint64_t *pData, std::ptrdiff_t count)
{
    M_ASSERT(pData != NULL, "Cannot be NULL.");
    for (std::ptrdiff_t i = 0; i < count; ++i)
        pData[i] = __builtin_bswap64(pData[i]);
}

void my_error_exit(jpeg_common_struct *cinfo)
{
    // The caller's record starts with the standard manager, so its address is the record's.
    my_error_mgr *err = reinterpret_cast<my_error_mgr *>(cinfo->err);
    std::longjmp(err->setjmp_buffer, 1);
}

bool shiftKeyPressed()
{
    return heldModifiers().testFlag(Qt::ShiftModifier);
}

bool altKeyPressed()
{
    return heldModifiers().testFlag(Qt::AltModifier);
}

bool controlKeyPressed()
{
    return heldModifiers().testFlag(Qt::ControlModifier);
}

ListEntryKind listEntryKind(const QString &text, QString *entry)
{
    ListEntryKind kind = ListEntryKind::Addition;
    QString value = text;
    if (text.startsWith(QLatin1String(";+"))) {
        value = text.mid(2);
    } else if (text.startsWith(QLatin1String(";-"))) {
        kind = ListEntryKind::Removal;
        value = text.mid(2);
    } else if (text == QLatin1String("--")) {
        kind = ListEntryKind::Clear;
        value.clear();
    } else if (text.startsWith(u'-')) {
        kind = ListEntryKind::Removal;
        value = text.mid(1);
    }
    if (entry)
        *entry = value;
    return kind;
}

QString listAddition(const QString &entry)
{
    // Every text beginning with ";" is kept for instructions.
    return entry.startsWith(u'-') || entry.startsWith(u';') ? QStringLiteral(";+") + entry : entry;
}

QString listRemoval(const QString &entry)
{
    // "-" and "-" would read as "--", which empties the list.
    return entry == QLatin1String("-") ? QStringLiteral(";--") : u'-' + entry;
}

QString trimKeywordList(const QString &keywords)
{
    QString text = keywords.simplified();
    text.replace(QLatin1String("; "), QLatin1String(";"));
    QStringList kept;
    for (const QString &entry : text.split(u',', Qt::SkipEmptyParts)) {
        QStringList levels;
        for (const QString &level : entry.split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = level.simplified();
            if (!trimmed.isEmpty())
                levels << trimmed;
        }
        // A keyword of blanks or of ";" alone names nothing.
        if (!levels.isEmpty())
            kept << levels.join(u';');
    }
    QString result = kept.join(u',');
    result.replace(QLatin1String("; "), QLatin1String(";"));
    return result;
}
