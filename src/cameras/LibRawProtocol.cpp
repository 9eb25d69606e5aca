/*
 * Packs requests and answers into byte heads and moves them over a file descriptor as
 * length-prefixed frames. The encode functions write a protocol version first, then the fields in
 * a fixed order; the decode functions read the same order back and refuse a head that is short,
 * too long, of another version or out of range. In the pool's use, a request goes out as two
 * frames, head then data, and the answer returns the same way. A frame that fails midway leaves
 * the stream out of step, so the descriptor cannot carry another one.
 */
#include "LibRawProtocol.h"

#include <QDataStream>
#include <QIODevice>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace librawprotocol {

namespace {

// Raised whenever a field is added or changes: a helper of another build answers nothing this
// one reads.
constexpr quint32 kVersion = 2;
// The largest raster side or offset readFacts accepts, in pixels.
constexpr int kMostSide = 65535;

// The field order here is the format: readFacts must read the same fields in the same order and
// widths, and a change to either needs a new kVersion.
void writeFacts(QDataStream &out, const LibRawFile::Facts &facts)
{
    out << facts.make << facts.model << facts.lens << facts.iso << facts.shutter << facts.aperture << facts.focalLength
        << facts.timestamp << qint32(facts.orientation) << qint32(facts.rawWidth) << qint32(facts.rawHeight)
        << qint32(facts.left) << qint32(facts.top) << qint32(facts.width) << qint32(facts.height) << facts.imageArea
        << qint32(facts.grx) << qint32(facts.gry);
    for (unsigned black : facts.black)
        out << quint32(black);
    out << qint32(facts.white) << qint32(facts.bits);
    for (float value : facts.asShot)
        out << value;
    for (float value : facts.daylight)
        out << value;
    for (double value : facts.xyzToCamera)
        out << value;
    out << facts.haveMatrix << facts.balanceNotRecorded;
}

bool inSide(qint32 value)
{
    return value >= 0 && value <= kMostSide;
}

// Integers pass through locals and reach facts only once checked. Text, floating-point values,
// black levels and the image area are read straight into facts, so after false it may be partly
// overwritten.
bool readFacts(QDataStream &in, LibRawFile::Facts &facts)
{
    qint32 orientation, rawWidth, rawHeight, left, top, width, height, grx, gry, white, bits;
    in >> facts.make >> facts.model >> facts.lens >> facts.iso >> facts.shutter >> facts.aperture >> facts.focalLength >>
        facts.timestamp >> orientation >> rawWidth >> rawHeight >> left >> top >> width >> height >> facts.imageArea >>
        grx >> gry;
    for (unsigned &black : facts.black) {
        quint32 value;
        in >> value;
        black = value;
    }
    in >> white >> bits;
    for (float &value : facts.asShot)
        in >> value;
    for (float &value : facts.daylight)
        in >> value;
    for (double &value : facts.xyzToCamera)
        in >> value;
    in >> facts.haveMatrix >> facts.balanceNotRecorded;
    // A stream keeps its first error and later reads yield zeros, so one check after the last
    // field covers them all.
    if (in.status() != QDataStream::Ok)
        return false;
    // The parities must be 0 or 1, and an orientation of 0 or 9 refuses the whole answer.
    if (orientation < 1 || orientation > 8 || !inSide(rawWidth) || !inSide(rawHeight) || !inSide(left) || !inSide(top) ||
        !inSide(width) || !inSide(height) || (grx != 0 && grx != 1) || (gry != 0 && gry != 1) || white < 0 ||
        white > 65535 || bits < 0 || bits > 16)
        return false;
    for (unsigned black : facts.black)
        if (black > 65535)
            return false;
    facts.orientation = orientation;
    facts.rawWidth = rawWidth;
    facts.rawHeight = rawHeight;
    facts.left = left;
    facts.top = top;
    facts.width = width;
    facts.height = height;
    facts.grx = grx;
    facts.gry = gry;
    facts.white = white;
    facts.bits = bits;
    return true;
}

// Pins the serialisation format, so both ends agree even when their Qt libraries default to
// different ones.
QDataStream &versioned(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_4);
    return stream;
}

} // namespace

QByteArray encodeRequest(const Request &request)
{
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    versioned(out) << kVersion << quint8(request.kind) << request.path;
    return head;
}

bool decodeRequest(const QByteArray &head, Request &request)
{
    QDataStream in(head);
    quint32 version = 0;
    quint8 kind = 0;
    versioned(in) >> version >> kind >> request.path;
    // The kind is range-checked as a plain number before the cast; bytes left over after the path
    // also refuse the request.
    if (in.status() != QDataStream::Ok || !in.atEnd() || version != kVersion || kind < quint8(Kind::Identify) ||
        kind > quint8(Kind::Decode))
        return false;
    request.kind = Kind(kind);
    return true;
}

QByteArray encodeAnswer(const Answer &answer)
{
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    versioned(out) << kVersion << answer.ok << answer.identified << answer.error;
    writeFacts(out, answer.facts);
    return head;
}

bool decodeAnswer(const QByteArray &head, Answer &answer)
{
    QDataStream in(head);
    quint32 version = 0;
    versioned(in) >> version;
    // The version is judged before anything else is read, because another version's fields may be
    // laid out differently.
    if (in.status() != QDataStream::Ok || version != kVersion)
        return false;
    in >> answer.ok >> answer.identified >> answer.error;
    return readFacts(in, answer.facts) && in.atEnd();
}

// The length goes first as eight bytes, lowest first: a size of 300 is sent as 44, 1 and six
// zeros. An empty frame is the length alone.
bool writeFrame(int fd, const char *bytes, qint64 size, const std::function<bool(int fd)> &waitWritable)
{
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = (unsigned char)(quint64(size) >> (8 * i));
    // With a wait, a send takes what the socket's buffer has room for and never blocks: a
    // reader that takes nothing would hold the writer past every cancel and limit.
    const int flags = MSG_NOSIGNAL | (waitWritable ? MSG_DONTWAIT : 0);
    const auto writeAll = [fd, flags, &waitWritable](const char *data, qint64 count) {
        while (count > 0) {
            // At most 16 MiB is offered per call, and fewer bytes may be taken; the loop goes on
            // from where the last send ended.
            const ssize_t sent = ::send(fd, data, std::size_t(std::min<qint64>(count, 1 << 24)), flags);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable) {
                if (!waitWritable(fd))
                    return false;
                continue;
            }
            // Not a socket (a test's pipe): a plain write.
            const ssize_t written = sent < 0 && errno == ENOTSOCK ? ::write(fd, data, std::size_t(std::min<qint64>(count, 1 << 24))) : sent;
            if (written <= 0)
                return false;
            data += written;
            count -= written;
        }
        return true;
    };
    return writeAll(reinterpret_cast<const char *>(length), 8) && writeAll(bytes, size);
}

bool readFrame(int fd, QByteArray &frame, qint64 most, const std::function<bool(int fd)> &waitReadable)
{
    const auto readAll = [&](char *data, qint64 count) {
        while (count > 0) {
            if (waitReadable && !waitReadable(fd))
                return false;
            const ssize_t got = ::read(fd, data, std::size_t(std::min<qint64>(count, 1 << 24)));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the other side closed before the frame was complete, which fails like an
            // error.
            if (got <= 0)
                return false;
            data += got;
            count -= got;
        }
        return true;
    };
    unsigned char length[8];
    if (!readAll(reinterpret_cast<char *>(length), 8))
        return false;
    quint64 size = 0;
    for (int i = 0; i < 8; ++i)
        size |= quint64(length[i]) << (8 * i);
    // Checked before allocating, so a damaged length cannot demand huge memory. The comparison is
    // unsigned: a length with its top bit set counts as too large, not as negative.
    if (size > quint64(most) || size > quint64(kMostDataBytes))
        return false;
    frame = QByteArray(qsizetype(size), Qt::Uninitialized);
    return readAll(frame.data(), qint64(size));
}

} // namespace librawprotocol
