#pragma once

#include <QByteArray>

// Photoshop image resources, the records that a JPEG's "Photoshop 3.0" APP13 markers and a
// TIFF's tag 34377 hold: a signature ("8BIM", or one of the few others Adobe's programs wrote), a
// 16-bit big-endian id, a Pascal name padded to an even size, a 32-bit big-endian size and the
// data padded to an even size.
inline constexpr quint16 kIptcResourceId = 0x0404;

// The data of the first resource of the id in a block of resources; empty when there is none.
// The walk ends at the first record that is malformed or runs past the block.
QByteArray photoshopResource(const char *data, qsizetype length, quint16 id);
