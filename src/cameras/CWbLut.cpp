/*
 * Builds and owns one array with a table per colour-filter channel, through which raw samples are
 * corrected. The shorter init overloads end in the one that takes Switches, which drops the old
 * table, sets offsets and levels and fills the entries. linearize needs such a table and replaces
 * it with one indexed by the file's codes. The offsets and m_entries describe the array and have
 * to change with it, and setSensorCodes takes effect at the next init.
 */
#include "CWbLut.h"

#include "Globals.h"

#include <QDebug>

#include <algorithm>
#include <new>

CWbLut::CWbLut() = default;

CWbLut::~CWbLut()
{
    release();
}

// Clearing m_entries also makes bits() answer 0; the offsets keep their old values until the next
// init.
void CWbLut::release()
{
    delete[] m_lut;
    m_lut = nullptr;
    m_entries = 0;
}

CWbLut::Switches CWbLut::preferenceSwitches()
{
    Switches switches;
    if (globals) {
        switches.blackSubtraction = globals->blackSub();
        switches.inputScaling = globals->inputScale();
        switches.applyGains = globals->applyGains();
    }
    return switches;
}

bool CWbLut::init(int bits, const unsigned int *black, int white, const float *gain)
{
    return init(bits, black, white, gain, preferenceSwitches());
}

bool CWbLut::init(int bits, int black, int white, const float *gain)
{
    const unsigned int blacks[4] = {unsigned(black), unsigned(black), unsigned(black), unsigned(black)};
    return init(bits, blacks, white, gain, preferenceSwitches());
}

bool CWbLut::init(int bits, const unsigned int *black, int white, const float *gain, const Switches &switches)
{
    release();
    if (bits < 1 || bits > 16)
        return false;
    // Twice as many entries as there are codes, so samples somewhat above the maximum still have
    // their own entry: 14 bits give 32768 entries per channel for codes up to 16383.
    const int entries = 1 << (bits + 1);
    m_lut = new (std::nothrow) uint16_t[std::size_t(entries) * 4];
    if (!m_lut) {
        qDebug().noquote() << QStringLiteral("Exception: new failure in CWbLut::init.");
        return false;
    }
    m_entries = entries;
    m_redOffset = 0;
    m_rGreenOffset = entries;
    m_bGreenOffset = 2 * entries;
    m_blueOffset = 3 * entries;
    m_max = (1 << bits) - 1;
    m_bits = bits;
    // black and gain are not read in this mode. The limit matters for 16 bits, where the 131072
    // entries run past 65535.
    if (m_sensorCodes) {
        m_white = m_max;
        for (int c = 0; c < 4; ++c) {
            m_black[c] = 0;
            m_gain[c] = 1.0f;
            uint16_t *table = m_lut + std::size_t(c) * std::size_t(entries);
            for (int v = 0; v < entries; ++v)
                table[v] = uint16_t(std::min(v, 65535));
        }
        return true;
    }

    // Levels of 12-bit data that is stored in more bits.
    const unsigned int levelScale = CWbLut::levelScale(bits, white);
    // For example, 14-bit data with white 4095 has a factor of 4: white becomes 16380 and a black
    // level of 128 becomes 512.
    m_white = white * int(levelScale);
    for (int c = 0; c < 4; ++c) {
        m_black[c] = switches.blackSubtraction ? black[c] * levelScale : 0u;
        m_gain[c] = switches.applyGains ? gain[c] : 1.0f;
    }
    if (!switches.inputScaling)
        m_white = m_max;

    for (int c = 0; c < 4; ++c) {
        // A white level at or below the black level would divide by zero or turn the scale
        // negative: the span is then at least 1.
        const double span = std::max(double(m_white) - double(m_black[c]), 1.0);
        const double scale = switches.inputScaling ? double(m_max) / span : 1.0;
        // With 12 bits, black 255, white 4095 and gain 2, the scale is 4095 / 3840. Sample 2175 is
        // 1920 above black and gives 4095, under the limit of 8190; moved to 14 bits it is stored
        // as 16380.
        const double gainScale = double(m_gain[c]) * scale;
        const double limit = double(m_max) * double(m_gain[c]);
        uint16_t *table = m_lut + std::size_t(c) * std::size_t(entries);
        for (int v = 0; v < entries; ++v) {
            const double above = std::max(double(v) - double(m_black[c]), 0.0);
            // int(gain x scale x x) limited to int(max x gain): both truncate toward zero, so the
            // smaller product truncated is the same; a gain that is negative or no number gives 0.
            const double product = std::min(gainScale * above, limit);
            // The bound of 1.0e15 keeps the conversion and the left shift of up to 13 bits within
            // long long.
            long long x = product > 0.0 ? (long long)std::min(product, 1.0e15) : 0;
            x = bits <= 14 ? x << (14 - bits) : x >> (bits - 14);
            table[v] = uint16_t(std::min<long long>(x, 65535));
        }
    }
    return true;
}

bool CWbLut::linearize(const uint16_t *linearization, int size)
{
    if (!m_lut || !linearization || size < 1 || size > 65536)
        return false;
    const int entries = std::max(size, 2);
    uint16_t *composed = new (std::nothrow) uint16_t[std::size_t(entries) * 4];
    if (!composed) {
        qDebug().noquote() << QStringLiteral("Exception: new failure in CWbLut::linearize.");
        return false;
    }
    for (int c = 0; c < 4; ++c) {
        // lookup reads the old array with the old m_entries, so the members may change only after
        // this loop.
        const int from = c * m_entries;
        for (int v = 0; v < entries; ++v)
            composed[std::size_t(c) * std::size_t(entries) + std::size_t(v)] =
                lookup(from, linearization[std::min(v, size - 1)]);
    }
    delete[] m_lut;
    m_lut = composed;
    // The red offset stays 0, and m_bits keeps the value of the last init.
    m_entries = entries;
    m_rGreenOffset = entries;
    m_bGreenOffset = 2 * entries;
    m_blueOffset = 3 * entries;
    return true;
}
