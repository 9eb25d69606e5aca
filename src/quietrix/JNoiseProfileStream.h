#pragma once

#include "JImageLib.h"

class JByteStream;
class JNoiseProfile;
struct JNoiseProfileHdr;
struct JNoiseSample;
namespace qtless {
class QDataStream;
class QString;
} // namespace qtless

// The profile stream, big-endian through the engine's data stream: version and revision, an
// XML text header for people (0xAE03 on; readers skip it), the header fields, the samples
// (Lab colour and fifteen noise values each) and the filter settings. 0xAE04 is written; 0xAE02
// and 0xAE03 are read too. Every count is checked against the bytes left before anything is
// allocated for it ("Unexpected end of file").
constexpr unsigned kProfileVersion2 = 0xAE02;
constexpr unsigned kProfileVersion3 = 0xAE03;
constexpr unsigned kProfileVersion4 = 0xAE04;
constexpr unsigned kProfileRevision = 20;

qtless::QDataStream &operator<<(qtless::QDataStream &stream, const JNoiseProfile &profile);
// Resets the profile, reads the stream and builds the maps; on failure the profile is left as
// far as the read came.
qtless::QDataStream &operator>>(qtless::QDataStream &stream, JNoiseProfile &profile);

// A sample as stored: L, a, b, then noise by channel and level. Reading derives ycrcb and rgb
// from lab and leaves used, state and region.
qtless::QDataStream &operator<<(qtless::QDataStream &stream, const JNoiseSample &sample);
qtless::QDataStream &operator>>(qtless::QDataStream &stream, JNoiseSample &sample);

// The text header's count and text.
void writeTextHeader(qtless::QDataStream &stream, const JNoiseProfileHdr &header);
// The header records of 0xAE04: the count 17, then id, type tag, present flag and value of
// every field in id order.
qtless::QDataStream &operator<<(qtless::QDataStream &stream, const JNoiseProfileHdr &header);
// The header parts of 0xAE02, 0xAE03 and 0xAE04, into a header whose fields start absent.
void readBinHeader1(qtless::QDataStream &stream, JNoiseProfileHdr &header);
void readBinHeader2(qtless::QDataStream &stream, JNoiseProfileHdr &header);
void readBinHeader3(qtless::QDataStream &stream, JNoiseProfileHdr &header);
// XML escaping of < > & " and '; every other byte is copied.
qtless::QString escape(const qtless::QString &text);

// One channel block of a version 1 profile into the 512 grid samples.
void loadV1Channel(JByteStream &stream, JNoiseSample *grid, JImageLib::YCrCbIndex channel);
// Gives sample the colour of the centre of YCrCb grid cell i (0 .. 511).
void setCMapColor(JNoiseSample &sample, int i);
