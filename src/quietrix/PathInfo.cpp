/*
 * Each part is derived from the one before, getTitle through getName and getName through
 * getDirectory, all sharing m_result; a null path counts as empty.
 */
#include "PathInfo.h"

const char *PathInfo::getDirectory(const char *path)
{
    m_result.clear();
    const std::string text(path ? path : "");
    const std::size_t last = text.rfind(m_separator);
    if (last != std::string::npos)
        m_result = text.substr(0, last + 1);
    return m_result.c_str();
}

const char *PathInfo::getName(const char *path)
{
    const std::string text(path ? path : "");
    const std::size_t directoryLength = std::string(getDirectory(path)).size();
    m_result = text.size() > directoryLength ? text.substr(directoryLength) : std::string();
    return m_result.c_str();
}

const char *PathInfo::getTitle(const char *path)
{
    // Copied because getName's answer points into m_result, which is assigned again below.
    const std::string name(getName(path));
    const std::size_t dot = name.rfind('.');
    m_result = dot == std::string::npos ? name : name.substr(0, dot);
    return m_result.c_str();
}
