/*
 * Keeps named actions and their key sequences as a table for Qt's item views and writes that table
 * out as XML. The entries live in a map keyed by name, while a separate list of names gives the
 * row order, so a cell is resolved from row to name to entry. addAction extends both containers
 * together, which keeps their sizes equal. A key set on an entry reaches its QAction in the same
 * call. Saving builds the whole text in memory before the target file is replaced.
 */
#include "ShortcutSettingsModel.h"

#include "Globals.h"

#include <QAction>
#include <QDebug>
#include <QSaveFile>
#include <QXmlStreamWriter>

ShortcutSettingsItem::ShortcutSettingsItem(int row, const QString &name, const QKeySequence &key,
                                           const QString &displayName, QAction *action)
    : m_row(row), m_action(action), m_name(name), m_key(key), m_displayName(displayName)
{
}

// The action is held by a QPointer, which turns null when the action is destroyed; the entry then
// still keeps its key.
void ShortcutSettingsItem::setKey(const QKeySequence &key)
{
    m_key = key;
    if (m_action)
        m_action->setShortcut(key);
}

ShortcutSettingsModel::ShortcutSettingsModel(QObject *parent) : QAbstractItemModel(parent) {}

void ShortcutSettingsModel::addAction(QAction *action, const QString &name, const QString &displayName)
{
    if (!action)
        return;
    // For a known name the stored key wins over the one the action brings. No row is inserted, and
    // the display name passed in is not used.
    auto found = m_items.find(name);
    if (found != m_items.end()) {
        found->setAction(action);
        action->setShortcut(found->keySeq());
        return;
    }
    // The new row goes at the end: with two names present it is row 2. The view must be told
    // before either container changes, hence the begin and end calls around both.
    const int row = int(m_names.size());
    beginInsertRows(QModelIndex(), row, row);
    m_names << name;
    m_items.insert(name, ShortcutSettingsItem(0, name, action->shortcut(),
                                              displayName.isEmpty() ? name : displayName, action));
    endInsertRows();
}

// Null means either an unknown name or an entry whose action has been destroyed.
QAction *ShortcutSettingsModel::getAction(const QString &name) const
{
    const auto found = m_items.constFind(name);
    return found == m_items.constEnd() ? nullptr : found->action();
}

int ShortcutSettingsModel::setKeyforAction(const QString &name, const QKeySequence &key)
{
    auto found = m_items.find(name);
    if (found == m_items.end())
        return -1;
    found->setKey(key);
    return 0;
}

// Without globals or a user home nothing is written and the result is false, yet the dirty flag is
// cleared all the same.
bool ShortcutSettingsModel::writeKeys()
{
    bool written = false;
    if (globals && !globals->getUserHome().isEmpty())
        written = writeKeys(globals->getUserHome().qstring() + QStringLiteral("/hotkeys.xml"));
    m_dirty = false;
    return written;
}

bool ShortcutSettingsModel::writeKeys(const QString &path) const
{
    // An empty table counts as success and leaves an existing file as it is.
    if (m_items.isEmpty())
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning().noquote() << QStringLiteral("Could not write the shortcuts to ") + path + QStringLiteral(": ") +
                                        file.errorString();
        return false;
    }
    // The document type is the file's first line: the writer would put a line break before it.
    QString document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeDTD(QStringLiteral("<!DOCTYPE Hotkeys>"));
    xml.writeStartElement(QStringLiteral("Hotkeys"));
    // The map iterates in name order, so the file is sorted by name and not by row. PortableText
    // keeps the key's spelling independent of platform and language.
    for (const ShortcutSettingsItem &item : m_items) {
        xml.writeStartElement(QStringLiteral("Action"));
        xml.writeAttribute(QStringLiteral("name"), item.name());
        xml.writeAttribute(QStringLiteral("keysequence"), item.keySeq().toString(QKeySequence::PortableText));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // Trimming drops the line break the writer puts before the document type. This must wait until
    // the last element is closed, because the writer appends to this same string.
    document = document.trimmed() + u'\n';
    const QByteArray bytes = document.toUtf8();
    // The order matters: commit runs only after every byte was accepted. On an earlier failure
    // QSaveFile discards its temporary file and the previous one stays in place.
    if (xml.hasError() || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << QStringLiteral("Could not write the shortcuts to ") + path + QStringLiteral(": ") +
                                        file.errorString();
        return false;
    }
    return true;
}

// Column 3 is accepted here although columnCount reports 3 columns: views show 0 to 2, while code
// can still ask for the raw display name.
QModelIndex ShortcutSettingsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_names.size() || column < 0 || column >= 4)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex ShortcutSettingsModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int ShortcutSettingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int ShortcutSettingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

bool ShortcutSettingsModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid();
}

// The pointer leads into the map, so it must not be kept across a change of the table.
const ShortcutSettingsItem *ShortcutSettingsModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_names.size())
        return nullptr;
    const auto found = m_items.constFind(m_names.at(index.row()));
    return found == m_items.constEnd() ? nullptr : &*found;
}

// DisplayRole gives text for the screen, UserRole the raw value. An action text escapes an
// ampersand by doubling it, so "Cut && Paste" is shown as "Cut & Paste"; column 3 returns it
// unaltered.
QVariant ShortcutSettingsModel::data(const QModelIndex &index, int role) const
{
    const ShortcutSettingsItem *item = itemAt(index);
    if (!item)
        return QVariant();
    switch (index.column()) {
    case 0:
        if (role == Qt::DisplayRole)
            return QString(item->displayName()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (role == Qt::UserRole)
            return item->name();
        break;
    case 1:
        if (role == Qt::DisplayRole)
            return item->keySeq().isEmpty() ? tr("( none )") : QVariant(item->keySeq());
        if (role == Qt::UserRole)
            return item->keySeq();
        break;
    // The action travels as an integer holding its address; 0 stands for no action.
    case 2:
        if (role == Qt::UserRole)
            return QVariant::fromValue(quintptr(item->action()));
        break;
    case 3:
        if (role == Qt::UserRole)
            return item->displayName();
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant ShortcutSettingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Action");
    if (section == 1)
        return tr("Shortcut");
    return QVariant();
}

// Only the key column can be selected and edited; the other cells are merely enabled.
Qt::ItemFlags ShortcutSettingsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 1)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}
