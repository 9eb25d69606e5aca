/*
 * Reads, writes, checks and packs the descriptor of a plug-in: its names, version numbers and file
 * lists, stored as an XML manifest. Both loads read into a fresh descriptor first and take it over
 * only when it is accepted, so a failed load changes nothing. The descriptor remembers where it
 * came from, either a manifest file or a bundle folder, and the methods that set one of these
 * paths clear the other. That place is the base for relative entries when paths are resolved or
 * checked. createBundle builds a bundle folder out of loose files and returns a second descriptor
 * for it, leaving this one as it was.
 */
#include "PluginFileData.h"

#include "FileUtils.h"
#include "XMLPropertyScribe.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <memory>

// The same name serves for loading, saving to, creating and deleting a bundle, so a change here
// leaves existing bundles unreadable.
const QString PluginFileData::kManifestName = QStringLiteral("Info.lmpxml");

PluginFileData::PluginFileData() = default;

// A null source gives a default descriptor. Unlike assignment, this sends no dataChanged.
PluginFileData::PluginFileData(const PluginFileData *other)
{
    if (other)
        copyFields(*other);
}

PluginFileData &PluginFileData::operator=(const PluginFileData &other)
{
    // Assigning a descriptor to itself copies nothing but still sends the signal.
    if (this != &other)
        copyFields(other);
    emit dataChanged();
    return *this;
}

PluginFileData::~PluginFileData() = default;

// Assignment, the copying constructor and, through assignment, both loads rely on this list. A
// field left out here would be read from the manifest into the fresh descriptor and then lost.
void PluginFileData::copyFields(const PluginFileData &other)
{
    m_name = other.m_name;
    m_identifier = other.m_identifier;
    m_author = other.m_author;
    m_website = other.m_website;
    m_resourcesPath = other.m_resourcesPath;
    m_majorVersion = other.m_majorVersion;
    m_minorVersion = other.m_minorVersion;
    m_bugfixVersion = other.m_bugfixVersion;
    m_sdkVersion = other.m_sdkVersion;
    m_uiFiles = other.m_uiFiles;
    m_localeFiles = other.m_localeFiles;
    m_macLibFile = other.m_macLibFile;
    m_linuxLibFile = other.m_linuxLibFile;
    m_windowsLibFile = other.m_windowsLibFile;
    m_dataVersion = other.m_dataVersion;
    m_manifestPath = other.m_manifestPath;
    m_bundlePath = other.m_bundlePath;
}

// Each setter stores the value and then sends dataChanged, without comparing it with the old one,
// so setting an equal value signals too. The signal comes after the store, so a directly connected
// slot reads the new value.
#define LUMORA_PLUGIN_SETTER(Setter, member, Type)                                                                    \
    void PluginFileData::Setter(const Type &value)                                                                     \
    {                                                                                                                  \
        member = value;                                                                                                \
        emit dataChanged();                                                                                            \
    }
LUMORA_PLUGIN_SETTER(setName, m_name, QString)
LUMORA_PLUGIN_SETTER(setIdentifier, m_identifier, QString)
LUMORA_PLUGIN_SETTER(setAuthor, m_author, QString)
LUMORA_PLUGIN_SETTER(setWebsite, m_website, QString)
LUMORA_PLUGIN_SETTER(setResourcesPath, m_resourcesPath, QString)
LUMORA_PLUGIN_SETTER(setUiFiles, m_uiFiles, QStringList)
LUMORA_PLUGIN_SETTER(setLocaleFiles, m_localeFiles, QStringList)
LUMORA_PLUGIN_SETTER(setMacLibFile, m_macLibFile, QString)
LUMORA_PLUGIN_SETTER(setLinuxLibFile, m_linuxLibFile, QString)
LUMORA_PLUGIN_SETTER(setWindowsLibFile, m_windowsLibFile, QString)
#undef LUMORA_PLUGIN_SETTER

#define LUMORA_PLUGIN_INT_SETTER(Setter, member)                                                                      \
    void PluginFileData::Setter(int value)                                                                             \
    {                                                                                                                  \
        member = value;                                                                                                \
        emit dataChanged();                                                                                            \
    }
LUMORA_PLUGIN_INT_SETTER(setMajorVersion, m_majorVersion)
LUMORA_PLUGIN_INT_SETTER(setMinorVersion, m_minorVersion)
LUMORA_PLUGIN_INT_SETTER(setBugfixVersion, m_bugfixVersion)
LUMORA_PLUGIN_INT_SETTER(setSdkVersion, m_sdkVersion)
LUMORA_PLUGIN_INT_SETTER(setDataVersion, m_dataVersion)
#undef LUMORA_PLUGIN_INT_SETTER

void PluginFileData::addUiFile(const QString &file)
{
    m_uiFiles << file;
    emit dataChanged();
}

void PluginFileData::addLocaleFile(const QString &file)
{
    m_localeFiles << file;
    emit dataChanged();
}

// The part both loads share; they differ only in the read function, which gets its source through
// the context pointer. Anything that fails before the assignment leaves this descriptor untouched
// and sends no signal.
bool PluginFileData::takeOver(bool (*read)(void *context, CXMLPropertyScribe &scribe), void *context)
{
    PluginFileData fresh;
    CXMLPropertyScribe scribe;
    // The limit has to be in place before read, which is what loads the document.
    scribe.setMaxDocumentBytes(kMaxManifestBytes);
    if (!read(context, scribe) || !scribe.importXML(&fresh))
        return false;
    // A manifest with a higher data version than kDataVersion is refused whole; an equal or lower
    // one is accepted.
    if (fresh.m_dataVersion > kDataVersion) {
        qDebug().noquote() << QStringLiteral("Data version is newer than I expected: %1, Expected: %2")
                                      .arg(fresh.m_dataVersion)
                                      .arg(kDataVersion);
        return false;
    }
    // The paths are the caller's to set; the fresh descriptor has none.
    const QString manifestPath = m_manifestPath;
    // Assignment copies the two paths as well, so they are kept aside and put back after it.
    const QString bundlePath = m_bundlePath;
    *this = fresh;
    m_manifestPath = manifestPath;
    m_bundlePath = bundlePath;
    return true;
}

bool PluginFileData::load(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    QString name = fileName;
    // A lambda without captures converts to the plain function pointer takeOver expects; the file
    // name therefore travels as the context.
    const bool read = takeOver([](void *context, CXMLPropertyScribe &scribe) {
        return scribe.loadDocument(*static_cast<QString *>(context));
    }, &name);
    if (!read)
        return false;
    m_manifestPath = fileName;
    m_bundlePath.clear();
    return true;
}

bool PluginFileData::load(QIODevice *device)
{
    if (!device)
        return false;
    // The device goes in as a QIODevice pointer and is cast back to exactly that type, which a
    // void pointer requires.
    const bool read = takeOver([](void *context, CXMLPropertyScribe &scribe) {
        return scribe.loadDocument(static_cast<QIODevice *>(context));
    }, device);
    if (!read)
        return false;
    // A device has no folder, so both paths are cleared and relative entries have no base
    // afterwards.
    m_manifestPath.clear();
    m_bundlePath.clear();
    return true;
}

bool PluginFileData::loadBundle(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    const QString manifest = QDir(folder).filePath(kManifestName);
    if (!QFileInfo(manifest).isFile() || !load(manifest))
        return false;
    // load has just recorded the manifest as a loose file. The paths are switched over so that the
    // descriptor counts as a bundle, which deleteFiles depends on.
    m_manifestPath.clear();
    m_bundlePath = folder;
    return true;
}

// Leaves the two paths alone; save changes them only after this has succeeded.
bool PluginFileData::writeManifest(const QString &file) const
{
    CXMLPropertyScribe scribe;
    return scribe.exportXML(this) && scribe.saveDocument(file);
}

bool PluginFileData::save(const QString &path)
{
    QString target = path;
    // Without a path the descriptor goes back to where it came from, the manifest file before the
    // bundle. One that has neither cannot be saved this way.
    if (target.isEmpty())
        target = m_manifestPath.isEmpty() ? m_bundlePath : m_manifestPath;
    if (target.isEmpty())
        return false;
    // An existing folder is taken as a bundle and gets the manifest under its fixed name; any
    // other target is the manifest file itself.
    if (QFileInfo(target).isDir()) {
        if (!writeManifest(QDir(target).filePath(kManifestName)))
            return false;
        m_bundlePath = target;
        m_manifestPath.clear();
        return true;
    }
    if (!writeManifest(target))
        return false;
    m_manifestPath = target;
    m_bundlePath.clear();
    return true;
}

// Finds the folder that relative entries start from. For the manifest file /p/x/Info.lmpxml it is
// /p/x, for a bundle the bundle folder itself. When it returns false, base is left as the caller
// made it and must not be used.
bool PluginFileData::baseFolder(QDir &base) const
{
    if (!m_manifestPath.isEmpty()) {
        base = QFileInfo(m_manifestPath).absoluteDir();
        return true;
    }
    if (!m_bundlePath.isEmpty()) {
        base = QDir(m_bundlePath);
        return true;
    }
    return false;
}

namespace {

// With the base /p/x, "ui/a.ui" becomes /p/x/ui/a.ui, while an absolute path comes back unchanged.
// Without a base a relative path also stays as it is, and QFileInfo then takes it from the current
// directory of the process.
QString resolvedAgainst(const QString &path, const QDir &base, bool useBase)
{
    if (useBase && QFileInfo(path).isRelative())
        return QDir(base.absolutePath()).filePath(path);
    return path;
}

} // namespace

bool PluginFileData::checkFolder(const QString &path, const QDir &base, bool useBase)
{
    return QFileInfo(resolvedAgainst(path, base, useBase)).isDir();
}

bool PluginFileData::checkFile(const QString &path, const QDir &base, bool useBase)
{
    return QFileInfo(resolvedAgainst(path, base, useBase)).isFile();
}

QString PluginFileData::absolutePath(const QString &entry) const
{
    QDir base;
    const bool useBase = baseFolder(base);
    // The entry need not exist: the path is worked out from the text, without a check on disk.
    return QFileInfo(resolvedAgainst(entry, base, useBase)).absoluteFilePath();
}

QStringList PluginFileData::absoluteUiFiles() const
{
    QStringList files;
    for (const QString &entry : m_uiFiles)
        files << absolutePath(entry);
    return files;
}

QStringList PluginFileData::absoluteLocaleFiles() const
{
    QStringList files;
    for (const QString &entry : m_localeFiles)
        files << absolutePath(entry);
    return files;
}

// Goes on after a fault, so one call gathers all the messages. They are appended to the caller's
// list, which is not cleared first; the result speaks for this call alone.
bool PluginFileData::isValid(QStringList &messages) const
{
    QDir base;
    const bool useBase = baseFolder(base);
    bool valid = true;
    const auto fault = [&](const QString &message) {
        messages << message;
        valid = false;
    };
    if (m_name.isEmpty())
        fault(QStringLiteral("Plugin Name is empty."));
    if (m_identifier.isEmpty())
        fault(QStringLiteral("Plugin Identifier is empty."));
    // The resources folder and the three library files are optional, so an empty path is no fault.
    // An entry in the UI or locale list has to be an existing file.
    if (!m_resourcesPath.isEmpty() && !checkFolder(m_resourcesPath, base, useBase))
        fault(QStringLiteral("Resources folder does not exist or is not a folder: %1").arg(m_resourcesPath));
    for (const QString &entry : m_uiFiles)
        if (!checkFile(entry, base, useBase))
            fault(QStringLiteral("UI file missing: %1").arg(entry));
    for (const QString &entry : m_localeFiles)
        if (!checkFile(entry, base, useBase))
            fault(QStringLiteral("Locale file missing: %1").arg(entry));
    for (const QString &entry : {m_macLibFile, m_linuxLibFile, m_windowsLibFile})
        if (!entry.isEmpty() && !checkFile(entry, base, useBase))
            fault(QStringLiteral("Library file missing: %1").arg(entry));
    return valid;
}

// Compares major, then minor, then bugfix, and the first difference decides: 1.10.0 is newer than
// 1.9.5, because 10 is greater than 9 as a number. Equal versions are not newer, and any version
// is newer than a null descriptor.
bool PluginFileData::isNewerVersionThan(const PluginFileData *other) const
{
    if (!other)
        return true;
    if (m_majorVersion != other->m_majorVersion)
        return m_majorVersion > other->m_majorVersion;
    if (m_minorVersion != other->m_minorVersion)
        return m_minorVersion > other->m_minorVersion;
    return m_bugfixVersion > other->m_bugfixVersion;
}

QString PluginFileData::displayableVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(m_majorVersion).arg(m_minorVersion).arg(m_bugfixVersion);
}

// Empty fields get no line, but the version is always there. Each line ends in a newline, with a
// tab between label and value.
QString PluginFileData::dialogInfoString() const
{
    QString lines;
    if (!m_name.isEmpty())
        lines += QObject::tr("Name:\t%1\n").arg(m_name);
    if (!m_author.isEmpty())
        lines += QObject::tr("Author:\t%1\n").arg(m_author);
    if (!m_website.isEmpty())
        lines += QObject::tr("Website:\t%1\n").arg(m_website);
    lines += QObject::tr("Version:\t%1\n").arg(displayableVersion());
    return lines;
}

// Does nothing for a descriptor that is not a bundle. Failures are thrown as a translated QString,
// so callers have to catch that type. The first failure stops the work, and what was removed
// before it stays removed.
void PluginFileData::deleteFiles() const
{
    if (m_bundlePath.isEmpty())
        return;
    const QDir bundle(m_bundlePath);
    if (!QFileInfo(m_bundlePath).isDir())
        throw tr("Plugin bundle does not exist: %1").arg(m_bundlePath);
    // The manifest goes first, so a folder whose deletion stops halfway no longer loads as a
    // bundle.
    if (!QFile::remove(bundle.filePath(kManifestName)))
        throw tr("Unable to delete Info.lmpxml file: %1").arg(m_bundlePath);
    QStringList entries = m_uiFiles + m_localeFiles;
    for (const QString &entry : {m_macLibFile, m_linuxLibFile, m_windowsLibFile})
        if (!entry.isEmpty())
            entries << entry;
    // Files are removed one by one from the descriptor's lists; the folders that held them stay,
    // and so does the content of the resources folder.
    for (const QString &entry : entries) {
        const QString path = QFileInfo(resolvedAgainst(entry, bundle, true)).absoluteFilePath();
        if (!QFile::remove(path))
            throw tr("Unable to delete %1").arg(path);
    }
}

namespace {

// Copies the loose files of one list into a folder of the bundle; the entries copied, as the
// bundle names them.
QStringList copyIntoBundle(const QStringList &sources, const QDir &bundle, const QString &folder,
                           const char *missingMessage, const char *copyMessage)
{
    // A source that is missing or cannot be copied is logged and left out, so the result can be
    // shorter than the input. /a/p.ui and /b/p.ui both aim at ui/p.ui: the first is copied, the
    // second fails.
    QStringList copied;
    for (const QString &source : sources) {
        if (!QFileInfo(source).isFile()) {
            qDebug().noquote() << QString::fromLatin1(missingMessage) + source;
            continue;
        }
        const QString fileName = QFileInfo(source).fileName();
        const QString destination = bundle.filePath(folder + u'/' + fileName);
        // QFile::copy never replaces an existing file.
        if (!QFile::copy(source, destination)) {
            qDebug().noquote() << QString::fromLatin1(copyMessage) + source + QStringLiteral("' to '") + destination
                                          + QStringLiteral("'");
            continue;
        }
        // Entries are written relative to the bundle, such as "ui/p.ui", so they still resolve
        // after the whole folder is moved.
        copied << folder + u'/' + fileName;
    }
    return copied;
}

bool makeBundleFolder(const QDir &bundle, const QString &folder, const QString &bundlePath)
{
    // A folder that is there already is as good as a new one, which lets createBundle work on an
    // existing bundle.
    if (bundle.exists(folder) || bundle.mkdir(folder))
        return true;
    qDebug().noquote() << QStringLiteral("Error creating '%1' folder: ").arg(folder) + bundlePath;
    return false;
}

} // namespace

// Builds the folder <name>.lmplugin inside the given one and returns a descriptor of it that the
// caller owns and must delete. Null means failure; folders and files made up to that point remain
// on disk. A single UI, locale or library file that cannot be copied does not count as failure.
PluginFileData *PluginFileData::createBundle(const QString &folder) const
{
    if (!QFileInfo(folder).isDir())
        return nullptr;
    const QString bundlePath = folder + u'/' + m_name + QStringLiteral(".lmplugin");
    QDir bundle(folder);
    // mkdir fails on a folder that exists, so it is called only when there is none.
    if (!QFileInfo(bundlePath).isDir() && !bundle.mkdir(m_name + QStringLiteral(".lmplugin"))) {
        qDebug().noquote() << QStringLiteral("Error creating bundle folder: ") + bundlePath;
        return nullptr;
    }
    if (!bundle.cd(m_name + QStringLiteral(".lmplugin"))) {
        qDebug().noquote() << QStringLiteral("Couln't 'cd' to new bundle folder: ") + bundlePath;
        return nullptr;
    }
    // The copy starts with this descriptor's fields, and its file entries are then replaced by
    // those in the bundle. The unique pointer frees it on each early return.
    auto made = std::make_unique<PluginFileData>(this);
    made->m_bundlePath = bundlePath;
    made->m_manifestPath.clear();

    // A descriptor without resources gets no resources folder, whereas ui, locale and lib are
    // created even when they stay empty.
    if (!m_resourcesPath.isEmpty()) {
        if (!QFileInfo(m_resourcesPath).isDir())
            return nullptr;
        if (!makeBundleFolder(bundle, QStringLiteral("resources"), bundlePath))
            return nullptr;
        marlet::copyFiles(MString(m_resourcesPath), MString(bundle.filePath(QStringLiteral("resources"))));
        made->m_resourcesPath = QStringLiteral("resources");
    }
    if (!makeBundleFolder(bundle, QStringLiteral("ui"), bundlePath))
        return nullptr;
    made->m_uiFiles = copyIntoBundle(m_uiFiles, bundle, QStringLiteral("ui"),
                                     "Error: UI file does not exist or is not a file: ", "Error copying UI file from '");
    if (!makeBundleFolder(bundle, QStringLiteral("locale"), bundlePath))
        return nullptr;
    made->m_localeFiles = copyIntoBundle(m_localeFiles, bundle, QStringLiteral("locale"),
                                         "Error: Locale file does not exist or is not a file: ",
                                         "Error copying Locale file from '");
    if (!makeBundleFolder(bundle, QStringLiteral("lib"), bundlePath))
        return nullptr;
    // The member pointer ties each source path to the field of the new descriptor it ends up in,
    // so one loop serves the three platforms.
    const struct {
        QString source;
        QString PluginFileData::*field;
        const char *missing;
    } libraries[] = {
        {m_macLibFile, &PluginFileData::m_macLibFile, "Error: Mac library file does not exist or is not a file: "},
        {m_linuxLibFile, &PluginFileData::m_linuxLibFile, "Error: Linux library file does not exist or is not a file: "},
        {m_windowsLibFile, &PluginFileData::m_windowsLibFile,
         "Error: Windows library file does not exist or is not a file: "},
    };
    for (const auto &library : libraries) {
        // An empty path is not a file, so a platform without a library only causes a log line and
        // its field stays empty. The list holds one source, hence at most one copied entry.
        const QStringList copied = copyIntoBundle({library.source}, bundle, QStringLiteral("lib"), library.missing,
                                                  "Error copying library file from '");
        if (!copied.isEmpty())
            (made.get()->*library.field) = copied.first();
    }

    CXMLPropertyScribe scribe;
    // The manifest is written last, since it has to list the entries as they were actually copied.
    if (!scribe.exportXML(made.get())) {
        qDebug("Error exporting plugin data to XML.");
        return nullptr;
    }
    const QString manifest = bundle.filePath(kManifestName);
    if (!scribe.saveDocument(manifest)) {
        qDebug().noquote() << QStringLiteral("Error saving Info.lmpxml file: ") + manifest;
        return nullptr;
    }
    // Ownership passes to the caller only here, once the manifest is saved.
    return made.release();
}
