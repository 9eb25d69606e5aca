#pragma once

// The templates of LosslessJpegCommon.h: the marker walk over a byte source and the row
// reconstruction family. Included by LosslessJpegCommon.h only.

#include <QString>

#include <algorithm>

namespace Lossy {

// The frame (SOF0 or SOF3) and scan segments into the header; false when they are malformed.
bool readFrame(const uint8_t *payload, int size, bool lossless, JpegHeader &header);
bool readScan(const uint8_t *payload, int size, JpegHeader &header);

template <class Source>
bool readHeader(Source &source, JpegHeader &header, QByteArray &tables)
{
    header = JpegHeader();
    tables.clear();
    unsigned short word = 0;
    if (!source.readWord(word) || word != 0xFFD8)
        return false;
    char payload[kMaxPayload];
    for (;;) {
        unsigned short marker = 0, length = 0;
        if (!source.readWord(marker) || marker <= 0xFF00 || !source.readWord(length) || length < 2 ||
            length - 2 > kMaxPayload)
            return false;
        const int size = length - 2;
        if (size > 0 && !source.read(payload, size))
            return false;
        const auto *bytes = reinterpret_cast<const uint8_t *>(payload);
        switch (marker) {
        case 0xFFC0:
        case 0xFFC3:
            if (!readFrame(bytes, size, marker == 0xFFC3, header))
                return false;
            break;
        case 0xFFC4:
            tables.append(payload, size);
            break;
        case 0xFFDD:
            if (size < 2)
                return false;
            // An interval of 0 means no restarts (T.81 B.2.4.4).
            header.nRestart = bytes[0] * 256 + bytes[1];
            if (header.nRestart == 0)
                header.nRestart = INT_MAX;
            break;
        case 0xFFDA:
            return readScan(bytes, size, header);
        default:
            break;
        }
    }
}

// A reconstruction into a sample: T.81 adds differences modulo 2^16, so a sum above 65535 wraps;
// below 16 bits a sum at or above 2^nBits is corrupt (false). A negative sum, which no valid
// stream makes below 16 bits, is kept modulo 2^16.
inline bool reconstruct(int v, int limitShift, uint16_t &sample)
{
    if (v > 0xFFFF)
        v &= 0xFFFF;
    if ((v >> limitShift) > 0)
        return false;
    sample = uint16_t(v);
    return true;
}

// What a row decoder works with: the frame, the running column-0 predictions and, after a
// corrupt sample, its value.
struct RowState
{
    const JpegHeader *header = nullptr;
    // nBits: a reconstruction shifted right by it must not be above 0.
    int limitShift = 16;
    int vPred[6] = {};
    int corruptValue = 0;
};

// T.81 Table H.1; halvings are arithmetic shifts of signed values. Selection 0 (and any other)
// predicts 0.
template <int Psv>
inline int predict(int ra, int rb, int rc)
{
    switch (Psv) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    case 7: return (ra + rb) >> 1;
    default: return 0;
    }
}

// Predictor 1, no sRAW, N samples per column: the running left values stay in registers.
template <int N, class Decoder>
bool decodeRowFast(RowState &state, Decoder &decoder, uint16_t *out, const uint16_t *)
{
    const int width = state.header->nWidth;
    const int limit = state.limitShift;
    int left[N];
    for (int c = 0; c < N; ++c) {
        const int v = state.vPred[c] + decoder.diff(c);
        if (!reconstruct(v, limit, out[c])) {
            state.corruptValue = v;
            return false;
        }
        left[c] = state.vPred[c] = out[c];
    }
    out += N;
    for (int x = 1; x < width; ++x, out += N)
        for (int c = 0; c < N; ++c) {
            const int v = left[c] + decoder.diff(c);
            if (!reconstruct(v, limit, out[c])) {
                state.corruptValue = v;
                return false;
            }
            left[c] = out[c];
        }
    return true;
}

// Any predictor, any count of samples per column, sRAW frames. above is the previous row of the
// restart interval, or null on its first row (which predicts from the left).
template <int Psv, class Decoder>
bool decodeRow(RowState &state, Decoder &decoder, uint16_t *out, const uint16_t *above)
{
    const JpegHeader &header = *state.header;
    const int clrs = header.nClrs, sraw = header.nSraw, width = header.nWidth, limit = state.limitShift;
    int lumaPrediction = 0;
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < clrs; ++c, ++out) {
            const int d = decoder.diff(c);
            const bool fromLuma = sraw > 0 && c <= sraw && (x | c) != 0;
            int prediction;
            if (fromLuma)
                prediction = lumaPrediction;
            else if (x > 0)
                prediction = out[-clrs];
            else
                prediction = state.vPred[c];
            if (Psv != 1 && above && x > 0) {
                const uint16_t *b = above + x * clrs + c;
                prediction = predict<Psv>(prediction, b[0], b[-clrs]);
            }
            const int v = prediction + d;
            if (!reconstruct(v, limit, *out)) {
                state.corruptValue = v;
                return false;
            }
            if (x == 0 && !fromLuma)
                state.vPred[c] = *out;
            if (c <= sraw)
                lumaPrediction = *out;
        }
    return true;
}

template <class Decoder>
using RowDecoder = bool (*)(RowState &, Decoder &, uint16_t *, const uint16_t *);

// The member of the family for a frame; firstOfInterval chooses the left predictor.
template <class Decoder>
RowDecoder<Decoder> pickRowDecoder(const JpegHeader &header, bool firstOfInterval)
{
    const int psv = firstOfInterval ? 1 : header.nPsv;
    if (psv == 1 && header.nSraw == 0) {
        switch (header.nClrs) {
        case 1: return &decodeRowFast<1, Decoder>;
        case 2: return &decodeRowFast<2, Decoder>;
        case 3: return &decodeRowFast<3, Decoder>;
        case 4: return &decodeRowFast<4, Decoder>;
        case 5: return &decodeRowFast<5, Decoder>;
        case 6: return &decodeRowFast<6, Decoder>;
        default: break;
        }
    }
    switch (psv) {
    case 1: return &decodeRow<1, Decoder>;
    case 2: return &decodeRow<2, Decoder>;
    case 3: return &decodeRow<3, Decoder>;
    case 4: return &decodeRow<4, Decoder>;
    case 5: return &decodeRow<5, Decoder>;
    case 6: return &decodeRow<6, Decoder>;
    case 7: return &decodeRow<7, Decoder>;
    default: return &decodeRow<0, Decoder>;
    }
}

template <class Decoder>
bool decodeFrame(const JpegHeader &header, Decoder &decoder, BitReader &reader, RasterLayout &layout, TmTask *task,
                 int pollMask, const char *who)
{
    const int rowSamples = header.nWidth * header.nClrs;
    std::vector<uint16_t> rows(2 * std::size_t(rowSamples));
    RowState state;
    state.header = &header;
    state.limitShift = header.nBits;
    const RowDecoder<Decoder> rowAfterFirst = pickRowDecoder<Decoder>(header, false);
    const RowDecoder<Decoder> firstRow = pickRowDecoder<Decoder>(header, true);
    const bool restarts = header.nRestart != INT_MAX;
    bool haveAbove = false;
    for (int r = 0; r < header.nHeight; ++r) {
        if (const RowObserver observer = rowObserver())
            observer(r);
        if ((r & pollMask) == pollMask)
            throwIfCancelled(task);
        if (r == 0 || (restarts && qint64(r) * header.nWidth % header.nRestart == 0)) {
            std::fill(std::begin(state.vPred), std::end(state.vPred), 1 << (header.nBits - 1));
            if (r > 0)
                reader.restart();
            haveAbove = false;
        }
        uint16_t *out = rows.data() + std::size_t(r & 1) * std::size_t(rowSamples);
        const uint16_t *above = rows.data() + std::size_t((r + 1) & 1) * std::size_t(rowSamples);
        const bool decoded = haveAbove ? rowAfterFirst(state, decoder, out, above) : firstRow(state, decoder, out, nullptr);
        if (!decoded) {
            qDebug().noquote() << QStringLiteral("%1: Corrupt data in JPEG stream - %2")
                                      .arg(QLatin1String(who))
                                      .arg(state.corruptValue);
            return false;
        }
        layout.put(out, rowSamples);
        haveAbove = true;
    }
    return true;
}

} // namespace Lossy
