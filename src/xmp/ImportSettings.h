#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class XMPHelper;

// What one folder import does: where the files come from, which catalog folder receives them,
// whether they are moved, copied or referenced, how folders and files are named, which keywords
// and presets are applied, and which queue the new versions go to. A plain value; every road
// into the import builds one.
//
// It travels as text: an XMP packet of the program's private schema ("mibp"), which an import
// job row stores as its data, the settings store keeps under "/LastRun/SelectiveImportSettings"
// and batch queue files keep under "importSettings". Each field's name is its property's name. A
// text holding characters a packet cannot carry (controls) is also written whole, percent-encoded,
// under its name with "Exact" after it, and read back from there.
class ImportSettings
{
public:
    // What happens to the files.
    enum Transfer { Move = 0, Copy = 1, Reference = 2 };
    // Where the new versions go: no queue (import previews as the preference says), a batch
    // queue, a print queue, or no queue and no import previews.
    enum Queue { NoQueue = 0, BatchQueue = 1, PrintQueue = 2, NoQueueNoPreviews = 3 };

    ImportSettings() = default;
    ImportSettings(const ImportSettings &other) = default;
    // Copies every field, the keyword list in its normal form.
    ImportSettings &operator=(const ImportSettings &other);

    // The text form: the packet in the toolkit's compact form, without wrapper or padding.
    QString toString() const;
    // Reads a text form. A text that does not parse changes nothing (logged); a packet that
    // lacks a property, or whose queue type is not 0 to 3, sets the fields read before it only.
    // True when all 17 properties were read (SelectedFiles, which is not always written, is not
    // one of them).
    bool fromString(const QString &text);

    // A folder import that re-reads the folder's files where they are, into the catalog of the
    // uuid: referenced, not organised, not recursing, not renamed; the other fields as default.
    static ImportSettings inPlace(const QString &folder, const QString &catalogUuid);

    // The 17 properties (and SelectedFiles when it names any) into a helper whose domain is set;
    // always true.
    bool exportXMP(XMPHelper &helper) const;
    // The properties from such a helper, stopping at the first that cannot be read; true when
    // all were read and the queue type is valid.
    bool importXMP(XMPHelper &helper);

    // 0 move, 1 copy, 2 reference in place; the import job takes 2 and above as references.
    int MoveCopy = Copy;
    QString ImportPath;
    QString LibraryLoc;
    // The destination folder's container row, in the catalog of LibraryUuid.
    quint64 LibraryID = 0;
    QString LibraryUuid;
    // 0 as they are, 1 flat, 2 by FolderTemplate.
    int Organize = 0;
    QString FolderTemplate;
    bool Recurse = false;
    bool RenameOn = false;
    QString FileTemplate;
    // Keywords joined by ",", each a ";"-separated path of levels.
    QString KeywordList;
    QStringList FolderFilter;
    QString JobName;
    int QueueType = NoQueue;
    QString QueueName;
    QStringList PresetList;
    bool QueueOnlyNewFiles = false;
    // The files the job takes, by name exactly (letter case and every character count), for an
    // import of chosen files; empty: every name FolderFilter lets through. Optional in the text.
    QStringList SelectedFiles;
    // A copy run that moves its pictures into the catalog: each original it removes (the picture
    // and its companions) followed by its copy, as absolute paths, recorded before the original
    // goes. A run stopped before it ended leaves them, and the next start removes each original
    // whose whole copy is there. Optional in the text.
    QStringList MovedFiles;
};
