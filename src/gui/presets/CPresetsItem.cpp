/*
 * Items form a tree of owned children in which paths, translations and settings are worked out on
 * demand instead of being stored complete. A path is built by climbing to the root, so moving or
 * renaming a folder node shows in its descendants' paths at once. Settings pass from disk through
 * loadSettings() into the item, are edited in memory, and leave through saveSettings(), which
 * forgets them again. The folder flag decides whether an item has a translation mapper or settings
 * to offer.
 */
#include "CPresetsItem.h"

#include "CheckedSave.h"
#include "Globals.h"
#include "LocaleMapper.h"
#include "PresetsHome.h"
#include "Settings.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <memory>

namespace {
QString userHomePrefix()
{
    return (globals ? globals->getUserHome().qstring() : QString()) + QLatin1Char('/');
}

// Preset files are read whole; a settings packet is far below this.
constexpr qint64 kMaxPresetBytes = qint64(64) << 20;
} // namespace

CPresetsItem::CPresetsItem(const QString &name, CPresetsItem *parent, Settings *settings)
    : m_settings(settings), m_name(name), m_parent(parent)
{
}

CPresetsItem::~CPresetsItem()
{
    delete m_settings;
    delete m_localeMapper;
    qDeleteAll(m_children);
}

void CPresetsItem::addChild(CPresetsItem *child)
{
    // The list holds a raw pointer that the destructor deletes. For a second child setFolder()
    // returns early, so the mapper made for the first one stays.
    m_children.append(child);
    setFolder(true);
}

void CPresetsItem::setFolder(bool folder)
{
    if (folder == m_isFolder)
        return;
    // The flag must be switched before the mapper is made: filePath() adds ".xmp" while the item
    // still counts as a preset, and the mapper would be given a file name instead of the
    // directory.
    delete m_localeMapper;
    m_localeMapper = nullptr;
    m_isFolder = folder;
    if (folder)
        m_localeMapper = new LocaleMapper(filePath(), QStringLiteral("xmp"));
}

int CPresetsItem::row() const
{
    // The search is linear in the number of siblings, and gives -1 for an item whose parent has
    // not yet received it through addChild().
    return m_parent ? int(m_parent->m_children.indexOf(const_cast<CPresetsItem *>(this))) : 0;
}

QString CPresetsItem::path() const
{
    // The recursion ends here and ignores the root's name. A preset "Portrait" in a folder
    // "People" under the root gives presetsHome() + "/People/Portrait".
    if (!m_parent)
        return presetsHome();
    return m_parent->path() + QLatin1Char('/') + m_name;
}

QString CPresetsItem::filePath() const
{
    return m_isFolder ? path() : path() + QStringLiteral(".xmp");
}

QString CPresetsItem::fileName() const
{
    return m_isFolder ? m_name : m_name + QStringLiteral(".xmp");
}

QString CPresetsItem::relativePath() const
{
    QString relative = path();
    return relative.remove(userHomePrefix(), Qt::CaseSensitive);
}

LocaleMapper *CPresetsItem::localeMapper() const
{
    // A preset has no mapper of its own, so the climb normally ends at its folder; null remains
    // when nothing up to the root has one, and displayName() then shows the plain name.
    for (const CPresetsItem *item = this; item; item = item->m_parent) {
        if (item->m_localeMapper)
            return item->m_localeMapper;
    }
    return nullptr;
}

QString CPresetsItem::displayName() const
{
    const LocaleMapper *mapper = localeMapper();
    return mapper ? mapper->translate(m_name) : m_name;
}

Settings *CPresetsItem::settings()
{
    if (m_isFolder)
        return nullptr;
    if (!m_settings)
        m_settings = loadSettings(path());
    return m_settings;
}

Settings *CPresetsItem::loadSettings(const QString &path)
{
    const QString fileName = path + QStringLiteral(".xmp");
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("File does not exist or could not be opened: ") + fileName;
        return nullptr;
    }
    // A preset file is outside data: an oversized one is not read into memory.
    const QByteArray bytes = file.size() > kMaxPresetBytes ? QByteArray() : file.readAll();
    file.close();
    // One test covers an empty file, a failed read and a file above the size limit, since all
    // three leave no bytes.
    if (bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error reading Presets: ") + fileName;
        return nullptr;
    }
    // The unique pointer frees the half-filled settings on every early return and exception below;
    // only release() at the end hands them to the caller.
    auto settings = std::make_unique<Settings>();
    try {
        SXMPMeta meta;
        registerXMP(meta);
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XQString prefix;
        if (!SXMPMeta::GetNamespacePrefix(kXMP_NS_TopLevel, &prefix))
            return nullptr;
        if (!meta.DoesPropertyExist(kXMP_NS_TopLevel, "settings"))
            return nullptr;
        // The import needs the property path with its namespace prefix: a prefix "abc:" would give
        // "abc:settings/".
        if (!settings->importXMP(meta, QString(prefix) + QStringLiteral("settings/"),
                                 QString::fromLatin1(kXMP_NS_TopLevel)))
            return nullptr;
    } catch (const XMP_Error &error) {
        qDebug().noquote() << QStringLiteral("XMP Error: %1, %2").arg(error.GetID()).arg(QString::fromUtf8(error.GetErrMsg()));
        return nullptr;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Unknown XMP Error.");
        return nullptr;
    }
    // Settings without any layer are nothing a preset can apply.
    if (settings->numLayers() == 0)
        return nullptr;
    return settings.release();
}

bool CPresetsItem::saveSettings()
{
    // Nothing is loaded here: an item whose settings were never read or given has nothing to save.
    if (!m_settings)
        return false;
    XQString text;
    if (!m_settings->writeToString(text))
        return false;
    const QString fileName = path() + QStringLiteral(".xmp");
    QString error;
    const bool written = checkedsave::writeWhole(fileName, QString(text).toUtf8(), error);
    if (!written)
        qDebug().noquote() << QStringLiteral("Error writing new Preset: ") + fileName + QStringLiteral(" (") + error + QLatin1Char(')');
    // The settings go even when the write failed, so the unsaved edits are lost and pointers
    // obtained from settings() dangle. A failed writeToString() returned earlier and keeps them.
    delete m_settings;
    m_settings = nullptr;
    return written;
}

bool CPresetsItem::createFolder()
{
    bool made = false;
    if (m_parent) {
        QDir parentDir(m_parent->path());
        // QDir::mkdir makes a single level and fails when the directory is already there, so false
        // can also mean that it existed.
        made = parentDir.exists() && parentDir.mkdir(m_name);
    }
    // Done after mkdir, so that the mapper is given a directory that may already exist, and done
    // even when nothing was made.
    setFolder(true);
    return made;
}
