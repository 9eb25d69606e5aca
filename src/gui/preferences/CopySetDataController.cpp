/*
 * Reads copy sets from XMP files into m_list, binds their keys to shortcuts of the main window and
 * writes them back. A record and its shortcut are tied only by an id: m_shortcuts maps the id held
 * in the record to the QShortcut, so a commit unbinds the records before it deletes them. addList
 * is that commit: unbind, note the old files, take and save the new records, delete what is left
 * over, bind again. Questions about keys are answered from m_list and m_shortcuts, or from the
 * page's working list while m_useWorking is set.
 */
#include "CopySetDataController.h"

#include "CheckedSave.h"
#include "CopySetData.h"
#include "Globals.h"
#include "Prompter.h"
#include "QueueFileEntries.h"
#include "Settings.h"
#include "ShortcutSettingsModel.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QShortcut>
#include <QUrl>

namespace {

constexpr char kCopySetNamespace[] = "marletcopyset";
constexpr char kCopySetPrefix[] = "copyset";

// Not owned: setCurrent puts it here, and the store's destructor clears it if it still points to
// that store.
CopySetDataController *s_current = nullptr;

void logXmpError(const XMP_Error &error)
{
    qDebug().noquote() << QStringLiteral("XMP Error: %1, %2").arg(error.GetID()).arg(QString::fromUtf8(error.GetErrMsg()));
}

// Registering the same URI again is harmless, so save can repeat it. The toolkit may hand back
// another prefix than the one asked for; that does not matter here, because the properties are
// addressed by URI.
void registerCopySetNamespace()
{
    try {
        XQString registered;
        TXMPMeta<XQString>::RegisterNamespace(kCopySetNamespace, kCopySetPrefix, &registered);
    } catch (const XMP_Error &error) {
        logXmpError(error);
    }
}

QString portable(const QKeySequence &key)
{
    return key.toString(QKeySequence::PortableText);
}

// Asks the main window's judge, which is installed at run time. With no judge installed the key
// counts as free and holder is emptied.
bool keyTaken(const QKeySequence &key, QString &holder)
{
    const ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
    if (!window.hotkeyInUse) {
        holder.clear();
        return false;
    }
    return window.hotkeyInUse(key, holder, nullptr);
}

QWidget *mainWindow()
{
    const ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
    return window.window ? window.window() : nullptr;
}

// One file: its settings, key text and layer text; null settings when it is no copy set.
std::unique_ptr<CopySetData> readCopySet(const QFileInfo &entry, const LocaleMapper &names)
{
    const QString fileName = entry.filePath();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("File does not exist or could not be opened: ") + fileName;
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error reading CopySet: ") + fileName;
        return nullptr;
    }
    QString keyText;
    QString layerText;
    auto settings = std::make_unique<Settings>(false);
    try {
        SXMPMeta meta;
        registerXMP(meta);
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XQString prefix;
        // The prefix comes back with its colon, so "mib:" and "settings/" join to the path
        // "mib:settings/" that importXMP gets below.
        if (!SXMPMeta::GetNamespacePrefix(kXMP_NS_TopLevel, &prefix))
            return nullptr;
        XQString value;
        // GetProperty answers false for a missing property and the text stays empty. A file
        // without a key or a layer mode is therefore still a copy set; only missing or unreadable
        // settings reject it.
        if (meta.GetProperty(kCopySetNamespace, "Hotkey", &value, nullptr))
            keyText = QString(value);
        if (meta.GetProperty(kCopySetNamespace, "CopyLayers", &value, nullptr))
            layerText = QString(value);
        if (!meta.DoesPropertyExist(kXMP_NS_TopLevel, "settings")
            || !settings->importXMP(meta, QString(prefix) + QStringLiteral("settings/"),
                                    QString::fromLatin1(kXMP_NS_TopLevel)))
            return nullptr;
    } catch (const XMP_Error &error) {
        logXmpError(error);
        return nullptr;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Unknown XMP Error.");
        return nullptr;
    }
    auto data = std::make_unique<CopySetData>();
    // The file name is the set's name, encoded as queue names are.
    const QString name = QUrl::fromPercentEncoding(entry.completeBaseName().toUtf8());
    data->setName(name);
    // Only the display name is translated. The name stays as decoded from the file, for example
    // "a/b" from "a%2Fb.xmp", because fileOf builds the path from it again.
    data->setDisplayName(names.translate(name));
    data->settings(settings.release());
    if (!keyText.isEmpty())
        data->hotkey(QKeySequence(keyText, QKeySequence::NativeText));
    // Empty or non-numeric text leaves number false and the new record keeps CopyLayersNone. A
    // number such as 7 does reach copyLayers(int), which ignores it as out of range.
    bool number = false;
    const int layers = layerText.toInt(&number);
    if (number)
        data->copyLayers(layers);
    return data;
}

} // namespace

CopySetDataController::CopySetDataController()
    : m_names(copySetHome().qstring(), QStringLiteral("xmp"))
{
    // This must come before load: the toolkit throws when a property is asked for in a namespace
    // it does not know, and readCopySet would then reject the file. The keys come last since they
    // need the loaded records.
    registerCopySetNamespace();
    load();
    registerActions();
}

CopySetDataController::~CopySetDataController()
{
    if (s_current == this)
        s_current = nullptr;
    clearList();
}

CopySetDataController *CopySetDataController::current()
{
    return s_current;
}

void CopySetDataController::setCurrent(CopySetDataController *store)
{
    s_current = store;
}

MString CopySetDataController::copySetHome()
{
    const QString home = globals ? globals->getUserHome().qstring() : QString();
    return MString(home + QStringLiteral("/CopySets"));
}

QString CopySetDataController::fileOf(const QString &name)
{
    return copySetHome().qstring() + u'/' + queuefile::encodedName(name) + QStringLiteral(".xmp");
}

// Deletes the records but not their shortcuts, which stay in m_shortcuts. addList therefore takes
// the keys away first, while the records still hold the ids.
void CopySetDataController::clearList()
{
    qDeleteAll(m_list);
    m_list.clear();
}

// The result is true even when the folder is missing, which simply gives an empty list, or when
// single files were skipped.
bool CopySetDataController::load()
{
    clearList();
    const QDir folder(copySetHome().qstring());
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.xmp")}, QDir::Files | QDir::NoDotAndDotDot,
                                                       QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.isHidden() || !entry.isFile())
            continue;
        // A file that cannot be read as a copy set is skipped and stays on disk. As it has no
        // record in m_list, addList does not count it among the old files to delete.
        if (std::unique_ptr<CopySetData> data = readCopySet(entry, m_names))
            m_list << data.release();
    }
    return true;
}

void CopySetDataController::registerActions()
{
    for (CopySetData *data : std::as_const(m_list)) {
        // Id 0 marks a set that has no key here. Real ids start at 1, so looking up 0 in
        // m_shortcuts finds nothing.
        if (data->hotkey().isEmpty())
            data->hotkeyID(0);
        else
            setCopySetHotkey(data->hotkey(), data, false);
    }
}

bool CopySetDataController::save(CopySetData *data)
{
    if (!data)
        return false;
    XQString packet;
    // A record without settings cannot be stored, so it fails here before any file is touched.
    if (!data->settings() || !data->settings()->writeToString(packet)) {
        qDebug("CopySetDataController::save - Error saving");
        return false;
    }
    const QString fileName = fileOf(data->name());
    QByteArray bytes;
    try {
        // The settings packet is parsed again so that the key and the layer mode can be added
        // beside the settings in the same packet.
        SXMPMeta meta;
        const QByteArray text = QString(packet).toUtf8();
        meta.ParseFromBuffer(text.constData(), XMP_StringLen(text.size()));
        registerCopySetNamespace();
        // The native text form must match the one readCopySet parses, or the key would not survive
        // a restart.
        meta.SetProperty(kCopySetNamespace, "Hotkey",
                         data->hotkey().toString(QKeySequence::NativeText).toUtf8().constData());
        meta.SetProperty(kCopySetNamespace, "CopyLayers", QByteArray::number(int(data->copyLayers())).constData());
        XQString serialised;
        meta.SerializeToBuffer(&serialised, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        bytes = QString(serialised).toUtf8();
    } catch (const XMP_Error &error) {
        logXmpError(error);
        qDebug("CopySetDataController::save - Error saving");
        return false;
    }
    QString error;
    // The bytes are complete before the file is touched, so an XMP error above leaves the former
    // file as it was.
    if (!checkedsave::writeWhole(fileName, bytes, error)) {
        qDebug().noquote() << QStringLiteral("Could not open file: ") + fileName + QStringLiteral(" (") + error + u')';
        qDebug("CopySetDataController::save - Error saving");
        return false;
    }
    return true;
}

// Takes over the records and empties the caller's list, but the list object itself stays the
// caller's. A null or empty list removes all current sets and their files.
void CopySetDataController::addList(QList<CopySetData *> *list)
{
    // An empty key drops the set's shortcut. This has to run before clearList, since the ids that
    // lead to the shortcuts are in the records.
    for (CopySetData *data : std::as_const(m_list))
        setCopySetHotkey(QKeySequence(), data, false);
    // The files a commit before could not delete are deleted with those of the current sets.
    QSet<QString> oldFiles = m_leftFiles;
    // The paths are worked out from the names now, because the records are gone after clearList.
    for (CopySetData *data : std::as_const(m_list))
        oldFiles << fileOf(data->name());
    clearList();

    // The folder is made for the first set the user keeps; without it nothing could be stored.
    const QString home = copySetHome().qstring();
    if (list && !list->isEmpty() && !QFileInfo(home).isDir())
        QDir().mkpath(home);
    QSet<QString> newFiles;
    QStringList unsaved;
    if (list) {
        for (CopySetData *data : std::as_const(*list)) {
            if (!data)
                continue;
            // The record joins the list even if its file cannot be written below, so it still
            // works for the rest of this run.
            m_list << data;
            newFiles << fileOf(data->name());
            if (!save(data))
                unsaved << data->displayName();
        }
        list->clear();
    }
    // With A and B stored and B renamed to C, the old files are A and B, the new ones A and C, and
    // B is left over. If C could not be written, B.xmp stays on disk and is remembered for the
    // next commit.
    m_leftFiles = oldFiles - newFiles;
    if (unsaved.isEmpty()) {
        for (const QString &file : std::as_const(m_leftFiles))
            if (QFileInfo::exists(file) && !QFile::remove(file))
                qDebug().noquote() << QStringLiteral("Could not remove ") + file;
        m_leftFiles.clear();
    } else {
        Prompter::current()->tellWarning(tr("Copy Sets"),
                                         tr("These copy sets could not be saved in %1 and keep their former files: %2")
                                                 .arg(QDir::toNativeSeparators(home), unsaved.join(QStringLiteral(", "))));
    }
    // Runs after all records are in the list, so that list order decides which of two sets with
    // one key gets it. A refused set loses the key in memory only; its file was written before and
    // still has it.
    registerActions();
}

CopySetData *CopySetDataController::getData(int position) const
{
    return position >= 0 && position < m_list.size() ? m_list.at(position) : nullptr;
}

// Takes the shortcut out of the map before deleting it, so the map does not keep a dangling
// pointer. The record's id is left stale, and setCopySetHotkey overwrites it right after each
// call.
void CopySetDataController::dropShortcut(CopySetData *data)
{
    if (data->hotkeyID() == -1)
        return;
    if (QShortcut *shortcut = m_shortcuts.take(data->hotkeyID())) {
        disconnect(shortcut, nullptr, data, nullptr);
        delete shortcut;
    }
}

bool CopySetDataController::setCopySetHotkey(const QKeySequence &key, CopySetData *data, bool)
{
    QWidget *window = mainWindow();
    // Without a record, globals or a main window nothing is changed; the record keeps both its key
    // and its id.
    if (!data || !globals || !window)
        return false;
    QString holder;
    // This store first, so that sets registered before the window knew of the store count too.
    if (!key.isEmpty() && (hotkeyInUse(key, holder) || keyTaken(key, holder))) {
        // A set's own registered shortcut is no other holder.
        const bool own = data->hotkeyID() > 0 && m_shortcuts.contains(data->hotkeyID())
                         && m_shortcuts.value(data->hotkeyID())->key() == key;
        // When a set is given the key it already has, the conflict found is its own shortcut. It
        // then goes on, and the shortcut is dropped and made anew under a new id.
        if (!own) {
            qDebug().noquote() << QStringLiteral("The shortcut ") + portable(key) + QStringLiteral("is in use by ") + holder;
            dropShortcut(data);
            data->hotkey(QKeySequence());
            data->hotkeyID(0);
            return false;
        }
    }
    // The old shortcut goes before the new one is made: two shortcuts with one key in the same
    // window would be ambiguous to Qt, and neither would fire normally.
    dropShortcut(data);
    data->hotkey(key);
    if (key.isEmpty()) {
        data->hotkeyID(-1);
        return true;
    }
    qDebug().noquote() << QStringLiteral("Trying to set copyset shortcut ") + portable(key) + QStringLiteral(" for ") + data->name();
    auto *shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WindowShortcut);
    // The counter only goes up from 1, so a real id does not collide with the markers -1 and 0 or
    // with the id of a shortcut already dropped.
    const int id = m_nextId++;
    data->hotkeyID(id);
    data->shortcut(shortcut);
    m_shortcuts.insert(id, shortcut);
    return true;
}

bool CopySetDataController::hotkeyInUse(const QKeySequence &key, QString &userName)
{
    userName.clear();
    // Outside the working mode only registered shortcuts count, not the keys in the records. That
    // is why registerActions can go through the list and find a key free until the first set has
    // bound it.
    if (!m_useWorking) {
        for (QShortcut *shortcut : std::as_const(m_shortcuts)) {
            if (shortcut->key() == key) {
                userName = copySetNameForHotkey(key);
                return true;
            }
        }
        return false;
    }
    // In working mode without a list, no key counts as held by a copy set.
    if (!m_working || key.isEmpty())
        return false;
    for (CopySetData *data : std::as_const(*m_working)) {
        if (data && data->hotkey() == key) {
            userName = QStringLiteral("CopySet|") + data->displayName();
            return true;
        }
    }
    return false;
}

// The first match in list order gives the name, for example "CopySet|Web" for the display name
// "Web". An empty key matches no set.
QString CopySetDataController::copySetNameForHotkey(const QKeySequence &key)
{
    if (!m_useWorking) {
        for (CopySetData *data : std::as_const(m_list))
            if (data->hotkey() == key && !key.isEmpty())
                return QStringLiteral("CopySet|") + data->displayName();
        return QString();
    }
    if (!m_working || key.isEmpty())
        return QString();
    for (CopySetData *data : std::as_const(*m_working))
        if (data && data->hotkey() == key)
            return QStringLiteral("CopySet|") + data->displayName();
    return QString();
}

// The name is the bare display name without "CopySet|", and the first set that has it is changed.
// An unknown name does nothing.
void CopySetDataController::setHotkeyForCopySet(const QString &name, const QKeySequence &key)
{
    if (!m_useWorking) {
        for (CopySetData *data : std::as_const(m_list)) {
            if (data->displayName() == name) {
                setCopySetHotkey(key, data, false);
                return;
            }
        }
        return;
    }
    if (!m_working)
        return;
    for (CopySetData *data : std::as_const(*m_working)) {
        if (data && data->displayName() == name) {
            // A working copy only gets the value. No shortcut is made until the page commits and
            // registerActions runs.
            data->hotkey(key);
            return;
        }
    }
}

// Changes the record alone, without a conflict check or a shortcut; CopySetDataModel::setData has
// dealt with conflicts before it calls this.
void CopySetDataController::setItemHotkey(CopySetData *data, const QKeySequence &key)
{
    if (data && data->hotkey() != key)
        data->hotkey(key);
}
