/*
 * Gives plug-ins object addresses as integer handles and turns a handle back into a pointer by
 * table lookup, not by casting the number. Strings and memory blocks sit in process-wide tables
 * behind one mutex until they are freed. Images, tiles, option lists and the strings of a record
 * are known through CallScope objects, a per-thread stack headed by t_innermost, and stop
 * resolving when their scope closes. Widgets are kept in both places through QPointer and resolve
 * on the GUI thread alone.
 */
#include "PluginHandles.h"

#include "MImage.h"
#include "MString.h"
#include "OptionList.h"
#include "StackTile.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <cstdlib>

namespace PluginHandles {

namespace {

// A default-constructed entry, which value() answers for an unknown handle, has a null text and
// both permissions off, so a miss needs no check of its own.
struct StringEntry
{
    MString *text = nullptr;
    bool freeable = false;
    bool writable = false;
};

// Plug-ins run on workers as well as on the GUI thread, so the registries are shared.
QMutex &registryLock()
{
    static QMutex s_lock;
    return s_lock;
}

QHash<MHandle, StringEntry> &strings()
{
    static QHash<MHandle, StringEntry> s_strings;
    return s_strings;
}

QHash<MHandle, void *> &blocks()
{
    static QHash<MHandle, void *> s_blocks;
    return s_blocks;
}

// No mutex guards this table: widget() and handOut() reach it only after onGuiThread() has
// answered true. The QPointer turns null when its widget is destroyed, so an old entry yields null
// and not a dangling pointer.
QHash<MHandle, QPointer<QWidget>> &widgets()
{
    static QHash<MHandle, QPointer<QWidget>> s_widgets;
    return s_widgets;
}

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Each thread has its own list of scopes, so scopes need no lock, and a handle added on one worker
// does not resolve on another.
thread_local CallScope *t_innermost = nullptr;

} // namespace

struct CallScope::Objects
{
    QHash<MHandle, const MImage *> images;
    QHash<MHandle, StackTile *> tiles;
    QHash<MHandle, BaseOptionList *> options;
    QHash<MHandle, MString *> strings;
    QHash<MHandle, QPointer<QWidget>> widgets;
};

MHandle newString(const QString &text)
{
    return adoptString(new MString(text), true, true);
}

MHandle adoptString(MString *text, bool freeable, bool writable)
{
    if (!text)
        return 0;
    const MHandle handle = handleOf(text);
    QMutexLocker locker(&registryLock());
    strings().insert(handle, StringEntry{text, freeable, writable});
    return handle;
}

MString *string(MHandle handle)
{
    if (handle == 0)
        return nullptr;
    if (MString *text = CallScope::lookUp(handle, &CallScope::Objects::strings))
        return text;
    QMutexLocker locker(&registryLock());
    return strings().value(handle).text;
}

MString *writableString(MHandle handle)
{
    if (handle == 0)
        return nullptr;
    // A string of an open scope counts as writable whatever the registry says of it; the writable
    // flag is asked only for strings found in the registry.
    if (MString *text = CallScope::lookUp(handle, &CallScope::Objects::strings))
        return text;
    QMutexLocker locker(&registryLock());
    const StringEntry entry = strings().value(handle);
    return entry.writable ? entry.text : nullptr;
}

bool freeString(MHandle handle)
{
    MString *text = nullptr;
    {
        // The entry leaves the table under the lock, so when two threads free the same handle, one
        // finds it and the other gets false. The delete follows after the lock is released.
        QMutexLocker locker(&registryLock());
        const auto found = strings().constFind(handle);
        if (found == strings().constEnd() || !found->freeable)
            return false;
        text = found->text;
        strings().erase(found);
    }
    delete text;
    return true;
}

MHandle newMemory(int size)
{
    if (size <= 0)
        return 0;
    void *block = std::calloc(std::size_t(size), 1);
    if (!block)
        return 0;
    const MHandle handle = handleOf(block);
    QMutexLocker locker(&registryLock());
    blocks().insert(handle, block);
    return handle;
}

void *memory(MHandle handle)
{
    if (handle == 0)
        return nullptr;
    QMutexLocker locker(&registryLock());
    return blocks().value(handle, nullptr);
}

bool freeMemory(MHandle handle)
{
    void *block = nullptr;
    {
        QMutexLocker locker(&registryLock());
        block = blocks().take(handle);
    }
    std::free(block);
    return block != nullptr;
}

template<typename Value>
Value CallScope::lookUp(MHandle handle, QHash<MHandle, Value> Objects::*table)
{
    if (handle == 0)
        return Value();
    // Walks from the innermost scope outwards. A stored null, such as the QPointer of a destroyed
    // widget, counts as not found, and the walk goes on to the outer scope.
    for (CallScope *scope = t_innermost; scope; scope = scope->m_outer)
        if (const Value found = (scope->m_objects->*table).value(handle))
            return found;
    return Value();
}

MImage *image(MHandle handle)
{
    return const_cast<MImage *>(CallScope::lookUp(handle, &CallScope::Objects::images));
}

StackTile *tile(MHandle handle)
{
    return CallScope::lookUp(handle, &CallScope::Objects::tiles);
}

BaseOptionList *options(MHandle handle)
{
    return CallScope::lookUp(handle, &CallScope::Objects::options);
}

QWidget *widget(MHandle handle)
{
    // Widgets live on the GUI thread; a pipe routine on a worker gets none.
    if (handle == 0 || !onGuiThread())
        return nullptr;
    if (QWidget *found = CallScope::lookUp(handle, &CallScope::Objects::widgets).data())
        return found;
    const auto found = widgets().constFind(handle);
    return found == widgets().constEnd() ? nullptr : found->data();
}

void handOut(QWidget *widget)
{
    if (widget && onGuiThread())
        widgets().insert(handleOf(widget), QPointer<QWidget>(widget));
}

// Pushes the scope on this thread's list. Scopes must close in the reverse order of opening and on
// the same thread, as local variables do, because the destructor makes m_outer the head without
// looking at the current one.
CallScope::CallScope() : m_objects(new Objects), m_outer(t_innermost)
{
    t_innermost = this;
}

CallScope::~CallScope()
{
    t_innermost = m_outer;
    delete m_objects;
}

void CallScope::add(const MImage *image)
{
    if (image)
        m_objects->images.insert(handleOf(image), image);
}

void CallScope::add(StackTile *tile)
{
    if (!tile)
        return;
    m_objects->tiles.insert(handleOf(tile), tile);
    add(tile->image());
}

void CallScope::add(OptionList *options)
{
    if (options)
        m_objects->options.insert(handleOf(options), options);
}

void CallScope::add(MString *text)
{
    if (text)
        m_objects->strings.insert(handleOf(text), text);
}

void CallScope::add(QWidget *widget)
{
    if (widget) {
        // The scope's entry goes when the call ends; handOut() also puts the widget in the lasting
        // table, so later calls can still resolve it.
        m_objects->widgets.insert(handleOf(widget), QPointer<QWidget>(widget));
        handOut(widget);
    }
}

void CallScope::add(const MPluginPipeData &record)
{
    add(static_cast<StackTile *>(record.tile));
    add(static_cast<const MImage *>(record.alphaImage));
    add(static_cast<const MImage *>(record.tempImage));
    add(static_cast<const MImage *>(record.mainLayerImage));
    add(static_cast<OptionList *>(record.mainOptions));
    add(static_cast<OptionList *>(record.layerOptions));
}

void CallScope::add(const OptionData &record)
{
    add(record.changes);
    add(record.layerOptions);
    add(record.mainOptions);
    add(record.widget);
    add(record.name);
}

} // namespace PluginHandles
