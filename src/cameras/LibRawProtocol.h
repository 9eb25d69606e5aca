#pragma once

#include "LibRawFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// The messages between the program and its LibRaw helper (lumora-libraw-helper), one request
// and its answer at a time over a stream socket. A message is two frames: its head (a few
// fields) and its data (a file's bytes, a preview, a mosaic), each a 64-bit little-endian
// length followed by that many bytes, so that the data is read straight into its block.
//
// The program reads the helper's answers as outside data: a helper that LibRaw left in a bad
// state may answer anything, so every head is checked whole (decodeAnswer), and the data's size
// is checked against the facts by the caller.
namespace librawprotocol {

enum class Kind : quint8
{
    // Path: the structure and metadata (LibRawFile::Facts).
    Identify = 1,
    // Path: the embedded JPEG preview as data.
    Preview = 2,
    // Data (the file's bytes): the facts once unpacked and the mosaic as data.
    Decode = 3,
};

struct Request
{
    Kind kind = Kind::Identify;
    QString path;
};

struct Answer
{
    bool ok = false;
    // Whether LibRaw knew the file's kind and camera (the facts hold its metadata).
    bool identified = false;
    QString error;
    LibRawFile::Facts facts;
};

// The largest head either side accepts; data is bounded by the caller's own limits.
constexpr qint64 kMostHeadBytes = 1 << 20;
// The largest data frame: a whole raw file or a mosaic of 65535 x 65535 samples.
constexpr qint64 kMostDataBytes = qint64(65535) * 65535 * 2;

QByteArray encodeRequest(const Request &request);
bool decodeRequest(const QByteArray &head, Request &request);
QByteArray encodeAnswer(const Answer &answer);
// False when the head is no whole answer of this protocol or a value lies outside what the
// facts can hold (sizes outside 0 to 65535, orientations outside 1 to 8, levels outside 16 bits).
bool decodeAnswer(const QByteArray &head, Answer &answer);

// Writes and reads of one frame on a file descriptor; false when the other side has gone or
// the frame is larger than most. A socket is written without SIGPIPE. Before each read,
// waitReadable (when set) waits for the descriptor and answers false to give up (a deadline,
// a cancel); without it reads block. Likewise a socket's write, with waitWritable set, does not
// block: whenever the socket's buffer is full (the other side reads nothing) waitWritable waits
// for room and may give up.
bool writeFrame(int fd, const char *bytes, qint64 size, const std::function<bool(int fd)> &waitWritable = {});
bool readFrame(int fd, QByteArray &frame, qint64 most, const std::function<bool(int fd)> &waitReadable = {});

} // namespace librawprotocol
