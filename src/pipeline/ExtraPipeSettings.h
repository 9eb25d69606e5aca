#pragma once

#include <QSize>

// Settings that only the small pipelines need, owned by the pipe settings of their stack.
class ExtraPipeSettings
{
public:
    virtual ~ExtraPipeSettings();
};

// The size of the image that a simple-JPEG stack renders, set by whoever builds the stack and
// read by its source step; invalid until set.
class SimpleJpegExtraPipeSettings : public ExtraPipeSettings
{
public:
    void setJpegSize(const QSize &size) { m_jpegSize = size; }
    QSize jpegSize() const { return m_jpegSize; }

private:
    QSize m_jpegSize;
};
