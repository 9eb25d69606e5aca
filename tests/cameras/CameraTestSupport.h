#pragma once

// Test helpers of the cameras layer.

#include "CameraReader.h"
#include "MetadataTestSupport.h"
#include "SpawnedTool.h"

#include <QProcess>

namespace lumoratest {

// Whether the reference scripts' Python has NumPy.
inline bool haveNumpy()
{
    if (python3().isEmpty())
        return false;
    // Through posix_spawn, as every program run to its end (decision 350).
    const ToolResult run = spawnTool(python3(), {QStringLiteral("-c"), QStringLiteral("import numpy")}, {}, 30000);
    return run.finished && run.exitCode == 0;
}

// Decodes the raw file in a child process limited to 1 GB of address space: the decode must be
// refused without throwing, and the child's peak address space may grow by less than 64 MB
// (a small file that declares a huge raster is refused before the raster is allocated).
// Skips where the child's memory cannot be measured or limited.
void expectRefusedWithinMemory(const QString &path);

// Expects the bytes a JPEG reader gave as its picture to be the file's own picture and nothing
// after it: a start of the file, ending with an end-of-image marker (unless they are the whole
// file), which djpeg decodes without a warning (-strict) to the pixels it decodes from the whole
// file. Skips without djpeg.
void expectTheFilesPicture(const QByteArray &picture, const QString &path);

// A reader whose raster size and colour-filter phase the test sets.
class RasterReader : public CameraReader
{
public:
    explicit RasterReader(int width = 0, int height = 0, const MString &fileName = MString("/nowhere/file.raw"))
        : CameraReader(fileName)
    {
        setRawSize(width, height);
    }
    void setRawSize(int width, int height)
    {
        m_rawWidth = width;
        m_rawHeight = height;
    }
    void setPhase(int grx, int gry)
    {
        m_grx = grx;
        m_gry = gry;
    }
};

} // namespace lumoratest
