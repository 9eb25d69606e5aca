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
    // written through a link that leads out of it. Empty files are extracted as empty files. A failed entry
    // is logged and the others are still extracted; a file is replaced only by a complete,
    // checked entry. True when the archive opened and every entry was extracted.
    //
    // An archive whose entries would take more than kMaxRatio times its own size on disk (but at
    // least kRatioFloorBytes), or more than kMaxTotalBytes, is refused whole before anything is
    // written: a few hundred kilobytes of deflated zeros would otherwise fill the disk.
    static bool unzip(const QFileInfo &archive, const QString &destination);

    static constexpr qint64 kMaxTotalBytes = qint64(1) << 30;
    static constexpr qint64 kMaxRatio = 100;
    static constexpr qint64 kRatioFloorBytes = qint64(16) << 20;
};
