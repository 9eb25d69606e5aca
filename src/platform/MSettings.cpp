/*
 * Keeps settings files in memory as maps of groups and entries and converts them to and from text.
 * Each read or write of an entry first passes resolve(), which splits the key path and leaves the
 * file and group in the shared private object; readGroup() or writeGroup() then acts on those two,
 * loading the file on first use. The typed calls convert to or from text and rest on the text
 * versions. A write only marks its file as changed, and sync() later saves the marked files.
 */
#include "MSettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include "CheckedSave.h"
#include "MAssert.h"

// ---------------------------------------------------------------------------------------------
// File format

namespace {

// Decodes the value text of an entry line; a backslash at the end of a line takes the next line
// of the stream whole as further value text.
QString decodeValue(const QString &firstLine, QTextStream &stream)
{
    QString value = QStringLiteral(""); // empty, not null
    QString text = firstLine;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i++);
        if (c != u'\\') {
            value += c;
            continue;
        }
        if (i == text.size()) {
            // A backslash that ends the last line of the file has nothing to continue with and is
            // dropped.
            if (stream.atEnd())
                break;
            value += u'\n';
            // The new line replaces the old text and is decoded by the same rules, so it may
            // itself end in a backslash and go on.
            text = stream.readLine();
            i = 0;
            continue;
        }
        // "\0" discards what was gathered so far: "ab\0" gives a null text, "ab\0cd" gives "cd".
        // Any character other than "n" and "0" stands for itself, which also covers the doubled
        // backslash.
        const QChar next = text.at(i++);
        if (next == u'n')
            value += u'\n';
        else if (next == u'0')
            value = QString();
        else
            value += next;
    }
    return value;
}

} // namespace

QString MSettingsHeading::encodeValue(const QString &value)
{
    if (value.isNull())
        return QStringLiteral("\\0");
    QString out = value;
    // Backslashes go first. In the other order the backslash of a freshly made "\n" would be
    // doubled, and the LF would read back as a backslash and an "n".
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\n', QStringLiteral("\\n"));
    return out;
}

bool MSettingsHeading::isStorableKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    const QChar first = key.front();
    return first != u'[' && first != u'#' && !first.isSpace() && !key.back().isSpace();
}

bool MSettingsHeading::read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    // With no group open, entry lines ahead of the first "[name]" are ignored.
    cursor.reset();
    while (!stream.atEnd())
        parseLine(stream);
    cursor.reset();
    // A read error can end the loop just as the end of the file does; the file's error state tells
    // the two apart.
    return file.error() == QFileDevice::NoError;
}

void MSettingsHeading::parseLine(QTextStream &stream)
{
    // QTextStream ends a line at LF and drops a CR right before it; a CR elsewhere stays.
    const QString line = stream.readLine();
    if (line.isEmpty() || line.front() == u'#')
        return;
    if (line.front() == u'[') {
        // The closing bracket is optional: "[queue" opens the same group as "[queue]".
        QString name = line.mid(1);
        if (!name.isEmpty() && name.endsWith(u']'))
            name.chop(1);
        if (!contains(name))
            insert(name, MSettingsGroup());
        cursor = name;
        return;
    }
    if (!cursor)
        return;
    // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c". Blanks around the key
    // are trimmed, those of the value are kept.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return;
    const QString key = line.left(eq).trimmed();
    // This may take further lines from the stream, so a continuation line starting with "[" or "#"
    // is value text and not a group or comment.
    const QString value = decodeValue(line.mid(eq + 1), stream);
    (*this)[*cursor].insert(key, value);
}

// An entry a=1 in "General" gives the lines "[General]" and "a=1", then an empty one.
QByteArray MSettingsHeading::serialize() const
{
    QString text;
    for (auto group = cbegin(); group != cend(); ++group) {
        if (group.value().isEmpty())
            continue;
        text += u'[' + group.key() + QStringLiteral("]\n");
        for (auto entry = group.value().cbegin(); entry != group.value().cend(); ++entry)
            text += entry.key() + u'=' + encodeValue(entry.value()) + u'\n';
        text += u'\n';
    }
    return text.toUtf8();
}

// ---------------------------------------------------------------------------------------------
// Store

class MSettingsPrivate
{
public:
    // A copy of the current group; its file is read from disk on first use.
    MSettingsGroup readGroup();
    // Sets one entry of the current group, reading the file first on its first use. False, with
    // nothing set, when the file could not be read.
    bool writeGroup(const QString &key, const QString &value);

    // By plain file name within the folder. An item appears at the first use of a key, even when
    // there is no such file on disk.
    QMap<QString, MSettingsHeading> files;
    // The target of the next readGroup() or writeGroup(), together with currentFile; resolve()
    // sets both.
    QString currentGroup;
    QString currentFile;
    // Outermost first. The first name is the one resolve() takes as the file.
    QStringList openGroups;
    // The joined openGroups, rebuilt by group() when beginGroup() or endGroup() has marked it
    // stale.
    QString groupPath;
    bool groupPathStale = true;
    // Files written to since their last successful write to disk.
    QSet<QString> changedFiles;
    // Files that exist but could not be read: never written.
    QSet<QString> unreadableFiles;
    QString folder;

private:
    MSettingsHeading &loadedHeading();
};

MSettingsHeading &MSettingsPrivate::loadedHeading()
{
    MSettingsHeading &heading = files[currentFile];
    // Groups come in only through read() or through writeGroup() after this load, so a known group
    // proves that the file was read. For an unknown group the marker decides; reading again would
    // put the old values from disk over unsaved ones.
    if (!heading.contains(currentGroup)) {
        // The marker, an empty group named after the file's path, says that the file was read;
        // being empty, it is never written.
        const QString path = folder + u'/' + currentFile;
        const QString marker = path + QStringLiteral("cached");
        if (!heading.contains(marker)) {
            if (!heading.read(path)) {
                qWarning("MSettings: %s cannot be read; it will not be written", qUtf8Printable(path));
                unreadableFiles.insert(currentFile);
            }
            // Set after a failed read too, so the read is tried and reported just once.
            heading.insert(marker, MSettingsGroup());
        }
    }
    return heading;
}

MSettingsGroup MSettingsPrivate::readGroup()
{
    // A missing group gives an empty copy and is not added to the file.
    return loadedHeading().value(currentGroup);
}

bool MSettingsPrivate::writeGroup(const QString &key, const QString &value)
{
    // The load must come before the check below, since it is what records a file as unreadable.
    MSettingsHeading &heading = loadedHeading();
    if (unreadableFiles.contains(currentFile))
        return false;
    heading[currentGroup].insert(key, value);
    changedFiles.insert(currentFile);
    return true;
}

namespace {

QString groupKey(const QString &group, const QString &key)
{
    // "/q.queue" and "size" give "/q.queue/size"; no group and "size" give "/size". A doubled
    // slash does no harm, as resolve() skips empty parts.
    if (group.isEmpty() || group == QStringLiteral("/"))
        return key.startsWith(u'/') ? key : u'/' + key;
    if (group.endsWith(u'/') || key.startsWith(u'/'))
        return group + key;
    return group + u'/' + key;
}

bool qt_verify_key(const QString &key)
{
    if (key.isEmpty() || key.front() != u'/')
        return false;
    // The whole path is checked, file and group names included. In an entry line "=" would end the
    // key early, and a line break would cut it in two.
    for (QChar c : key) {
        if (c == u'=' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// For example, 3.14159265 becomes "3.14159".
QString doubleText(double value) { return QString::number(value, 'g', 6); }

} // namespace

MSettings::MSettings() : d(std::make_unique<MSettingsPrivate>()) {}

MSettings::~MSettings()
{
    // After a failed sync, changedFiles holds just the files still unsaved, which the warning
    // lists.
    if (!sync())
        qWarning("MSettings: the changes to %s in %s could not be saved",
                 qUtf8Printable(QStringList(d->changedFiles.values()).join(QStringLiteral(", "))),
                 qUtf8Printable(m_folder));
}

void MSettings::setFilename(const QString &path)
{
    const QFileInfo info(path);
    m_folder = info.absolutePath();
    d->folder = m_folder;
    // Appended like any other group, so this has to come before the caller's own beginGroup()
    // calls for the name to serve as the file.
    beginGroup(info.fileName());
}

void MSettings::beginGroup(const QString &group)
{
    d->openGroups.append(group);
    d->groupPathStale = true;
}

void MSettings::endGroup()
{
    M_ASSERT(!d->openGroups.isEmpty(), "endGroup without an open group");
    d->openGroups.removeLast();
    d->groupPathStale = true;
}

QString MSettings::group() const
{
    if (d->groupPathStale) {
        QString path;
        for (const QString &name : std::as_const(d->openGroups)) {
            if (!name.startsWith(u'/'))
                path += u'/';
            path += name;
        }
        d->groupPath = path;
        d->groupPathStale = false;
    }
    return d->groupPath;
}

bool MSettings::resolve(const QString &key, QString &entryKey)
{
    // Without a folder the file would be looked for at the file system's root.
    if (m_folder.isEmpty())
        return false;
    const QString full = groupKey(group(), key);
    if (!qt_verify_key(full))
        return false;
    // With "q.queue" open, "queue/items/0" becomes file "q.queue", group "queue" and entry
    // "items/0", while "size" becomes entry "size" of "General".
    QStringList parts = full.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    // The file is always a plain name inside the folder; "." and ".." would name folders.
    if (parts.front() == QStringLiteral(".") || parts.front() == QStringLiteral(".."))
        return false;
    d->currentFile = parts.takeFirst();
    if (parts.size() == 1) {
        d->currentGroup = QStringLiteral("General");
    } else {
        d->currentGroup = parts.takeFirst();
    }
    entryKey = parts.join(u'/');
    // The current file and group are already replaced when this answers false, so callers must
    // stop there and not touch the store.
    return MSettingsHeading::isStorableKey(entryKey);
}

QString MSettings::readEntry(const QString &key, const QString &def, bool *ok)
{
    if (ok)
        *ok = false;
    QString entryKey;
    if (!resolve(key, entryKey))
        return def;
    const MSettingsGroup group = d->readGroup();
    const auto it = group.constFind(entryKey);
    if (it == group.cend())
        return def;
    if (ok)
        *ok = true;
    return it.value();
}

bool MSettings::readBoolEntry(const QString &key, bool def, bool *ok)
{
    bool found = false;
    // The default travels as text, so a missing entry converts to it without a warning; found
    // still keeps *ok false.
    const QString text = readEntry(key, boolText(def), &found);
    const QString lower = text.toLower();
    bool result = def;
    bool converted = true;
    if (lower == QStringLiteral("true") || text == QStringLiteral("1"))
        result = true;
    else if (lower == QStringLiteral("false") || text == QStringLiteral("0"))
        result = false;
    else
        converted = false;
    if (!converted && !text.isEmpty())
        qWarning("MSettings::readBoolEntry: '%s' is not 'true' or 'false'", text.toLocal8Bit().constData());
    if (ok)
        *ok = found && converted;
    return result;
}

int MSettings::readNumEntry(const QString &key, int def, bool *ok)
{
    bool found = false;
    QString text = readEntry(key, QString::number(def, 10), &found);
    if (text.trimmed().isEmpty())
        text = QString::number(def, 10);
    bool converted = false;
    // A number outside the int range, such as 3000000000, fails here and gives the default with a
    // warning.
    const int value = text.toInt(&converted, 10);
    if (!converted)
        qWarning("MSettings::readNumEntry: '%s' is not a number", text.toLocal8Bit().constData());
    if (ok)
        *ok = found && converted;
    return converted ? value : def;
}

double MSettings::readDoubleEntry(const QString &key, double def, bool *ok)
{
    bool found = false;
    const QString text = readEntry(key, doubleText(def), &found);
    bool converted = false;
    const double value = text.toDouble(&converted);
    // An empty entry gives the default silently but leaves *ok false, whereas readNumEntry()
    // counts a blank as converted.
    if (!converted && !text.isEmpty())
        qWarning("MSettings::readDoubleEntry: '%s' is not a number", text.toLocal8Bit().constData());
    if (ok)
        *ok = found && converted;
    return converted ? value : def;
}

bool MSettings::writeEntry(const QString &key, const QString &value)
{
    QString entryKey;
    // The order matters: writeGroup() stores into the file and group that resolve() has just set.
    return resolve(key, entryKey) && d->writeGroup(entryKey, value);
}

bool MSettings::writeEntry(const QString &key, bool value) { return writeEntry(key, boolText(value)); }

bool MSettings::writeEntry(const QString &key, int value) { return writeEntry(key, QString::number(value, 10)); }

bool MSettings::writeEntry(const QString &key, double value) { return writeEntry(key, doubleText(value)); }

// Without this overload a string literal would pick the bool version, as C++ prefers the built-in
// pointer conversion to making a QString.
bool MSettings::writeEntry(const QString &key, const char *value)
{
    return writeEntry(key, value ? QString::fromLatin1(value) : QString());
}

bool MSettings::sync()
{
    bool allWritten = true;
    // One failed file does not stop the others from being written.
    for (auto it = d->files.cbegin(); it != d->files.cend(); ++it) {
        if (!d->changedFiles.contains(it.key()))
            continue;
        // Written beside the old file and renamed over it: a failure leaves the old file whole
        // and no temporary file behind.
        const QString path = m_folder + u'/' + it.key();
        QString error;
        if (checkedsave::writeWhole(path, it.value().serialize(), error)) {
            d->changedFiles.remove(it.key());
        } else {
            // The file stays marked as changed, so that the next sync tries again.
            qWarning().noquote() << QStringLiteral("The settings file %1 was not written: %2").arg(path, error);
            allWritten = false;
        }
    }
    return allWritten;
}
