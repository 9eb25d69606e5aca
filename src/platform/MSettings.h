#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTextStream;

// The entries of one group of a settings file, by key, in ascending UTF-16 code-unit order of
// the keys. A value may be a null text, which is kept apart from an empty text (the file writes
// it as "\0"). Copies share their data until one side changes.
class MSettingsGroup : public QMap<QString, QString>
{
public:
    using QMap<QString, QString>::QMap;
};

// The content of one settings file: its groups by name, in ascending UTF-16 code-unit order of
// the names ("General" before "batch", "output10" before "output2").
//
// The file format: UTF-8 without a byte-order mark, lines ended by LF (a CR right before the LF
// is dropped on reading). "[name]" opens a group (a group may appear several times; its entries
// add up), "key=value" sets an entry of the open group (the last line of a key wins), "#" at the
// start of a line marks a comment, and anything else is ignored. Values escape a backslash as
// "\\" and an LF as "\n"; "\0" makes the value read so far a null text; a backslash at the end of
// a line continues the value on the next line, which is taken whole.
class MSettingsHeading : public QMap<QString, MSettingsGroup>
{
public:
    // Fills the heading from the file at path. A missing file changes nothing and answers true;
    // a file that exists but cannot be read (permissions, an I/O error) answers false and leaves
    // the heading with whatever was read before the failure.
    bool read(const QString &path);
    // Reads one line from the stream (more when the value continues) and applies it.
    void parseLine(QTextStream &stream);
    // The file text of the heading. Groups without entries are left out, so a heading without
    // entries gives an empty text; every written group is followed by one empty line.
    QByteArray serialize() const;

    // The group that receives entry lines while a file is parsed; none outside parsing.
    std::optional<QString> cursor;

    static QString encodeValue(const QString &value);
    // Whether the file can carry the entry key: a key that starts with "[" or "#" or with a
    // blank, or ends with one, would read back as a group, a comment or another key. (Keys
    // holding "=", CR or LF are refused earlier, with the whole key path.)
    static bool isStorableKey(const QString &key);
};

class MSettingsPrivate;

// Settings files (queues, batch lists, page layouts) in one folder, addressed by key paths of the
// form file/group/key. setFilename names the folder and opens the file's name as the outermost
// group; entries addressed directly under the file live in the group "General"; with more than
// one group open, the inner names become part of the entry key ("a", "b" open and key "c" give
// the entry "b/c" of group "a").
//
// A file is read from disk once, on the first use of any of its keys, and writes are collected in
// memory until sync, which the destructor calls (and logs when it fails). Only files that received
// writes are written, each atomically (the new text is written beside the old file and renamed over
// it), so a failed write leaves the old file in place. A file that exists but cannot be read is
// never written: writes to it are refused, since writing would replace what could not be read.
// Until setFilename has given the store a folder, every key is refused. A store object is used by
// one thread at a time, and two store objects on one file do not see each other's changes: the
// later sync wins.
class MSettings
{
public:
    MSettings();
    ~MSettings();
    MSettings(const MSettings &) = delete;
    MSettings &operator=(const MSettings &) = delete;

    // The folder becomes the absolute folder of path; the file's name is opened as a group.
    void setFilename(const QString &path);
    void beginGroup(const QString &group);
    // Closes the innermost open group; closing more than was opened is a programming error.
    void endGroup();
    // The path of the open groups, each led by a "/" ("/q.queue/queue"); empty with none open.
    QString group() const;
    QString folder() const { return m_folder; }

    // Reads give the default, with *ok false, when the key is invalid (it holds "=", CR or LF,
    // resolves to fewer than a file and a key, or to an entry key the file cannot carry) or no
    // entry exists. *ok ends true only when the entry exists and converts (for readNumEntry also
    // when it is blank: that gives the default). Entries that do not convert are reported with a
    // warning.
    QString readEntry(const QString &key, const QString &def = QString(), bool *ok = nullptr);
    bool readBoolEntry(const QString &key, bool def = false, bool *ok = nullptr);
    int readNumEntry(const QString &key, int def = 0, bool *ok = nullptr);
    double readDoubleEntry(const QString &key, double def = 0.0, bool *ok = nullptr);

    // Writes store the entry in memory and answer true; an invalid key, or one of a file that
    // could not be read, stores nothing and answers false. Booleans are written "true"/"false",
    // doubles with 6 significant digits, C strings as Latin-1 (a null pointer gives a null value).
    bool writeEntry(const QString &key, const QString &value);
    bool writeEntry(const QString &key, bool value);
    bool writeEntry(const QString &key, int value);
    bool writeEntry(const QString &key, double value);
    bool writeEntry(const QString &key, const char *value);

    // Writes every file that has unsaved changes. True when there was nothing to write or all
    // files were written. A file that could not be written keeps its changes marked as unsaved,
    // so a later sync tries it again.
    bool sync();

private:
    // Resolves the key against the open groups into the current file and group; the entry key
    // within the group goes to entryKey. False for an invalid key.
    bool resolve(const QString &key, QString &entryKey);

    QString m_folder;
    std::unique_ptr<MSettingsPrivate> d;
};
