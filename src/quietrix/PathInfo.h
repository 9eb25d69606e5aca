#pragma once

#include <string>

// Splits a file path into directory, name and title without touching the file system. Each
// answer lives in the object until its next call; one thread uses an object at a time.
class PathInfo
{
public:
    // The directory part with its final '/': "/a/b/c.qzp" gives "/a/b/", "name.qzp" gives "".
    const char *getDirectory(const char *path);
    // The path without its directory part: "/a/b/c.d.qzp" gives "c.d.qzp", "/a/b/" gives "".
    const char *getName(const char *path);
    // The name without its last extension: "/a/b/c.d.qzp" gives "c.d", "/a/b/.qzp" gives "".
    const char *getTitle(const char *path);

private:
    std::string m_result;
    char m_separator = '/';
};
