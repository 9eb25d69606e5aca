#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace librawprotocol {
struct Answer;
}
namespace librawhelper {
struct Reply;
}

// One camera raw file as LibRaw reads it: the structure and metadata once opened, the sensor's
// mosaic once decoded. The readers of Canon, Nikon and Olympus files decode through it.
//
// LibRaw runs in the program's helper processes (librawhelper), never in the program (decision
// 3620): it is not hardened against damaged files, and one that crashes it ends a helper, so that
// the file is refused with what happened ("LibRaw stopped on it (signal 11, Segmentation fault)")
// while the program goes on. An object is used by one thread at a time; objects on several
// threads ask helpers side by side.
//
// Every refusal names what the file is: a variant without a 2 x 2 colour-filter mosaic (Canon's
// sRAW and mRAW, linear or Foveon data), data that ends early or is damaged, a raster larger
// than the file could hold, a file LibRaw stops on.
class LibRawFile
{
public:
    // What the file says, on the raster of the whole sensor (raw width x raw height): the visible
    // area starts at (left, top). Channel arrays are in the readers' channel order: red, green on
    // red rows, green on blue rows, blue.
    struct Facts
    {
        QString make;
        QString model;
        QString lens;
        float iso = 0.0f;
        float shutter = 0.0f;
        float aperture = 0.0f;
        float focalLength = 0.0f;
        qint64 timestamp = 0;
        // EXIF orientation, 1 to 8.
        int orientation = 1;
        int rawWidth = 0;
        int rawHeight = 0;
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        // The camera's image area on the raster: its maker note's when it lies in the visible
        // area, else the visible area.
        QRect imageArea;
        // The raster parity of the green on red rows and of the red rows.
        int grx = 0;
        int gry = 0;
        // Per channel, known once unpacked (Canon measures black in the masked border).
        std::array<unsigned, 4> black{0, 0, 0, 0};
        int white = 0;
        int bits = 0;
        // The camera's multipliers as shot and under daylight, relative to green; 0 unknown.
        std::array<float, 3> asShot{0.0f, 0.0f, 0.0f};
        std::array<float, 3> daylight{0.0f, 0.0f, 0.0f};
        // The camera recorded no balance for the shot and leaves it to the developer's own
        // estimate (the EOS D30 on Auto: dcraw's and LibRaw's multiplier of -1).
        bool balanceNotRecorded = false;
        // XYZ (D65) to camera, row after row, as DNG's ColorMatrix has it.
        std::array<double, 9> xyzToCamera{};
        bool haveMatrix = false;
    };

    LibRawFile();
    ~LibRawFile();
    LibRawFile(const LibRawFile &) = delete;
    LibRawFile &operator=(const LibRawFile &) = delete;

    // The helpers' limits: reading a file's structure takes LibRaw milliseconds, unpacking the
    // largest mosaics a few seconds; far beyond that LibRaw is caught in a loop.
    static constexpr int kOpenLimitMs = 30000;
    static constexpr int kDecodeLimitMs = 300000;

    // Reads the structure and metadata of a file. False, with the reason in error(), when LibRaw
    // cannot read it or it holds no 2 x 2 mosaic of three colours. cancelled (asked every 50 ms
    // while the helper works) ends the request and answers false with wasCancelled().
    bool open(const QString &path, const std::function<bool()> &cancelled = {});
    // Decodes the mosaic of a file's bytes (path names them) (those the raw data stage read), with the facts
    // known once unpacked. False, with the reason, when the data ends early, is damaged or does
    // not decode; cancelled (asked while LibRaw works) ends the work and answers false with
    // wasCancelled(). limitMs bounds the whole request.
    bool decode(const QString &path, const QByteArray &bytes, const std::function<bool()> &cancelled = {},
                int limitMs = kDecodeLimitMs);
    // The embedded JPEG preview of a file; false when it has none or LibRaw could not open it.
    bool jpegPreview(const QString &path, QByteArray &jpeg, const std::function<bool()> &cancelled = {});

    // Whether LibRaw knew the file's kind and camera: the facts then hold its metadata even when
    // open refused the mosaic.
    bool identified() const { return m_identified; }
    const Facts &facts() const { return m_facts; }
    const QString &error() const { return m_error; }
    bool wasCancelled() const { return m_cancelled; }
    // Whether LibRaw stopped on the file: a crash, an answer that is none, or work through the
    // whole limit. A file LibRaw stopped on is not given to it again while its size and time of
    // change stay, for its structure and for its decode each (the memory holds at most 4096).
    bool stopped() const { return m_stopped; }
    // Whether the request failed for the helper's sake, not the file's: its program missing or
    // not executable, the helper killed or stopped from outside (after one more try on a fresh
    // helper), no socket or process for it. error() names the helper; nothing is remembered and
    // the next request reads the file again.
    bool helperFailed() const { return m_helperFailed; }
    // Whether no helper could be had at all (one of the helper's failures).
    bool notStarted() const { return m_notStarted; }
    // The decoded mosaic: rawHeight rows of rawPitch() samples.
    const uint16_t *raw() const;
    int rawPitch() const;

    // The EXIF orientation (1 to 8) of LibRaw's flip: bit 4 transposes, then bit 2 turns the
    // picture upside down and bit 1 mirrors it left to right; values outside 0 to 7 count as 0.
    static int orientationOfFlip(int flip)
    {
        // Indexed by flip: none, mirrored, upside down, turned half, transposed, turned left,
        // turned right, transversed.
        constexpr int kOrientations[8] = {1, 2, 4, 3, 5, 8, 6, 7};
        return flip >= 0 && flip < 8 ? kOrientations[flip] : 1;
    }

private:
    bool take(const librawhelper::Reply &reply);
    bool knownToStop(const QString &path, char what);
    void rememberStop(const QString &path, char what);

    QByteArray m_mosaic;
    Facts m_facts;
    QString m_error;
    bool m_identified = false;
    bool m_cancelled = false;
    bool m_stopped = false;
    bool m_helperFailed = false;
    bool m_notStarted = false;
};
