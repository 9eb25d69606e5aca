#pragma once

#include "BufferedPointer.h"

#include <tiffio.h>

// In-memory files with descriptor-style calls, so that libtiff and the raw readers can treat a
// block of memory as a file.
//
// Memory files: numbered slots whose bytes live in a buffer, either the caller's (which
// stays the caller's and is never written or moved past its capacity) or one the file allocates
// and grows itself (freed only by mfs_destroy with the free flag). Modes by first letter: "r"
// reads a caller's buffer; "w" starts at the buffer's data (or an empty own buffer); "a" starts
// empty at the start of the caller's buffer (or an empty own buffer).
//
// Tile-memory files: as many more slots that read through a strip-buffered byte pointer, moving the
// caller's pointer object itself; positions count from where it stood at the open.
//
// Every slot runs free -> open -> closed (mfs_close, or TIFFClose of a libtiff client over it)
// -> free (mfs_destroy). Opening, closing and destroying take one process-wide lock; reads,
// writes and seeks take none, since a handle belongs to the task that opened it.

// Of each kind. A raw decode opens one memory file on each of its segment threads, as many
// threads as the CPU has workers, and every worker may run such a decode: a lossless DNG shown in
// several viewports at once holds workers x workers files open. A table of 60 ran out there, and
// the segment that could not open made a sound file look undecodable. 4096 keeps that square
// inside the table up to 64 workers, with room for the other clients.
constexpr int kMemoryFileSlots = 4096;

// Handle 0 to kMemoryFileSlots - 1, or -1 when every slot is taken or the arguments make no file. capacity is
// the bytes the buffer holds, logicalEnd the bytes of it that are data.
int mfs_open(void *buffer, int capacity, int logicalEnd, const char *mode);
// count read; 0 (nothing read) when fewer bytes remain; -1 when the handle is not open.
int mfs_read(int fd, void *dst, int count);
// count written; -1 when not open, opened for reading, or the caller's buffer has no room.
int mfs_write(int fd, const void *src, int count);
// whence 0 from the start, 1 from the position, 2 back from the logical end; the new position,
// -1 on failure, 0 (position unchanged) for any other whence.
int mfs_lseek(int fd, int offset, int whence);
int mfs_tell(int fd);
// The logical end, also while closed; (unsigned)-1 for a free slot.
unsigned int mfs_size(int fd);
// The file's buffer and logical end; -1 when not open.
int mfs_map(int fd, char **bytes, unsigned long *length);
int mfs_close(int fd);
// Frees a closed slot; freeBuffer also frees the buffer. -1 ("Mfs bad destroy") when the slot
// is not closed.
int mfs_destroy(int fd, bool freeBuffer);
// The next two bytes as a big-endian word.
bool mfs_readWordB(int fd, unsigned short &word);

// A libtiff client over a memory file ("r", "w", "wl", "wb", ...); null when libtiff refuses
// (for reading: when the bytes hold no TIFF structure). TIFFClose closes the memory file.
TIFF *TIFFMemOpen(int fd, const char *name, const char *mode);

int mfstile_open(TBufferedPointer<unsigned char> &data, const char *mode);
int mfstile_read(int fd, void *dst, int count);
bool mfstile_readWordB(int fd, unsigned short &word);
// whence 0 from the base, 1 from the position, 2 back from the last byte; returns the new
// position counted from the base, -1 on failure. Positions past the end park the pointer.
int mfstile_lseek(int fd, int offset, int whence);
int mfstile_close(int fd);
// freeBuffer deletes a pointer the file made itself ("w" over an empty pointer); a caller's
// pointer object always stays the caller's.
int mfstile_destroy(int fd, bool freeBuffer);
int mfstile_map(int fd, TBufferedPointer<unsigned char> **data);
