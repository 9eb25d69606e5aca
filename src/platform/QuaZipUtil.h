#pragma once

#include <QFileInfo>
#include <QString>

// ZIP archives (zipped plug-ins) through QuaZip.
class QuaZipUtil
{
public:
    // Extracts every entry of the archive into the destination folder (empty: the archive's own
    // folder), creating folders on the way and replacing files that exist. Entries whose name is
    // absolute or climbs out of the destination are refused, and so is an entry that would be
    // written through a link that leads out of it. Empty file entries are skipped. A failed entry
    // is logged and the others are still extracted; a file is replaced only by a complete,
    // checked entry. True when the archive opened and every entry was extracted.
    static bool unzip(const QFileInfo &archive, const QString &destination);
};
