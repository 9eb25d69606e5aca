#pragma once

#include "MasterChildAsset.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class CameraReader;
class ExifList;
class MetaVersionList;

// A file's metadata as its reader gives it, before anything is stored: the list with the
// reader's own fields set, and the list as the catalog keeps it (empty text when it could not be
// encoded). Made by ExifAsset::readFile, on any thread for a reader of its own.
struct ExifFileRead
{
    std::unique_ptr<ExifList> exif;
    QString text;
    bool encoded = false;
    // Whether the file itself gave any field (the reader's bit depth and file type always come
    // with the list): a file without metadata gets no row, there being nothing to keep.
    bool fromFile = false;
    // The text as the catalog stores it (ExifTable::packText), packed by a read made on another
    // thread so that the catalog's writer does not deflate it; empty until packed.
    QByteArray packed;

    // Packs the text when it was encoded; false when zlib failed.
    bool pack();
};

// The metadata fields (EXIF, TIFF, GPS, IPTC) of one image master, a child of the master in the
// general asset allocator. Loading prefers the copy the catalog keeps in an Exif row named by the
// Master row; without a usable copy it reads the file through the master's camera reader and
// stores a new copy. Either way the camera reader is then set up from the list.
//
// runInline replaces the list without the asset mutex: consumers use exifList() only after the
// asset completed (or after their own runInline returned true).
class ExifAsset : public MasterChildAsset
{
public:
    explicit ExifAsset(const AssetPtr<ImageMasterAsset> &master);
    ~ExifAsset() override;

    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;
    // The loading steps on the calling thread: whether a list is loaded.
    virtual bool runInline();
    // The same with the file's metadata read already (by another reader of the same file): the
    // reading is skipped, the storing and the set-up of the master's reader are as runInline's.
    // A master whose catalog copy is usable takes that instead.
    bool runInlineWith(ExifFileRead read);

    // The read part: the reader's metadata list, its fields from the reader set, and its
    // encoding. The reader must be set up from the list afterwards by its owner (the asset's
    // reader), and the caller holds whatever lock guards the reader.
    static ExifFileRead readFile(CameraReader &reader);

    ExifList *exifList() const { return m_exif.get(); }
    // Files the master's versions under the EXIF branch of the metadata browser's data, one node
    // per field value, the model under its maker ("Unknown" for none). The asset must be valid.
    // False when a step failed or there is no list.
    bool appendEXIF(QHash<QString, MetaVersionList> &browseData);

private:
    // The cached copy of the master's Exif row into the list; false when there is none usable.
    bool loadCachedCopy(const DbID &exifID);
    // The loading steps, reading the file unless a read is given.
    bool load(std::optional<ExifFileRead> read);

    std::unique_ptr<ExifList> m_exif;
};
