#pragma once

// What the thumbnail filter knows of one stack: whether it was read from the catalog, whether
// it is open and how many of its member rows are not marked removed. A plain value; a stack that
// was never read has the default record.
class ContainerInfo
{
public:
    ContainerInfo() = default;
    ContainerInfo(bool open, unsigned int childCount) : m_known(true), m_open(open), m_childCount(childCount) {}

    bool known() const { return m_known; }
    bool isOpen() const { return m_open; }
    unsigned int childCount() const { return m_childCount; }

private:
    bool m_known = false;
    bool m_open = false;
    unsigned int m_childCount = 0;
};
