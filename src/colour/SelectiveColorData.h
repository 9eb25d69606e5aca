#pragma once

#include <QColor>
#include <QString>

// One hue window of a selective-colour adjustment: where it sits on the hue circle, how wide it
// is, how it fades out towards grey and dark pixels, and the hue, saturation and lightness shifts
// it applies. Fields in the order of the stored text.
struct CColorParam
{
    CColorParam() = default;
    // A window centred on the hue, every other field at its default.
    explicit CColorParam(double centre) : deg(centre) {}

    // Whether every field holds its default for a window centred on the hue (exact comparisons).
    bool isDefault(double centre) const;

    double deg = 0.0;        // centre hue, degrees
    double hue = 0.0;        // hue shift, degrees
    double sat = 0.0;        // saturation shift, hundredths of the range
    double lum = 0.0;        // lightness shift, in the panel's units
    double window = 20.0;    // half-width of the full-effect range, degrees
    double dist = 30.0;      // width of the fall-off beyond it, degrees
    double satFalloff = 0.5; // saturation below which the effect fades
    double valFalloff = 0.15; // lightness below which the effect fades
    int red = 255;           // the colour the panel shows for the window
    int grn = 255;
    int blu = 255;
    bool showMask = false;   // show the selection instead of the adjustment

    // Reciprocals of dist, satFalloff and valFalloff, filled in by whoever applies the window;
    // never stored.
    double invDist = 0.0;
    double invSatFalloff = 0.0;
    double invValFalloff = 0.0;
};

// A layer's selective-colour adjustment: six fixed windows centred on red, yellow, green, cyan,
// blue and magenta (0, 60 ... 300 degrees), then six user windows whose centre the user picks; a
// user window centred on 0 is free. The text form (data, setData) is what the option stores and
// what the panel and the pipeline step exchange.
class CSelectiveColorData
{
public:
    static constexpr int kWindows = 12;
    static constexpr int kFixedWindows = 6;

    CSelectiveColorData();
    virtual ~CSelectiveColorData();
    CSelectiveColorData(const CSelectiveColorData &) = default;
    CSelectiveColorData &operator=(const CSelectiveColorData &) = default;

    // Replaces every window from the text form. Never fails: what cannot be read keeps or gets
    // the defaults (a foreign version leaves all of them; a window line with no free slot ends
    // the reading).
    virtual void setData(const QString &text);
    // The text form: empty when every window is at its default.
    virtual QString data() const;
    virtual void initDefaults();

    // Null for an index outside 0 ... 11.
    CColorParam *param(int index);
    const CColorParam *param(int index) const;
    // Ignored for an index outside 0 ... 11.
    void setSat(int index, double sat);
    void setLum(int index, double lum);
    void setHue(int index, double hue);
    void setWindow(int index, double window);
    // A distance of 0 or less is stored as 1: the fall-off divides by it.
    void setDist(int index, double dist);
    void setSatFalloff(int index, double falloff);
    void setValFalloff(int index, double falloff);
    void setShowMask(int index, bool show);
    // A user window only (6 ... 11): keeps the colour's red, green and blue and centres the
    // window on its hue.
    void setColor(int index, const QColor &colour);
    // The HSV hue of the colour in degrees, 0 up to 360; greys and black give 0.
    static double hueFromColor(const QColor &colour);

    // The slot a window of this centre is read into: the fixed window of an exact multiple of 60
    // below 360, otherwise the first free user window; -1 when none is free.
    int dataIndexForHue(double centre) const;
    // The window of this centre: the fixed one, or the first user window with that centre; -1.
    int indexForHue(double centre) const;

private:
    // Stores the value into the field of the window; an index outside 0 ... 11 is ignored.
    void setField(int index, double CColorParam::*field, double value);

    CColorParam m_params[kWindows];
};
