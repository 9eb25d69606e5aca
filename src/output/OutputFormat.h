#pragma once

#include "ImportSettings.h"
#include "MString.h"

#include <QList>
#include <QSize>
#include <QStringList>

// What a batch queue produces for every version sent to it: one output each. The kinds answer
// getType(): 0 the bare base (no output), 1 a rendered file (FileOutputFormat); the gallery (2),
// copy (3) and metadata export (5) kinds derive from these. A queued item gets its own copy of
// each output of its queue (clone()), so running it needs no lock on the queue's outputs.
class OutputFormat
{
public:
    enum Type { NoOutput = 0, File = 1, Gallery = 2, Copy = 3, Exif = 5 };
    // Values of m_fileFormat.
    enum FileFormat { Jpeg = 0, Tiff8 = 1, Tiff16 = 2, Png8 = 3, Png16 = 4, Preview = 5 };

    OutputFormat() = default;
    OutputFormat(const OutputFormat &other) = default;
    OutputFormat &operator=(const OutputFormat &other) = default;
    virtual ~OutputFormat();

    virtual int getType() const { return NoOutput; }
    // A copy made with the copy constructor of the output's own class.
    virtual OutputFormat *clone() const { return new OutputFormat(*this); }

    bool m_enabled = true;
    // Rename template of the output file (the renamer's tokens).
    MString m_rename;
    // Sub-folder template below the destination folder.
    MString m_subDir;
    // Target width and height; invalid for none.
    QSize m_size{-1, -1};
    // The older scale choice: 0 crop, 1 reduce.
    int m_scaleMode = 1;
    int m_fileFormat = Jpeg;
    int m_quality = 85;
    int m_tiffDpi = 150;
    bool m_saveProfile = true;
    bool m_dontEnlarge = false;
    bool m_allowOverwrite = false;
    // 0 no scaling, 1 fit width and height, 2 fit long and short side.
    int m_newScaleMode = 0;
    // 0 renders at full size; any other value lets the output render from mip 1.
    int m_mipQuality = 0;
    // Running the queue asks for a job name.
    bool m_askForJob = false;
    // Run-time only: the file this output wrote last.
    MString m_lastFilename;
};

// A rendered image file.
class FileOutputFormat : public OutputFormat
{
public:
    FileOutputFormat() = default;
    FileOutputFormat(const FileOutputFormat &other) = default;
    FileOutputFormat &operator=(const FileOutputFormat &other) = default;
    ~FileOutputFormat() override;

    int getType() const override { return File; }
    OutputFormat *clone() const override { return new FileOutputFormat(*this); }

    bool m_openExternal = false;
    MString m_viewer;
    // "%1" stands for the file.
    MString m_viewerArgs;
    // Presets applied to the version's settings before rendering.
    QStringList m_presets;
    MString m_outputProfileName;
    // A built-in profile's file name or a full path.
    MString m_outputProfilePath;
    int m_outputSharpThresh = 0;
    int m_outputSharpenAmt = 100;
    float m_outputSharpRad = 0.8f;
    bool m_outputSharpOn = false;
    bool m_embedProfile = true;
    bool m_embedExif = true;
    bool m_embedXMP = true;
    bool m_embedIPTC = true;
    bool m_embedCopyright = true;
};

// One web gallery: every version also becomes a page of it. Made with the sRGB output profile and
// scaled to fit width and height; the sizes stay invalid until the settings dialog or the queue
// file gives them.
class GalleryOutputFormat : public FileOutputFormat
{
public:
    GalleryOutputFormat();
    GalleryOutputFormat(const GalleryOutputFormat &other) = default;
    GalleryOutputFormat &operator=(const GalleryOutputFormat &other) = default;
    ~GalleryOutputFormat() override;

    int getType() const override { return Gallery; }
    OutputFormat *clone() const override { return new GalleryOutputFormat(*this); }

    // 0 columns, 1 row, 2 grid.
    int m_galleryStyle = 0;
    QSize m_thumbSize;
    QSize m_previewSize;
    bool m_galleryOutputMetaData = true;
    // The gallery script shows file names under thumbnails ("showThumbNames" in the queue file).
    bool m_showThumbName = false;
    // The metadata set the pages show.
    MString m_galleryMetaDataSet;
    MString m_galleryTitle;
    MString m_galleryHeading;
    // Run-time only: the image just written, for the gallery writer.
    MString m_currentFileName;
};

// A copy of the original file, optionally imported into a catalog folder.
class CopyOutputFormat : public OutputFormat
{
public:
    CopyOutputFormat() = default;
    CopyOutputFormat(const CopyOutputFormat &other) = default;
    CopyOutputFormat &operator=(const CopyOutputFormat &other) = default;
    ~CopyOutputFormat() override;

    int getType() const override { return Copy; }
    OutputFormat *clone() const override { return new CopyOutputFormat(*this); }

    bool m_removeOriginal = false;
    bool m_importAfterCopy = false;
    // Ask for the catalog folder when the queue is sent instead of using the stored one.
    bool m_promptForLibrary = false;
    // How the copy is imported, with the catalog folder (LibraryUuid, LibraryID, LibraryLoc).
    ImportSettings m_importSettings;
    QStringList m_presets;
};

// A metadata export. Both fields are stored and edited; no processing step reads them.
class ExifOutputFormat : public OutputFormat
{
public:
    ExifOutputFormat() = default;
    ExifOutputFormat(const ExifOutputFormat &other) = default;
    ExifOutputFormat &operator=(const ExifOutputFormat &other) = default;
    ~ExifOutputFormat() override;

    int getType() const override { return Exif; }
    OutputFormat *clone() const override { return new ExifOutputFormat(*this); }

    bool m_headers = false;
    int m_exifFormat = 0;
};

class QDebug;
// One labelled line per field, for the debug log.
QDebug operator<<(QDebug debug, const OutputFormat &output);
QDebug operator<<(QDebug debug, const FileOutputFormat &output);
QDebug operator<<(QDebug debug, const CopyOutputFormat &output);
QDebug operator<<(QDebug debug, const ExifOutputFormat &output);

// An ordered list of outputs that owns them: destroying it deletes them, the first one first.
class OutputList : public QList<OutputFormat *>
{
public:
    OutputList() = default;
    ~OutputList();
    OutputList(const OutputList &) = delete;
    OutputList &operator=(const OutputList &) = delete;
};
