#pragma once

#include "JStreamDevice.h"
#include "QtlessString.h"

// A device on an operating-system file. Error messages name the path and the system's text
// for the failure ("Error opening %1: %2").
//
// Saving goes through openForSave and commit: the bytes go to a new file beside the target,
// which commit forces to disk and renames over the target. A save that fails or is abandoned
// (closed without commit) removes its temporary file and leaves the old target as it was.
class JFileDevice : public JStreamDevice
{
public:
    JFileDevice();
    ~JFileDevice() override;

    // Opens path with the system's open flags (O_RDONLY, ...), permissions 0666 less the umask.
    void open(const qtless::QString &path, int flags);
    // Opens a new temporary file in target's folder for writing; commit puts it in place. A
    // target that is a symbolic link is not replaced: the file it leads to is, from beside it.
    void openForSave(const qtless::QString &target);
    // Forces a saved file to disk, closes it and renames it over the target.
    void commit();

    void close() override;
    unsigned writeAtMost(const void *data, unsigned n) override;
    unsigned readAtMost(void *data, unsigned n) override;
    void seek(int position) override;
    int tell() override;
    // Forces the file's data to stable storage (fsync).
    void flush() override;
    std::uint64_t bytesLeft() override;

    const qtless::QString &name() const { return m_name; }

private:
    [[noreturn]] void fail(const char *message, int error) const;

    int m_fd = -1;
    qtless::QString m_name;
    // The temporary file of a save in progress, or empty.
    qtless::QString m_temporaryPath;
    // Where a save lands: the name, or the file its symbolic links lead to.
    qtless::QString m_savePath;
};
