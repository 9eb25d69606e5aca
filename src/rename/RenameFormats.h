#pragma once

#include <QMap>
#include <QString>

class Globals;

// The named rename formats: templates saved under a name ("Date and number" for
// "[date]_[4seq]"), kept in "rename.txt" in the user home's locale folder of the interface
// language, one "name|||template" line each, in UTF-8.
//
// One global list, owned by the globals object (createForGlobals); the Renaming page of the
// preferences edits a private copy and makes the global list load again when it saves. GUI thread
// only, no lock. Names and templates are kept trimmed, and no name is empty.
class RenameFormats
{
public:
    // Loads the file of the globals' user home and interface language.
    RenameFormats();
    // Does not save.
    ~RenameFormats() = default;
    RenameFormats(const RenameFormats &) = delete;
    RenameFormats &operator=(const RenameFormats &) = delete;

    // Makes the global list and hands it to the globals object, after the renamer.
    static RenameFormats *createForGlobals(Globals &owner);

    // The language's file: user home + "/locale/" + language code + "/rename.txt". Worked out
    // anew each time, so that a change of language moves loads and saves to its file.
    static QString file();

    // Replaces both maps with the file's formats; false (logged, maps kept) when it cannot be read.
    bool load();
    // Writes the formats in name order as a whole new file, making the language folder when it is
    // missing; false (logged, file and maps kept, the file byte for byte) when it cannot be
    // written, failure (when given) then naming the file and why.
    bool save(QString *failure = nullptr);

    // The template under the trimmed name, or empty.
    QString format(const QString &name) const;
    // The name last stored for the trimmed template, or empty.
    QString name(const QString &format) const;
    // Stores the trimmed template under the trimmed name (replacing what the name held); a blank
    // name changes nothing. With store, the list is saved afterwards; false when that failed
    // (as save).
    bool add(const QString &name, const QString &format, bool store, QString *failure = nullptr);
    // Removes the trimmed name and its template; a name not stored changes nothing. Saves as add.
    bool remove(const QString &name, bool store, QString *failure = nullptr);

    // Name to template, in name order (code units: upper case before lower case).
    const QMap<QString, QString> &formats() const { return m_formats; }

private:
    QMap<QString, QString> m_formats;
    // Template to the name added last for it; add and remove alone change it.
    QMap<QString, QString> m_names;
};
