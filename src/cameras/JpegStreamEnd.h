#pragma once

#include <QtGlobal>

class QIODevice;

// Where a JPEG stream ends: the position just after its end-of-image marker, found by walking the
// stream from a marker boundary (the first start-of-scan segment's end, say) through its
// entropy-coded data and any later segments and scans. Inside entropy-coded data a 0xFF is
// followed by a stuffed 0x00, a restart marker or a real marker; a segment's payload is skipped by
// its length, so table bytes that happen to read 0xFF 0xD9 end nothing. Reads the device in
// blocks, never past limit; -1 when no end-of-image marker lies before limit (a stream cut short,
// or one followed by nothing but zeros) or the device cannot be read.
qint64 jpegStreamEnd(QIODevice &device, qint64 from, qint64 limit);

// The most bytes a stream of the frame's samples can take, with room to spare: a block of 64
// samples codes at most some 430 bytes (every coefficient at its longest code, every 0xFF
// stuffed), progressive scans add refinement bits, so 16 bytes a sample and 1 MiB of segments.
// A frame of unknown height (set later by a DNL segment) counts as 65535 rows.
qint64 jpegStreamBound(int width, int height, int components);
