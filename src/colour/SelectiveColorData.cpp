/*
 * Holds the twelve hue windows in one array and turns them into text and back. data writes a
 * version line and then one line per changed window; setData resets everything and reads those
 * lines by position, so the two must keep the same field order. A user window whose centre is 0
 * counts as free, which is how setData finds a slot for the next line.
 */
#include "SelectiveColorData.h"

#include "utils.h"

#include <QIODevice>
#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace {

// Written by data and compared by setData, which leaves the defaults in place for another number.
constexpr int kTextVersion = 1;

// The fixed window of an exact multiple of 60 degrees in 0 ... 300, or -1.
int fixedIndexForHue(double centre)
{
    // The products are whole numbers that doubles hold exactly, so == is reliable here; 360
    // matches none of them and gives -1.
    for (int i = 0; i < CSelectiveColorData::kFixedWindows; ++i)
        if (centre == 60.0 * i)
            return i;
    return -1;
}

// Tokens end at white space, so the spaces around "=" and ";" are part of the format. The key
// names are passed over unchecked.
void skipTokens(QTextStream &in, int count)
{
    QString token;
    for (int i = 0; i < count; ++i)
        in >> token;
}

// The next value after the key and its separators ("; Key =" between values, "Key =" first).
double readDouble(QTextStream &in, int skip)
{
    // In "Deg = 60 ; Hue = 5" the first call skips 2 tokens and reads 60; the next skips 3 (";",
    // "Hue", "=") and reads 5.
    skipTokens(in, skip);
    double value = 0.0;
    in >> value;
    // The text stream also reads "nan" and "inf"; a sidecar carrying them is read like any other
    // unreadable field, so no window reaches the pixels with a value that is not a number.
    return in.status() == QTextStream::Ok && std::isfinite(value) ? value : 0.0;
}

int readInt(QTextStream &in, int skip)
{
    skipTokens(in, skip);
    int value = 0;
    in >> value;
    // A failed status stays on the stream, so after one unreadable field the later ones of that
    // line read as 0 too.
    return in.status() == QTextStream::Ok ? value : 0;
}

} // namespace

// The reciprocals are left out, being derived values. A new stored field has to be added here as
// well as in data and setData, or a window that differs in it alone is not written.
bool CColorParam::isDefault(double centre) const
{
    const CColorParam plain(centre);
    return deg == plain.deg && hue == plain.hue && sat == plain.sat && lum == plain.lum && window == plain.window
        && dist == plain.dist && satFalloff == plain.satFalloff && valFalloff == plain.valFalloff
        && red == plain.red && grn == plain.grn && blu == plain.blu && showMask == plain.showMask;
}

CSelectiveColorData::CSelectiveColorData()
{
    // Virtual dispatch does not reach a derived class while this constructor runs; the qualified
    // name makes that plain. A derived class with its own defaults has to set them itself.
    CSelectiveColorData::initDefaults();
}

CSelectiveColorData::~CSelectiveColorData() = default;

void CSelectiveColorData::initDefaults()
{
    for (int i = 0; i < kWindows; ++i)
        m_params[i] = CColorParam(i < kFixedWindows ? 60.0 * i : 0.0);
}

CColorParam *CSelectiveColorData::param(int index)
{
    // The pointer stays good for the life of the object, since initDefaults and setData assign
    // into the same array.
    return index >= 0 && index < kWindows ? &m_params[index] : nullptr;
}

const CColorParam *CSelectiveColorData::param(int index) const
{
    return index >= 0 && index < kWindows ? &m_params[index] : nullptr;
}

// The pointer to member lets the setters of double fields share one index check.
void CSelectiveColorData::setField(int index, double CColorParam::*field, double value)
{
    if (CColorParam *p = param(index))
        p->*field = value;
}

void CSelectiveColorData::setSat(int index, double sat)
{
    setField(index, &CColorParam::sat, sat);
}

void CSelectiveColorData::setLum(int index, double lum)
{
    setField(index, &CColorParam::lum, lum);
}

void CSelectiveColorData::setHue(int index, double hue)
{
    setField(index, &CColorParam::hue, hue);
}

void CSelectiveColorData::setWindow(int index, double window)
{
    setField(index, &CColorParam::window, window);
}

void CSelectiveColorData::setDist(int index, double dist)
{
    setField(index, &CColorParam::dist, dist <= 0 ? 1.0 : dist);
}

void CSelectiveColorData::setSatFalloff(int index, double falloff)
{
    setField(index, &CColorParam::satFalloff, falloff);
}

void CSelectiveColorData::setValFalloff(int index, double falloff)
{
    setField(index, &CColorParam::valFalloff, falloff);
}

void CSelectiveColorData::setShowMask(int index, bool show)
{
    if (CColorParam *p = param(index))
        p->showMask = show;
}

void CSelectiveColorData::setColor(int index, const QColor &colour)
{
    if (index < kFixedWindows || index >= kWindows)
        return;
    CColorParam &p = m_params[index];
    // The colour may be given in another model, such as HSV or CMYK, so it is converted before its
    // parts are read. They run from 0 to 255 and are scaled to 0 ... 1 for the hue.
    const QColor rgb = colour.toRgb();
    p.red = rgb.red();
    p.grn = rgb.green();
    p.blu = rgb.blue();
    double h = 0, s = 0, v = 0;
    RGBtoHSV(p.red * (1.0 / 255), p.grn * (1.0 / 255), p.blu * (1.0 / 255), &h, &s, &v);
    p.deg = h;
}

double CSelectiveColorData::hueFromColor(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    double h = 0, s = 0, v = 0;
    RGBtoHSV(rgb.red() * (1.0 / 255), rgb.green() * (1.0 / 255), rgb.blue() * (1.0 / 255), &h, &s, &v);
    return h;
}

int CSelectiveColorData::dataIndexForHue(double centre) const
{
    const int fixed = fixedIndexForHue(centre);
    if (fixed >= 0)
        return fixed;
    // Looks for a free slot, not for an equal centre: with slot 6 already at 45, asking for 45
    // again gives 7.
    for (int i = kFixedWindows; i < kWindows; ++i)
        if (m_params[i].deg == 0.0)
            return i;
    return -1;
}

int CSelectiveColorData::indexForHue(double centre) const
{
    const int fixed = fixedIndexForHue(centre);
    if (fixed >= 0)
        return fixed;
    // Free windows cannot match here, since a centre of 0 has already been answered with fixed
    // window 0.
    for (int i = kFixedWindows; i < kWindows; ++i)
        if (m_params[i].deg == centre)
            return i;
    return -1;
}

QString CSelectiveColorData::data() const
{
    QString text;
    QTextStream out(&text);
    bool any = false;
    for (int i = 0; i < kWindows; ++i) {
        const CColorParam &p = m_params[i];
        // A fixed window is compared with its own centre, a user window with 0. A user window
        // moved to 45 is therefore written even when it carries no shift.
        if (p.isDefault(i < kFixedWindows ? p.deg : 0.0))
            continue;
        // The version line waits for the first changed window, so that an all-default object gives
        // an empty text.
        if (!any)
            out << "Version = " << kTextVersion << "\n";
        any = true;
        out << "Deg = " << p.deg << " ; Hue = " << p.hue << " ; Sat = " << p.sat << " ; Lum = " << p.lum
            << " ; Window = " << p.window << " ; Dist = " << p.dist << " ; SatFalloff = " << p.satFalloff
            << " ; ValFalloff = " << p.valFalloff << " ; Red = " << p.red << " ; Grn = " << p.grn
            << " ; Blu = " << p.blu << " ; ShowMask = " << (p.showMask ? 1 : 0) << " ; \n";
    }
    out.flush();
    return text;
}

void CSelectiveColorData::setData(const QString &text)
{
    // The reset comes before any test, so each early return below leaves valid windows behind.
    initDefaults();
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed().isEmpty())
        return;
    QString first = lines.first();
    QTextStream header(&first, QIODevice::ReadOnly);
    if (readInt(header, 2) != kTextVersion)
        return;
    for (int n = 1; n < lines.size(); ++n) {
        QString line = lines.at(n);
        if (line.trimmed().isEmpty())
            return;
        QTextStream in(&line, QIODevice::ReadOnly);
        const double centre = readDouble(in, 2);
        const int slot = dataIndexForHue(centre);
        if (slot < 0)
            return;
        CColorParam &p = m_params[slot];
        // Storing the centre also takes the slot: after "Deg = 45" fills slot 6, a following "Deg
        // = 200" finds slot 7.
        if (slot >= kFixedWindows)
            p.deg = centre;
        p.hue = readDouble(in, 3);
        p.sat = readDouble(in, 3);
        p.lum = readDouble(in, 3);
        p.window = readDouble(in, 3);
        p.dist = readDouble(in, 3);
        p.satFalloff = readDouble(in, 3);
        p.valFalloff = readDouble(in, 3);
        p.red = readInt(in, 3);
        p.grn = readInt(in, 3);
        p.blu = readInt(in, 3);
        p.showMask = readInt(in, 3) != 0;
    }
}
