#pragma once

#include <cstdint>

// The lookup table from a raw sample value to a black-corrected, scaled and white-balanced 16-bit
// value, one table per colour-filter channel: red, green on red rows, green on blue rows and
// blue, one after the other in one array (offsets 0, N, 2N and 3N, N = 2^(bits + 1) entries per
// channel). Raw decoders look their samples up through it while they unpack.
//
// Entry v of channel c: x = max(v - black[c], 0), x = int(gain[c] x scale[c] x x) with
// scale[c] = max / (white - black[c]) and max = 2^bits - 1, limited to int(max x gain[c]), then
// brought to 14 bits (shifted left by 14 - bits, or right by bits - 14) and limited to 65535.
// Data of 13 bits or more whose white level is below 4096 has 12-bit levels: they are first
// multiplied by 2^(bits - 12).
//
// A table belongs to one decoder at a time; it is read-only once built.
class CWbLut
{
public:
    // Which parts of the correction are applied. The program's preferences (Globals) decide
    // them; tests pass their own.
    struct Switches
    {
        bool blackSubtraction = true; // off: every black level is 0
        bool inputScaling = true;     // off: the white level is max and every scale 1
        bool applyGains = true;       // off: every gain is 1
    };

    CWbLut();
    ~CWbLut();
    CWbLut(const CWbLut &) = delete;
    CWbLut &operator=(const CWbLut &) = delete;

    // Builds the table with the preferences' switches. False for more than 16 bits, and, with
    // "Exception: new failure in CWbLut::init." in the debug log, when the table cannot be
    // allocated; the table is then empty.
    bool init(int bits, const unsigned int *black, int white, const float *gain);
    // One black level for all four channels.
    bool init(int bits, int black, int white, const float *gain);
    bool init(int bits, const unsigned int *black, int white, const float *gain, const Switches &switches);
    // Puts a linearisation in front of the built table: code v then reads the entry of
    // linearization[min(v, size - 1)], so codes past the end take its last value. The table
    // then has size entries per channel (at least 2). False, leaving the table as it was, for
    // an empty or missing table, more than 65536 entries, or no memory.
    bool linearize(const uint16_t *linearization, int size);
    // The preferences' switches (all on without a globals object).
    static Switches preferenceSwitches();
    // While set, every init builds the identity instead, whatever it is given: entry v is v, with
    // no black, scaling, gains or move to 14 bits, so the decoders hand out the sensor's own
    // codes (the DNG export).
    void setSensorCodes(bool on) { m_sensorCodes = on; }
    bool sensorCodes() const { return m_sensorCodes; }
    // The factor init applies to the levels: 2^(bits - 12) for 12-bit levels (white below 4096)
    // of data of 13 bits or more, otherwise 1.
    static unsigned int levelScale(int bits, int white) { return bits >= 13 && white < 4096 ? 1u << (bits - 12) : 1u; }
    // The bits of the table init last built; 0 when there is none.
    int bits() const { return m_entries > 0 ? m_bits : 0; }

    bool isNull() const { return m_lut == nullptr; }
    const uint16_t *lut() const { return m_lut; }
    int redOffset() const { return m_redOffset; }
    int rGreenOffset() const { return m_rGreenOffset; }
    int bGreenOffset() const { return m_bGreenOffset; }
    int blueOffset() const { return m_blueOffset; }
    // Entries per channel, 2^(bits + 1), or the linearisation's size.
    int entries() const { return m_entries; }
    // The channel offset of raster position (x, y) for a colour-filter phase: grx the column
    // parity of the green on red rows, gry the parity of the red rows (unset, negative, as 0).
    // Red rows hold red and that green; the other rows hold the second green below red and blue.
    int channelOffset(int x, int y, int grx, int gry) const
    {
        const bool redRow = (y & 1) == (gry > 0 ? 1 : 0);
        const bool greenColumn = (x & 1) == (grx > 0 ? 1 : 0);
        if (redRow)
            return greenColumn ? m_rGreenOffset : m_redOffset;
        return greenColumn ? m_blueOffset : m_bGreenOffset;
    }

    // The entry of a sample of the channel at that offset; samples from N on take entry N - 1,
    // so no sample of a file reads past the table.
    uint16_t lookup(int channelOffset, unsigned int sample) const
    {
        const unsigned int last = unsigned(m_entries - 1);
        return m_lut[channelOffset + int(sample < last ? sample : last)];
    }

private:
    void release();

    uint16_t *m_lut = nullptr;
    int m_redOffset = 0;
    int m_rGreenOffset = 0;
    int m_bGreenOffset = 0;
    int m_blueOffset = 0;
    unsigned int m_black[4] = {0, 0, 0, 0};
    int m_white = 0;
    int m_max = 0;
    int m_entries = 0;
    int m_bits = 0;
    bool m_sensorCodes = false;
    float m_gain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
