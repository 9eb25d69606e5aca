#pragma once

#include "MasterChildAsset.h"

#include <QHash>
#include <QString>

#include <memory>

class ExifList;
class MetaVersionList;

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

    ExifList *exifList() const { return m_exif.get(); }
    // Files the master's versions under the EXIF branch of the metadata browser's data, one node
    // per field value, the model under its maker ("Unknown" for none). The asset must be valid.
    // False when a step failed or there is no list.
    bool appendEXIF(QHash<QString, MetaVersionList> &browseData);

private:
    // The cached copy of the master's Exif row into the list; false when there is none usable.
    bool loadCachedCopy(const DbID &exifID);

    std::unique_ptr<ExifList> m_exif;
};
