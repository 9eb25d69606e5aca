#pragma once

#include "BaseOptionList.h"
#include "MString.h"

#include <QList>

// The option list over the program's default table: settings layers, presets, copy sets,
// batch settings, change notices and plug-ins pass it around.
class OptionList : public BaseOptionList
{
public:
    // With empty true the list holds nothing; with false it is a copy of the default list, so
    // every option is present with its default.
    explicit OptionList(bool empty = true);
    ~OptionList() override;

    OptionTable *table() const override;
    const OptionTable *constTable() const override;

    OptionList &operator=(const BaseOptionList &other);
    OptionList &operator=(const OptionList &other);

    // Whether both lists hold the same options; values are not compared.
    bool similar(const OptionList *other) const;
    // A new list, owned by the caller: the defaults with every option this list holds copied
    // over them.
    OptionList *mergedWithDefault() const;

    // The default list of the zero table: every option present with its zero value. Null
    // until the factory tables exist.
    static BaseOptionList *zeroList();

    // The default table, behind every option list, and the zero table with the same rows and
    // their neutral values. Built once at start-up and never deleted.
    static OptionTable *s_table;
    static OptionTable *s_ZeroTable;
};

// The list of changed options that travels with a change notice. Its storage is prefilled
// with the defaults while it holds nothing; a receiver acts on it only when its top window's
// hash is among the list's hashes, or when the list has none.
class OptionChangeList : public OptionList
{
public:
    explicit OptionChangeList(bool unused = false);
    ~OptionChangeList() override;

    bool containsHash(const MString *hash) const;
    // Cursor over the hashes; null at the end or when there are none.
    MString *firstHash();
    MString *nextHash();
    int countHash() const;
    // Addresses the change to the top window with this hash.
    void appendHash(const MString &hash);

private:
    QList<MString> m_hashes;
    int m_cursor = -1;
};
