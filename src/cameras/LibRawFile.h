#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class LibRaw;

// One camera raw file as LibRaw reads it: the structure and metadata once opened, the sensor's
// mosaic once unpacked. The readers of Canon, Nikon and Olympus files decode through it, and
// every raw reader takes its camera's colour matrix from it.
//
// LibRaw's own state is large (hundreds of kilobytes), so it lives on the heap; an object is used
// by one thread at a time, and separate objects decode side by side (the thread-safe libraw_r).
//
// Every refusal names what the file is: a variant without a 2 x 2 colour-filter mosaic (Canon's
// sRAW and mRAW, linear or Foveon data), data that ends early or is damaged, a raster larger
// than the file could hold.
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

    // Reads the structure and metadata of a file, or of a file's bytes in memory (kept by the
    // object). False, with the reason in error(), when LibRaw cannot read it or it holds no 2 x 2
    // mosaic of three colours.
    bool open(const QString &path);
    bool open(const QByteArray &bytes);
    // Decodes the mosaic. False, with the reason, when the data ends early, is damaged or does
    // not decode.
    bool unpack();
    // The embedded JPEG preview; false when the file has none or LibRaw could not open it.
    bool jpegPreview(QByteArray &jpeg);

    // Whether LibRaw knew the file's kind and camera: the facts then hold its metadata even when
    // open refused the mosaic.
    bool identified() const { return m_identified; }
    const Facts &facts() const { return m_facts; }
    const QString &error() const { return m_error; }
    // The unpacked mosaic: rawHeight rows of rawPitch() samples.
    const uint16_t *raw() const;
    int rawPitch() const;

    // The camera matrix of a raw file's camera and the camera's name; false when LibRaw does not
    // read the file or knows no matrix for its camera.
    static bool cameraMatrix(const QString &path, std::array<double, 9> &xyzToCamera, QString &camera);

private:
    bool takeFacts();
    bool fail(const QString &reason);

    std::unique_ptr<LibRaw> m_raw;
    QByteArray m_bytes;
    Facts m_facts;
    QString m_error;
    qint64 m_fileSize = 0;
    bool m_damaged = false;
    bool m_identified = false;
};
