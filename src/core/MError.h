#pragma once

#include <QString>

// The one exception type of the program. File, decoding, filter, colour, output, command and
// database code throws it by value; the asset code turns its kind into the error code of a
// task's wait list, so the numbers of eType are part of the behaviour and never change.
class MError
{
public:
    enum eType : int {
        eExternal = -1,           // an accelerated or outside step failed (OpenCL, CMS, plug-in, ...)
        eNullLayer = 1001,
        eNullOptionList = 1002,
        eNullImage = 1003,
        eNullCameraReader = 1004,
        eNullCluts = 1005,
        eMissingProfile = 1006,
        eRgbToLab = 1007,
        eIccTransform = 1008,
        eWbUnknownFileType = 1009,
        eQuietrixNotLoaded = 1010,
        eNullRegion = 1011,
        eMissingStatistics = 1012,
        eDecompressCancelled = 1013,
        eBadJpegData = 1014,
        eFileRead = 1019,
        eHuffDecodes = 1021,
        eInvalidImageSize = 1022,
        eNullStack = 1023,
        eStatisticsMismatch = 1024,
        eRemoveVersionCancelled = 1025,
        eDngVersion = 1026,
        eNoRawIfd = 1027,
        eCfaLayout = 1028,
        eCfaPattern = 1029,
        eDngThumbnail = 1030,
        eUnsupported = 1031,
        eOldTile = 1032,
        eRegionDrop = 1034,
        eFileOpen = 1035,
        eTiffOpenWrite = 1036,
        eTiffWriteScanline = 1037,
        ePlatformTransform = 1040,
        eProfiling = 1041,
        eEmbeddedData = 1043,
        eDatabase = 1044,
        // The process lacked what the work needs (memory, a memory file, a thread, a file handle)
        // or a read failed in a way that may pass: no verdict on the data, so the same work may
        // succeed when tried again.
        eProcessResources = 1045,
    };

    MError(const QString &message, eType type, const QString &file, int line);
    MError(const QString &message, int type, const QString &file, int line);
    virtual ~MError();

    // "MError: type = <kind>, "<message>" in file <file>:<line>"
    virtual QString errorMessage() const;
    // Writes errorMessage() to the debug log.
    virtual void printMessage() const;
    virtual QString message() const { return m_message; }
    virtual QString file() const { return m_file; }
    virtual int line() const { return m_line; }
    virtual eType type() const { return m_type; }

private:
    QString m_message;
    eType m_type;
    QString m_file;
    int m_line;
};

// Throws an MError carrying the place it was thrown from.
#define THROW_MERROR(message, type) throw MError((message), (type), QStringLiteral(__FILE__), __LINE__)
