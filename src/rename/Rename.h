#pragma once

#include "AssetPtr.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

#include <atomic>
#include <optional>

class BatchItem;
class ExifList;
class Globals;
class ImageMasterAsset;
class ProcessingSettings;
class QDateTime;
class VersionAsset;

// What one expansion of a template reads, passed unchanged to every token of the template. The
// master forms of tokenize fill it from the master (its file's path and its EXIF list); a caller
// without a live master, or a test, fills it directly.
struct RenameInputs
{
    // The absolute path of the master file: the file and folder-path tokens read it.
    QString masterPath;
    // The version's settings snapshot, or none: the metadata options and the capture date.
    const ProcessingSettings *settings = nullptr;
    // The image's metadata list, or none: the EXIF tokens.
    const ExifList *exif = nullptr;
    // Takes the output's sub-folder template rather than its rename template.
    bool folderMode = false;
    // The batch item being output, or none; with one, outputIndex addresses one of its outputs.
    const BatchItem *batchItem = nullptr;
    int outputIndex = 0;
    // The text for [ext] without a batch item, or none.
    std::optional<QString> extension;
    // An explicit template; without a batch item there must be one.
    std::optional<QString> pattern;
    // The version's name for [vname], or none ([vname] then falls back to [oname]).
    std::optional<QString> versionName;
};

// The renamer: expands rename templates ("[jobname]_[4seq]", "[year]/[month]") into names of
// output files, their sub-folders, imported files and versions, and keeps the named counters
// ("seq", "job:Wedding", ...) behind the sequence tokens, which survive in "sequences.txt" in the
// user home.
//
// One renamer per process, owned by the globals object (createForGlobals). Every expansion and
// counter operation runs inside a session: sessionStart takes the session lock and records the
// calling thread, sessionEnd advances each counter the session used by one, writes the counters
// when one moved, and lets go. The lock guards the counter table and the session fields; the
// token tables are filled by the constructor and only read afterwards. A session belongs to the
// thread that opened it: every operation asserts that its caller is that thread, and a thread
// that opens a second session of its own stops with an assertion rather than deadlocking.
//
// The engine (RenameEngine.cpp) parses templates and applies the token modifiers, the tokens
// (RenameTokens.cpp) give each name its value, and the counters (RenameSequences.cpp) hold the
// numbers and the session.
class Rename
{
public:
    // The counters are read from "sequences.txt" in the folder (the user home).
    explicit Rename(const QString &sequencesFolder);
    // Writes the counters.
    ~Rename();
    Rename(const Rename &) = delete;
    Rename &operator=(const Rename &) = delete;

    // Makes the process-wide renamer over the globals' user home and hands it to the globals
    // object, which deletes it before the modulator. The start-up calls it once the default files
    // are in the user home.
    static Rename *createForGlobals(Globals &owner);

    // --- sessions and counters (RenameSequences.cpp) ------------------------------------------

    // Opens a session on the calling thread, waiting while another thread holds one. With
    // noAdvance the session's names consume no counter: previews, galleries and print pages.
    void sessionStart(bool noAdvance);
    // Advances each counter the session used by one (unless it only reads), writes the counters
    // when one moved, and closes the session. False when the counters that moved could not be
    // written (failure, when given, says which file and why): the file keeps the numbers before
    // them, so a later start would give the numbers this session used again, and a caller that
    // names files with them does not go on.
    bool sessionEnd(QString *failure = nullptr);
    // Whether the calling thread holds the open session.
    bool sessionHeldByCaller() const;

    // The counter after adding one; a missing counter counts as 0. Counters are 64-bit, so no
    // count reaches the end; one set at the largest value stays there (logged) rather than wrap
    // round to numbers that named files before.
    qint64 increaseSequence(const QString &name);
    // Creates the counter at 1 when it is missing.
    void initSequence(const QString &name);
    // The counter after taking one away; a job counter that falls below 1 is removed.
    qint64 decreaseSequence(const QString &name);
    // The counters by name, for callers holding a session (the job-name prompt, the rename
    // dialog and command, the Sequences page).
    QHash<QString, qint64> &hash();
    // The counters the session's names have taken so far, by name, with the values they gave
    // ("seq" 3, "job:Wedding" 12); a repeated counter is not among them.
    QHash<QString, qint64> countersTaken() const;
    // For the rest of the session the counters named take the values given and none of them
    // advances: the files of one set (a RAW+JPEG pair, named one after the other) share the
    // numbers the first one took, and so its name.
    void repeatCounters(const QHash<QString, qint64> &values);

    // Replaces the table with the file's counters; "seq", "cseq" and "rseq" are 1 when missing.
    // A missing or unreadable file keeps the table.
    void loadHash();
    // Writes every counter above 0 into "sequences.txt" as a whole new file (UTF-8). False, with
    // a log line, when it could not be written; the old file then stays byte for byte.
    bool saveHash(QString *failure = nullptr);
    QString sequencesFile() const;

    // The job name of the job tokens when no batch item is given. Another thread may set its own
    // before its session, so a caller sets it inside its session when the name must be its own.
    void setJobname(const QString &name);

    // --- the engine (RenameEngine.cpp) --------------------------------------------------------

    // The file name for one output of a batch item, cleaned for the file system. A version that
    // is the master's principal one gives [vname] its name without the last suffix.
    QString generateFilename(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version,
                             const BatchItem *batchItem, int outputIndex, const std::optional<QString> &extension);
    // The name from a template; cleaned for the file system only when quote is set (the rename
    // dialog and command; galleries and print pages show it as it is).
    QString generateFilename(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version,
                             const QString &pattern, const std::optional<QString> &extension, bool quote);
    // The sub-folder for one output of a batch item; "/" in it nests folders.
    QString generateDirname(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version,
                            const BatchItem *batchItem, int outputIndex, const std::optional<QString> &extension);

    // The expansion, not cleaned, with the master's path and EXIF list. The master and its EXIF
    // asset must be valid. Folder import calls this form with its template.
    QString tokenize(const AssetPtr<ImageMasterAsset> &master, const ProcessingSettings *settings, bool folderMode,
                     const BatchItem *batchItem, int outputIndex, const std::optional<QString> &extension,
                     const std::optional<QString> &pattern, const std::optional<QString> &versionName);
    // The same for callers that hold a version, or none: its settings and its full name.
    QString tokenize(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version, bool folderMode,
                     const BatchItem *batchItem, int outputIndex, const std::optional<QString> &extension,
                     const std::optional<QString> &pattern);
    // The expansion of the inputs' template (or the batch output's); empty for a blank template.
    QString tokenize(const RenameInputs &inputs);

    // Applies the token text's width, case marks and tail count around its value; afterwards the
    // token holds the text to insert. False when the name was not resolved (the token then holds
    // what the resolution left, inserted without modifiers) or was empty.
    bool dealWithEverything(QString &token, const RenameInputs &inputs);

    // --- the tokens (RenameTokens.cpp) --------------------------------------------------------

    // Resolves a bare token name to its value in place; true when it now holds one.
    bool replaceToken(QString &token, const RenameInputs &inputs);
    // Resolves a metadata token (EXIF field or version metadata option) to its display text.
    bool replaceWithSetting(QString &token, const RenameInputs &inputs);
    // Fills the token tables when they are empty; the constructor calls it.
    void init();

    // The token tables: lower-case token name to an id of the metadata list or settings options.
    const QMap<QString, int> &exifTags() const { return m_exifTags; }
    const QMap<QString, int> &iptcTags() const { return m_iptcTags; }

private:
    void assertSession() const;
    QString jobName(const RenameInputs &inputs) const;
    // The counter tokens; each leaves the counter's value in the token.
    void useSequence(QString &token, const QString &name, bool &usedFlag);
    void useJobSequence(QString &token, const QString &name);
    void useQueueSequence(QString &token, const QString &name);
    // The counter's repeated value in the token, when the session repeats it.
    bool repeatedCounter(QString &token, const QString &name) const;
    bool replaceOutputToken(QString &token, const QString &lower, const RenameInputs &inputs);
    bool replaceFileToken(QString &token, const QString &lower, const RenameInputs &inputs);
    static bool replaceFolderPathToken(QString &token, const QString &lower, const QString &masterPath);
    static bool replaceDateToken(QString &token, const QString &lower, const QDateTime &captured);

    // Token tables, written by init before any session.
    QMap<QString, int> m_exifTags;
    QMap<QString, int> m_iptcTags;

    // The session lock and its holder; the holder is written only by the thread that holds the
    // lock, and read by any thread to check it is its own.
    QMutex m_mutex;
    std::atomic<Qt::HANDLE> m_owner{nullptr};

    // Set by setJobname, with or without a session.
    mutable QMutex m_jobnameMutex;
    QString m_jobname;

    const QString m_folder;
    // Guarded by the session lock.
    QHash<QString, qint64> m_hash;
    QString m_jobSequence;
    QString m_queueSequence;
    // Job counters this session created, which a reading session takes back.
    QSet<QString> m_createdJobSequences;
    // What the session's tokens took, and what they are to repeat instead.
    QHash<QString, qint64> m_countersTaken;
    QHash<QString, qint64> m_repeatedCounters;
    bool m_seqUsed = false;
    bool m_cseqUsed = false;
    bool m_rseqUsed = false;
    bool m_noAdvance = false;
};
