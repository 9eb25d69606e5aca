#pragma once

#include "DbSpec.h"

#include <QString>

#include <atomic>
#include <functional>

// What the catalog manager asks of subsystems above it. Each installs its hook at start-up; until
// one is installed the call does nothing (the cache cleaning then counts as not run). Any thread
// may install or call; a hook runs on the caller's thread without any lock held.
namespace CatalogHooks {

// The application's scheduled cache cleaning for one catalog: true only when it ran and removed
// something.
using CacheCleaner = std::function<bool(const DbSpec &spec)>;
void setCacheCleaner(CacheCleaner hook);
bool reduceCache(const DbSpec &spec);

// A status message for a number of milliseconds: on the splash screen while it is up, else in the
// main window's status bar (the main window's event handler).
using StatusMessage = std::function<void(const QString &text, int milliseconds)>;
void setStatusMessage(StatusMessage hook);
void statusMessage(const QString &text, int milliseconds);

// A transient message for a number of seconds on one of the command stack's two message widgets
// (the flag chooses which).
using TransientMessage = std::function<void(const QString &text, double seconds, bool second)>;
void setTransientMessage(TransientMessage hook);
void transientMessage(const QString &text, double seconds, bool second);

// A catalog joined the mounted list (the metadata browser's path cache looks its paths up in it).
using Mounted = std::function<void(DbIndex index)>;
void setMounted(Mounted hook);
void mounted(DbIndex index);

// Puts the files an import placed in the library back beside their source (source: the file the
// import took; placed: the real path its image was placed at), for an import entry dropped before
// its file was catalogued: true when nothing of the set is left in the library. Without a hook
// nothing is put back and the entry stays, so that no placed file is forgotten.
using PlacedFilesReturn = std::function<bool(const QString &source, const QString &placed)>;
void setPlacedFilesReturn(PlacedFilesReturn hook);
bool returnPlacedFiles(const QString &source, const QString &placed);

// Long work of a catalog's open (its upgrade to this program's schema), which tells its progress
// as it goes: value of maximum, more at each call, the maximum once it is done. The hook runs the
// work, with the text saying what it is, and answers the work's answer; the work runs once, on
// whichever thread the hook chooses, while the calling thread waits for it. With a stop flag the
// work may be cancelled: the hook sets the flag when the user asks to, and the work, which reads
// it, ends as soon as it can, leaving the catalog as it was (it may also have got past the point
// of no return and end done). Without one it is shown without a way to cancel. The program's hook
// shows a progress window and keeps the GUI thread answering meanwhile. Without a hook the work
// runs on the caller's thread and its progress goes nowhere.
using OpenWorkProgress = std::function<void(int value, int maximum)>;
using OpenWork = std::function<bool(const OpenWorkProgress &progress)>;
using LongOpenWork = std::function<bool(const QString &text, std::atomic<bool> *stop, const OpenWork &work)>;
void setLongOpenWork(LongOpenWork hook);
bool hasLongOpenWork();
bool runLongOpenWork(const QString &text, std::atomic<bool> *stop, const OpenWork &work);

// An open queued sidecar writes of the catalog's masters marked out of date: the sidecar writer,
// which otherwise looks at its queue only at the start and at the next change, is woken. Called
// after the rows were committed to the queue, while the manager's open lock is held: the hook
// only posts the wake. Without a hook the rows wait for that next look.
using SidecarsQueued = std::function<void(DbIndex index)>;
void setSidecarsQueued(SidecarsQueued hook);
bool hasSidecarsQueued();
void sidecarsQueued(DbIndex index);

} // namespace CatalogHooks
