#pragma once

#include "MasterChildAsset.h"
#include "TMMutex.h"

#include <QRect>

#include <atomic>
#include <memory>

class CameraReader;
class ExifList;

// The camera reader of one image master's file, a child of the master. Its run waits for the
// master (the file's path comes from it) and opens the reader that the reader factory chooses
// for the file. It is valid once that was tried: a file no reader claims, or one its reader
// cannot open, leaves cameraReader() null. The EXIF asset sets the reader up from the file's
// metadata.
//
// Every use of the reader happens under readerLock(), a plain mutex that knows its holder, so
// the set-up calls can check that their caller holds it.
class CameraReaderAsset : public MasterChildAsset
{
public:
    explicit CameraReaderAsset(const AssetPtr<ImageMasterAsset> &master);
    ~CameraReaderAsset() override;

    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;
    // Opens the reader on the calling thread; true when the master gave a file path.
    virtual bool runInline();

    // The reader, or null when the file has none; the asset owns it.
    CameraReader *cameraReader() const;
    TMMutex &readerLock() { return m_readerLock; }
    // The reader matches the camera of the list and sets itself up from it. The caller holds
    // readerLock(). Only the first set-up of a reader does anything: tiles read the reader's
    // geometry (raw size, clip rectangle, colour-filter phase) without the lock once it is set
    // up, and a set-up passes through other values on its way (the phase before the active
    // area is counted in), so the geometry must never be written again.
    void parseMakerAndSetupFromExif(ExifList *exif);
    // The reader sets itself up from the list; once only, as above. The caller holds
    // readerLock().
    void setupFromExif(ExifList *exif);
    // Takes a reader of the master's file opened and set up from its EXIF list elsewhere (an
    // import's read made ahead on another thread), as this asset would have opened and set up its
    // own; false, the reader let go, once the asset opened one.
    bool adoptSetUpReader(std::unique_ptr<CameraReader> reader);
    // Whether the reader was set up from the file's metadata. Once true, the reader's geometry
    // no longer changes and may be read without the lock.
    bool isSetUp() const { return m_setUp.load(std::memory_order_acquire); }
    // What a stack's plan reads of the reader, as its set-up left it: copied then, and read
    // without the reader's lock, which a worker holds for as long as it extracts or decodes the
    // raw data (a plan made on the GUI thread would wait for a whole decode).
    struct SetUpGeometry {
        QRect rawClip;
        double scaleX = 1.0;
        double scaleY = 1.0;
    };
    // False, the geometry untouched, until the reader is set up.
    bool setUpGeometry(SetUpGeometry &geometry) const;

protected:
    // Takes a reader opened some other way (a reader over data already in memory, a test's
    // double) and counts as opened; only before the asset was opened.
    void adoptReader(CameraReader *reader);

private:
    TMMutex m_readerLock;
    // Set once by runInline under the asset mutex, read under it by valid() and cameraReader().
    std::unique_ptr<CameraReader> m_reader;
    bool m_opened = false;
    // Written under readerLock(), after the set-up is complete, and the geometry before it.
    std::atomic<bool> m_setUp{false};
    SetUpGeometry m_geometry;
    // Copies the reader's geometry and marks the asset set up.
    void markSetUp(const CameraReader &reader);
};
