#pragma once

#include "ExtraPipeSettings.h"
#include "MString.h"

#include <QRect>

// What the post pipeline's "PostImage" step does to a developed version: the source rectangle
// (a null rectangle is the whole image), the scale (output pixels per source pixel), the output
// and working profile names (a conversion runs only between two different, non-empty names)
// and the unsharp mask. The requester fills it and hands it to the post stack, whose pipe
// settings own it from then on.
//
// An output written in 8 bits (a JPEG, an 8-bit TIFF) may ask for 8-bit tiles: the step then
// converts to the output profile straight into 8-bit codes, rounded once, when it converts and
// does not sharpen; otherwise its tiles stay 16-bit.
//
// Sharpening: the radius is in output pixels (0 or less turns sharpening off), the threshold in
// units of 128 sample values, the amount in percent.
class PostImageExtraPipeSettings : public ExtraPipeSettings
{
public:
    QRect cropRect() const { return m_cropRect; }
    double scale() const { return m_scale; }
    MString profile() const { return m_profile; }
    MString wProfile() const { return m_wProfile; }
    double radius() const { return m_radius; }
    int threshold() const { return m_threshold; }
    int amount() const { return m_amount; }
    bool enabled() const { return m_enabled; }
    bool eightBitOutput() const { return m_eightBitOutput; }

    void setCropRect(const QRect &rect) { m_cropRect = rect; }
    void setScale(double scale) { m_scale = scale; }
    void setProfile(const MString &name) { m_profile = name; }
    void setWProfile(const MString &name) { m_wProfile = name; }
    void setRadius(double radius) { m_radius = radius; }
    void setThreshold(int threshold) { m_threshold = threshold; }
    void setAmount(int amount) { m_amount = amount; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setEightBitOutput(bool eightBit) { m_eightBitOutput = eightBit; }

    // Sharpening on with a radius that means something.
    bool sharpens() const { return m_enabled && m_radius > 0; }

private:
    QRect m_cropRect;
    double m_scale = 1.0;
    MString m_profile;
    MString m_wProfile;
    double m_radius = 1.0;
    int m_threshold = 1;
    int m_amount = 1;
    bool m_enabled = false;
    bool m_eightBitOutput = false;
};
