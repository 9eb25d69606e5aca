/*
 * Keeps named actions and their keys in two containers that must change together: the list of
 * names gives the row order, and the map holds the entry found by each name. Edits and files give
 * keys through an entry's setKey, which passes them on to the action, while copyFrom only stores
 * them. Of these ways only the edit path, setData, looks for another holder of the key and asks
 * before taking it over. Callbacks installed by the main window widen that search, and each is
 * tested before it is called, so the table also works without them.
 */
#include "ShortcutSettingsModel.h"

#include "CheckedSave.h"
#include "Globals.h"
#include "Prompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>

namespace {

// A key as the table's callers hand it over: a key sequence as it is, a text in the native form
// (which takes the portable modifier names as well), anything else through its portable text.
QKeySequence keyOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QKeySequence)
        return value.value<QKeySequence>();
    if (value.metaType().id() == QMetaType::QString)
        return QKeySequence(value.toString(), QKeySequence::NativeText);
    return QKeySequence(value.toString(), QKeySequence::PortableText);
}

} // namespace

bool askToTakeKeyFrom(const QString &holder)
{
    // A bar marks a holder outside the table. "Batch|Web" splits at the first bar into the kind
    // "Batch" and the name "Web"; a later bar stays part of the name. A plain action name is shown
    // whole.
    const bool elsewhere = holder.contains(u'|');
    const QString holderName = elsewhere ? holder.section(u'|', 1) : holder;
    const ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
    const std::optional<bool> replace = Prompter::current()->askRememberedWarning(
            QCoreApplication::translate("QObject", "Replace existing shortcut?"),
            QCoreApplication::translate("ShortcutSettingsModel", "This shortcut is already assigned to %1").arg(holderName),
            QStringLiteral("ShortcutInUse"), QCoreApplication::translate("ShortcutSettingsModel", "Replace"),
            window.window ? window.window() : nullptr);
    // No answer counts as a refusal, so the key stays with its holder.
    if (!replace.value_or(false))
        return false;
    // The empty key sequence frees the queue or copy set. This happens before the caller gives the
    // key away, so the two never hold it together.
    if (elsewhere && window.setHotkeyForQueue)
        window.setHotkeyForQueue(holder.section(u'|', 0, 0), holderName, QKeySequence());
    return true;
}

ShortcutModelNeighbours &ShortcutModelNeighbours::installed()
{
    // Created at the first call and shared from then on. It is handed out by reference, so
    // callbacks set through it are seen by every table.
    static ShortcutModelNeighbours neighbours;
    return neighbours;
}

ShortcutSettingsItem::ShortcutSettingsItem(int row, const QString &name, const QKeySequence &key,
                                           const QString &displayName, QAction *action)
    : m_row(row), m_action(action), m_name(name), m_key(key), m_displayName(displayName)
{
}

void ShortcutSettingsItem::setKey(const QKeySequence &key)
{
    m_key = key;
    // The action is held by a QPointer, which becomes null when the action is destroyed; the entry
    // then still keeps its key.
    if (m_action)
        m_action->setShortcut(key);
}

ShortcutSettingsModel::ShortcutSettingsModel(QObject *parent) : QAbstractItemModel(parent) {}

void ShortcutSettingsModel::addAction(QAction *action, const QString &name, const QString &displayName)
{
    if (!action)
        return;
    auto found = m_items.find(name);
    // For a known name the stored key wins: with Ctrl+K stored, an action arriving with Ctrl+J
    // leaves with Ctrl+K. The display name passed in is not used in this case.
    if (found != m_items.end()) {
        found->setAction(action);
        action->setShortcut(found->keySeq());
        return;
    }
    // The new row is the old number of names, and it has to be announced before either container
    // grows, because rowCount and index answer from them.
    const int row = int(m_names.size());
    beginInsertRows(QModelIndex(), row, row);
    m_names << name;
    m_items.insert(name, ShortcutSettingsItem(0, name, action->shortcut(),
                                              displayName.isEmpty() ? name : displayName, action));
    endInsertRows();
}

QAction *ShortcutSettingsModel::getAction(const QString &name) const
{
    const auto found = m_items.constFind(name);
    return found == m_items.constEnd() ? nullptr : found->action();
}

// Neither checks for clashes nor tells the views. A caller that changes a table on display has to
// emit dataChanged itself.
int ShortcutSettingsModel::setKeyforAction(const QString &name, const QKeySequence &key)
{
    auto found = m_items.find(name);
    if (found == m_items.end())
        return -1;
    found->setKey(key);
    return 0;
}

// Reads the other table through its model interface, using the user role, which gives raw values
// instead of display texts. The other table must not be this one, since the own entries are
// cleared before the first read.
void ShortcutSettingsModel::copyFrom(const ShortcutSettingsModel &other)
{
    // A reset rather than the one announcement of changed cells: the number of rows changes too.
    beginResetModel();
    m_names.clear();
    m_items.clear();
    for (int row = 0; row < other.rowCount(); ++row) {
        const QString name = other.data(other.index(row, 0), Qt::UserRole).toString();
        const QVariant keyValue = other.data(other.index(row, 1), Qt::UserRole);
        const QKeySequence key = keyValue.metaType().id() == QMetaType::QKeySequence
                                         ? keyValue.value<QKeySequence>()
                                         : QKeySequence(keyValue.toString(), QKeySequence::PortableText);
        // Column 2 carries the action's address as an integer, so it is cast back the same way. A
        // null action travels as 0.
        auto *action = reinterpret_cast<QAction *>(other.data(other.index(row, 2), Qt::UserRole).value<quintptr>());
        // Column 3 lies beyond columnCount, but index accepts it. It gives the display name with
        // its doubled ampersands, which column 0 would show as single ones.
        const QString displayName = other.data(other.index(row, 3), Qt::UserRole).toString();
        m_names.insert(row, name);
        m_items.insert(name, ShortcutSettingsItem(row, name, key, displayName, action));
    }
    endResetModel();
    m_dirty = true;
}

void ShortcutSettingsModel::resetToDefaults()
{
    const ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
    ShortcutSettingsModel *defaults = window.defaultShortcuts ? window.defaultShortcuts() : nullptr;
    if (!defaults)
        return;
    copyFrom(*defaults);
    // The built-in keys are in force at once, as every other change of a table is: a table that
    // showed them while the actions kept the keys of before would judge clashes by keys no action
    // has, and lose the actions' keys at the next start.
    for (ShortcutSettingsItem &item : m_items)
        item.setKey(item.keySeq());
}

void ShortcutSettingsModel::clearKey(const QModelIndex &index)
{
    // The index must lie in column 1: setData turns down other columns, and the key would stay.
    setData(index, QString(), Qt::EditRole);
}

QString ShortcutSettingsModel::hotkeyFile()
{
    if (!globals || globals->getUserHome().isEmpty())
        return QString();
    return globals->getUserHome().qstring() + QStringLiteral("/hotkeys.xml");
}

void ShortcutSettingsModel::readKeys()
{
    const QString path = hotkeyFile();
    if (!path.isEmpty())
        readKeys(path);
    // The overload marks the table dirty after a successful read, but keys that just came from the
    // home file need no writing back, so the flag is cleared afterwards.
    m_dirty = false;
}

bool ShortcutSettingsModel::readKeys(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("No custom shortcuts found at %s", path.toLocal8Bit().constData());
        return false;
    }
    // The whole document first: a file that is not well-formed changes nothing.
    QList<QPair<QString, QString>> actions;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Action"))
            actions << qMakePair(xml.attributes().value(QLatin1String("name")).toString(),
                                 xml.attributes().value(QLatin1String("keysequence")).toString());
    }
    if (xml.hasError())
        return false;
    // These start as an empty range: any row is below INT_MAX and above -1, so the first match
    // sets both ends.
    int first = INT_MAX;
    int last = -1;
    for (const auto &[name, keyText] : actions) {
        auto found = m_items.find(name);
        if (found == m_items.end())
            continue;
        found->setKey(QKeySequence(keyText, QKeySequence::PortableText));
        const int row = int(m_names.indexOf(name));
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // One signal covers the span between the outermost changed rows. Matches in rows 2 and 7
    // announce 2 to 7, including untouched rows between them; with no match, last is still -1 and
    // nothing is sent.
    if (last >= 0)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    m_dirty = true;
    return true;
}

bool ShortcutSettingsModel::writeKeys()
{
    const QString path = hotkeyFile();
    // Without a user home the path is empty and nothing is written. That counts as a failure, so
    // the table stays dirty.
    const bool written = !path.isEmpty() && writeKeys(path);
    m_dirty = !written;
    return written;
}

// Leaves the dirty flag alone, so exporting to a file of the user's choice does not count as
// saving the home file.
bool ShortcutSettingsModel::writeKeys(const QString &path) const
{
    if (m_items.isEmpty())
        return true;
    // A file the user made read-only is left as it is: the save file would replace it all the same.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable()) {
        qWarning().noquote() << QStringLiteral("Could not write the shortcuts to ") + path + QStringLiteral(": it is read-only");
        return false;
    }
    // The document type is the file's first line: the writer would put a line break before it.
    QString document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeDTD(QStringLiteral("<!DOCTYPE Hotkeys>"));
    xml.writeStartElement(QStringLiteral("Hotkeys"));
    // The map is walked in the order of its keys, so the file lists actions sorted by name, not by
    // row. Reading finds entries by name and does not depend on the order.
    for (const ShortcutSettingsItem &item : m_items) {
        xml.writeStartElement(QStringLiteral("Action"));
        xml.writeAttribute(QStringLiteral("name"), item.name());
        // The portable form does not change with the platform or the language, and readKeys parses
        // the same form.
        xml.writeAttribute(QStringLiteral("keysequence"), item.keySeq().toString(QKeySequence::PortableText));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // Trimming removes the line break that automatic formatting puts before the first line; one
    // final newline is added back.
    document = document.trimmed() + u'\n';
    QString error;
    if (xml.hasError() || !checkedsave::writeWhole(path, document.toUtf8(), error)) {
        qWarning().noquote() << QStringLiteral("Could not write the shortcuts to ") + path + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

QModelIndex ShortcutSettingsModel::index(int row, int column, const QModelIndex &parent) const
{
    // Allows four columns although columnCount reports three: views stay within the three, while
    // copyFrom can still ask for the display name in column 3.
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
    // The table is flat, so a valid parent has no rows. The count comes from the map but equals
    // the number of names as long as both change together.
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

// The pointer leads into the map and holds only until the entries change, so use it at once and do
// not keep it.
const ShortcutSettingsItem *ShortcutSettingsModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_names.size())
        return nullptr;
    const auto found = m_items.constFind(m_names.at(index.row()));
    return found == m_items.constEnd() ? nullptr : &*found;
}

QVariant ShortcutSettingsModel::data(const QModelIndex &index, int role) const
{
    const ShortcutSettingsItem *item = itemAt(index);
    if (!item)
        return QVariant();
    switch (index.column()) {
    case 0:
        // Action texts double an ampersand to show one: "Cut && Paste" becomes "Cut & Paste" here.
        // The user role returns the unique name instead, by which entries are found.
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

// The window's answer replaces the search in this table when its callback is installed; the two
// are not combined. True means the key is taken and the holder is filled in.
bool ShortcutSettingsModel::holderTakes(const QKeySequence &key, QString &holder)
{
    const ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
    if (window.hotkeyInUse)
        return window.hotkeyInUse(key, holder, this);
    holder = keyInUse(key);
    return !holder.isEmpty();
}

void ShortcutSettingsModel::giveKey(const QModelIndex &index, const QKeySequence &key)
{
    // The bracket operator would insert an entry for an unknown name, so the row must have been
    // checked first, as setData does with itemAt.
    m_items[m_names.at(index.row())].setKey(key);
    emit dataChanged(index, index);
}

bool ShortcutSettingsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != 1 || !itemAt(index))
        return false;
    const QKeySequence key = keyOf(value);
    QString holder;
    if (!holderTakes(key, holder)) {
        giveKey(index, key);
        return true;
    }
    if (!askToTakeKeyFrom(holder))
        return false;
    // A holder with a bar was already freed by askToTakeKeyFrom. An action is freed here by a
    // nested call that sets its key to none, which also updates its row in the views.
    if (!holder.contains(u'|')) {
        const int row = int(m_names.indexOf(holder));
        // A holder not listed in this table gives row -1 and is left alone.
        if (row >= 0)
            setData(this->index(row, 1), QVariant::fromValue(QKeySequence()), Qt::EditRole);
    }
    giveKey(index, key);
    return true;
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

Qt::ItemFlags ShortcutSettingsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only the key column can be selected and edited; the others are shown enabled but read-only.
    if (index.column() == 1)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}
