#pragma once

#include "PluginRecords.h"

#include <QHash>
#include <QString>

class BaseOptionList;
class MImage;
class MString;
class OptionList;
class QWidget;
class StackTile;

// The handles routine plug-ins hand back to the host, checked before anything is done with
// them: a string or memory block must be one the host made and has not freed, an image, tile or
// option list one of the current call's records, a widget one the host handed out that still
// exists. Anything else is answered as the null handle, so a forged or stale number never
// reaches an object.
namespace PluginHandles {

// Strings the host made: the plug-in may free those marked freeable, and write into those
// marked writable. Any thread.
MHandle newString(const QString &text = QString());
MHandle adoptString(MString *text, bool freeable, bool writable);
MString *string(MHandle handle);
MString *writableString(MHandle handle);
// Frees a freeable string; false (and nothing freed) for any other handle.
bool freeString(MHandle handle);
inline MHandle handleOf(const void *object) { return MHandle(reinterpret_cast<quintptr>(object)); }

// Memory blocks of MMemoryAlloc, zero-filled. Null for a size of 0 or less.
MHandle newMemory(int size);
void *memory(MHandle handle);
bool freeMemory(MHandle handle);

// The objects of the calls into plug-ins that are running on this thread.
MImage *image(MHandle handle);
StackTile *tile(MHandle handle);
BaseOptionList *options(MHandle handle);
// A widget the host handed to a plug-in (GUI thread only); null once it is gone.
QWidget *widget(MHandle handle);
void handOut(QWidget *widget);

// The objects one call into a plug-in may name, for as long as the call runs on this thread.
// Scopes nest; every open scope of the thread counts.
class CallScope
{
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

    void add(const MImage *image);
    // With the tile's own image.
    void add(StackTile *tile);
    void add(OptionList *options);
    void add(MString *text);
    void add(QWidget *widget);
    // The handles of a record the host filled.
    void add(const MPluginPipeData &record);
    void add(const OptionData &record);

private:
    friend MImage *image(MHandle);
    friend StackTile *tile(MHandle);
    friend BaseOptionList *options(MHandle);
    friend MString *string(MHandle);
    friend MString *writableString(MHandle);
    friend QWidget *widget(MHandle);
    struct Objects;
    // The value for the handle in the table of the innermost open scope that has one.
    template<typename Value>
    static Value lookUp(MHandle handle, QHash<MHandle, Value> Objects::*table);
    Objects *m_objects;
    CallScope *m_outer;
};

} // namespace PluginHandles
