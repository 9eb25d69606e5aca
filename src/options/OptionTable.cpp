/*
 * Registers options in a fixed array of nodes and turns an (id, group) key into the node's index,
 * which is its place in registration order. The add methods all go through addNode, which checks
 * the request, allocates the node and files its index under the key and its id under the name.
 * finalize then runs once: layOut assigns a byte offset to each index, and the default list is
 * built and filled from the nodes. The text and flag getters take an index, so a caller that holds
 * a key goes through lookUp first.
 */
#include "OptionTable.h"

#include "BaseOptionList.h"
#include "MAssert.h"

#include <QDebug>

OptionTable::OptionTable()
{
    // An offset of -1 marks a slot that has not been laid out. The node and type arrays are
    // cleared by their own initialisers, but this array has none.
    m_offsets.fill(-1);
}

OptionTable::~OptionTable()
{
    // The default list refers to the table; it goes first.
    m_defaultList.reset();
    for (int i = 0; i < m_count; ++i) {
        BaseNode *n = m_nodes[size_t(i)];
        if (!n)
            continue;
        // The nodes have no virtual destructor, so each must be deleted as the type it was created
        // with. Deleting a string or variant node through BaseNode would be undefined behaviour.
        switch (n->type) {
        case eInt: delete static_cast<IntNode *>(n); break;
        case eDouble: delete static_cast<DoubleNode *>(n); break;
        case eBool: delete static_cast<BoolNode *>(n); break;
        case eString: delete static_cast<StringNode *>(n); break;
        case eVariant: delete static_cast<VariantNode *>(n); break;
        default: delete n; break;
        }
    }
}

bool OptionTable::checkGrowth(int /*key*/) const
{
    // The capacity is fixed: lists size their presence bitmaps and value blocks from the table
    // once, and the node and offset arrays are allocated with the table.
    return m_count < kCapacity;
}

// Gives the same answer as lookUp but without a debug line for a negative key. addNode uses it to
// detect a repeated key.
int OptionTable::indexOf(int id, int group) const
{
    // The sign bit survives the OR if either number is negative, so one test covers both: id 5
    // with group -1 gives -1.
    if ((id | group) < 0)
        return -1;
    // Both numbers must be small for the dense arrays. Group 0 with id 20000 goes to the hash.
    // addNode chooses by the same condition, and the two must stay identical or registered options
    // would not be found.
    if (group < kDenseGroups && id < kDenseIds) {
        if (size_t(group) < m_dense.size() && size_t(id) < m_dense[size_t(group)].size())
            return m_dense[size_t(group)][size_t(id)];
        // A miss here is final and the hash need not be asked, because addNode never files a small
        // key there.
        return -1;
    }
    const auto it = m_sparse.find(key(id, group));
    return it == m_sparse.end() ? -1 : it->second;
}

// The out-of-line branch of the inline lookUp, which keeps the logging out of the header.
int OptionTable::lookUpNegative(int id, int group) const
{
    qDebug() << "id or owner < in lookup" << id << group;
    return -1;
}

// All checks come before the allocation, so a refused option leaves no node behind and uses up no
// index. Node and type must belong together, because the destructor and finalize cast the node by
// its type code alone.
template <typename Node, typename T>
bool OptionTable::addNode(const char *operation, int type, int id, int group, const QString &name,
                          const QString &displayName, const QString &section,
                          const QString &description, const QString &stage, const T &defaultValue,
                          unsigned int flags)
{
    // The sum only mirrors the key the capacity check is asked with; it is computed unsigned so
    // that large keys cannot overflow.
    if (!checkGrowth(int(unsigned(id) + unsigned(group)))) {
        qDebug().noquote() << QStringLiteral("%1() - no room left in the option table")
                                  .arg(QLatin1String(operation));
        return false;
    }
    if ((id | group) < 0) {
        // Lookups refuse negative keys, so such an option could never be reached.
        qDebug().noquote() << QStringLiteral("%1() - negative id or group for option %2: %3, %4")
                                  .arg(QLatin1String(operation), name)
                                  .arg(id)
                                  .arg(group);
        return false;
    }
    if (indexOf(id, group) >= 0)
        qFatal("Tried to index the same option twice: %s", name.toLocal8Bit().constData());
    if (m_final)
        qFatal("Tried to add an index to a final table: %s", name.toLocal8Bit().constData());
    // Names are unique only within a group, so the same name may be registered again under another
    // group.
    if (m_names.contains(qMakePair(name, group))) {
        qDebug().noquote() << QStringLiteral("Option group - ") + section +
                                  QStringLiteral(" - already contains an option with name - ") + name;
        qDebug().noquote() << "  Option was not registered.";
        return false;
    }

    auto *node = new Node;
    node->name = name;
    node->displayName = displayName;
    node->section = section;
    node->description = description;
    node->stage = stage;
    node->defaultValue = defaultValue;
    node->flags = flags;
    node->id = id;
    node->group = group;
    node->type = type;

    // Indexes are handed out without gaps, so slots 0 to m_count - 1 are filled and the rest stay
    // null.
    const int index = m_count;
    if (group < kDenseGroups && id < kDenseIds) {
        if (m_dense.size() <= size_t(group))
            m_dense.resize(size_t(group) + 1);
        std::vector<qint16> &ids = m_dense[size_t(group)];
        // Ids that are skipped must read as unregistered. If id 5 is the first one in a group, the
        // slots for 0 to 4 are filled with -1.
        if (ids.size() <= size_t(id))
            ids.resize(size_t(id) + 1, qint16(-1));
        // An index always fits in 16 bits, since the capacity of 2048 is far below 32767. Raising
        // the capacity past that would need a wider element type.
        ids[size_t(id)] = qint16(index);
    } else {
        m_sparse.emplace(key(id, group), index);
    }
    m_nodes[size_t(index)] = node;
    m_types[size_t(index)] = quint8(type);
    ++m_count;
    // The name leads to the id, not to the index, so idFromName must be followed by lookUp to
    // reach the node.
    m_names.insert(qMakePair(name, group), id);
    return true;
}

bool OptionTable::addInt(int id, int group, const QString &name, const QString &displayName,
                         const QString &section, const QString &description, const QString &stage,
                         int defaultValue, int /*reference*/, unsigned int flags)
{
    return addNode<IntNode>("addInt", eInt, id, group, name, displayName, section, description,
                            stage, defaultValue, flags);
}

bool OptionTable::addDouble(int id, int group, const QString &name, const QString &displayName,
                            const QString &section, const QString &description,
                            const QString &stage, double defaultValue, int /*reference*/,
                            unsigned int flags)
{
    return addNode<DoubleNode>("addDouble", eDouble, id, group, name, displayName, section,
                               description, stage, defaultValue, flags);
}

bool OptionTable::addBool(int id, int group, const QString &name, const QString &displayName,
                          const QString &section, const QString &description, const QString &stage,
                          bool defaultValue, int /*reference*/, unsigned int flags)
{
    return addNode<BoolNode>("addBool", eBool, id, group, name, displayName, section, description,
                             stage, defaultValue, flags);
}

bool OptionTable::addString(int id, int group, const QString &name, const QString &displayName,
                            const QString &section, const QString &description,
                            const QString &stage, const QString &defaultValue, int /*reference*/,
                            unsigned int flags)
{
    return addNode<StringNode>("addString", eString, id, group, name, displayName, section,
                               description, stage, defaultValue, flags);
}

bool OptionTable::addVariant(int id, int group, const QString &name, const QString &displayName,
                             const QString &section, const QString &description,
                             const QString &stage, const QVariant &defaultValue,
                             int /*reference*/, unsigned int flags)
{
    return addNode<VariantNode>("addVariant", eVariant, id, group, name, displayName, section,
                                description, stage, defaultValue, flags);
}

// Values are grouped by width so that ints sit on four-byte and doubles on eight-byte
// boundaries: bools, then the record positions of strings and variants, then ints, then
// doubles, each class in registration order.
void OptionTable::layOut()
{
    // Rounds up to the next multiple by integer division: offset 5 to 4 gives (5 + 3) / 4 * 4 = 8,
    // while 8 stays 8.
    auto align = [](int offset, int to) { return (offset + to - 1) / to * to; };
    int offset = 0;
    m_variableIndexes.clear();
    for (int i = 0; i < m_count; ++i)
        if (m_types[size_t(i)] == eBool)
            m_offsets[size_t(i)] = offset++;
    offset = align(offset, 4);
    for (int i = 0; i < m_count; ++i)
        if (m_types[size_t(i)] == eString || m_types[size_t(i)] == eVariant) {
            m_offsets[size_t(i)] = offset;
            offset += 4;
            // Collected in ascending index order, which is the order variableIndexes() promises.
            m_variableIndexes.push_back(i);
        }
    offset = align(offset, 4);
    for (int i = 0; i < m_count; ++i)
        if (m_types[size_t(i)] == eInt) {
            m_offsets[size_t(i)] = offset;
            offset += 4;
        }
    // With three bools, two strings, two ints and one double, the bools take 0 to 2, the strings 4
    // and 8, and the ints 12 and 16. The end at 20 is rounded to 24 for the double, and the block
    // is 32 bytes long. The rounding also happens without doubles, so the size is always a
    // multiple of eight.
    offset = align(offset, 8);
    for (int i = 0; i < m_count; ++i)
        if (m_types[size_t(i)] == eDouble) {
            m_offsets[size_t(i)] = offset;
            offset += 8;
        }
    m_staticSize = offset;
}

bool OptionTable::finalize()
{
    if (m_final)
        qFatal("Tried to finalize a final table");
    // The layout has to come before the default list is created, because a list takes its sizes
    // from the table.
    layOut();
    m_final = true;
    m_names.squeeze();

    m_defaultList = std::make_unique<BaseOptionList>(this);
    BaseOptionList *list = m_defaultList.get();
    for (int i = 0; i < m_count; ++i) {
        const BaseNode *n = m_nodes[size_t(i)];
        bool stored = false;
        switch (n->type) {
        case eInt:
            stored = list->setInt(n->id, n->group, static_cast<const IntNode *>(n)->defaultValue, false);
            break;
        case eDouble:
            stored = list->setDouble(n->id, n->group, static_cast<const DoubleNode *>(n)->defaultValue, false);
            break;
        case eBool:
            stored = list->setBool(n->id, n->group, static_cast<const BoolNode *>(n)->defaultValue, false);
            break;
        case eString:
            stored = list->setString(n->id, n->group, static_cast<const StringNode *>(n)->defaultValue, false);
            break;
        case eVariant:
            stored = list->setVariant(n->id, n->group, static_cast<const VariantNode *>(n)->defaultValue, false);
            break;
        default:
            break;
        }
        // A default that was not stored is only logged. The loop goes on with the next option and
        // the result is still true.
        if (!stored)
            qDebug().noquote() << QStringLiteral("finalize() - the default of option %1 could not be stored")
                                      .arg(n->name);
    }
    return true;
}

// The match is exact and case-sensitive. An unknown name gives -1, which is never a registered id.
int OptionTable::idFromName(const QString &name, int group) const
{
    return m_names.value(qMakePair(name, group), -1);
}

// On false, id and group keep whatever the caller had in them.
bool OptionTable::getIdGroup(int index, int &id, int &group) const
{
    if (index < 0 || index >= m_count)
        return false;
    const BaseNode *n = m_nodes[size_t(index)];
    if (!n)
        return false;
    id = n->id;
    group = n->group;
    return true;
}

QString OptionTable::nameFromId(int index) const
{
    // node() answers null for an index out of range, so the -1 of a failed lookUp can be passed on
    // and yields a null string.
    const BaseNode *n = node(index);
    return n ? n->name : QString();
}

QString OptionTable::displayNameFromId(int index) const
{
    const BaseNode *n = node(index);
    return n ? n->displayName : QString();
}

QString OptionTable::groupFromId(int index) const
{
    const BaseNode *n = node(index);
    return n ? n->section : QString();
}

QString OptionTable::group(int index) const
{
    return groupFromId(index);
}

QString OptionTable::description(int index) const
{
    const BaseNode *n = node(index);
    return n ? n->description : QStringLiteral("");
}

QString OptionTable::stage(int index) const
{
    const BaseNode *n = node(index);
    return n ? n->stage : QString();
}

unsigned int OptionTable::flags(int index) const
{
    const BaseNode *n = node(index);
    // An unknown index reads the same as an option registered without flags.
    return n ? n->flags : 0u;
}

// Names come in registration order and without their group, so a name used in two groups appears
// twice.
QStringList OptionTable::properties() const
{
    QStringList names;
    names.reserve(m_count);
    for (int i = 0; i < m_count; ++i)
        if (const BaseNode *n = m_nodes[size_t(i)])
            names.append(n->name);
    return names;
}

const char *OptionTable::typeName(int type)
{
    switch (type) {
    case eInt: return "int";
    case eDouble: return "double";
    case eBool: return "bool";
    case eString: return "string";
    case eVariant: return "variant";
    default: return "other";
    }
}

QString OptionTable::dumpTable() const
{
    QString text;
    for (int i = 0; i < kCapacity; ++i) {
        const BaseNode *n = m_nodes[size_t(i)];
        if (!n)
            continue;
        // Name and type name go into one arg() call, which replaces both at once. In separate
        // calls, a "%5" inside a name would be taken for the place of the type name.
        text += QStringLiteral("%1 %2 %3 %4 %5\n")
                    .arg(i)
                    .arg(n->id)
                    .arg(n->group)
                    .arg(n->name, QLatin1String(typeName(n->type)));
    }
    return text;
}

// layOut works from the sequence of types alone, so equal counts and equal types in the same order
// give equal offsets. Ids, names and defaults are not compared. A null table never matches.
bool OptionTable::sameLayout(const OptionTable *other) const
{
    if (other == this)
        return true;
    // The counts must be equal before the types are compared, since the comparison reads m_count
    // entries from both tables.
    if (!other || other->m_count != m_count || other->m_staticSize != m_staticSize)
        return false;
    return std::equal(m_types.begin(), m_types.begin() + m_count, other->m_types.begin());
}
