/*
 * Keeps the filters in a vector that owns them, with a hash of raw pointers for lookup by name.
 * Both adding methods get a place from insertionIndex and then update hash and vector together.
 * Steps are numbered after the last insertion, because each insertion shifts the places behind it.
 */
#include "ImagePipeline.h"

#include "MAssert.h"
#include "PipeFilter.h"

#include <QDebug>

#include <algorithm>

ImagePipeline::ImagePipeline() = default;

ImagePipeline::~ImagePipeline() = default;

int ImagePipeline::insertionIndex(Placement placement, const QString &name) const
{
    switch (placement) {
    case First:
        return 0;
    case Last:
        return count();
    case Before:
    case After:
        // With filters A, B and C, Before B gives 1 and After B gives 2.
        for (int i = 0; i < count(); ++i)
            if (m_filters[size_t(i)]->name() == name)
                return placement == Before ? i : i + 1;
        return -1;
    }
    return -1;
}

bool ImagePipeline::addFilter(PipeFilter *filter, Placement placement, const QString &name)
{
    // Taking ownership first means that the early return below deletes the filter.
    std::unique_ptr<PipeFilter> owned(filter);
    M_ASSERT(filter != nullptr, "A pipeline step needs a filter");
    if (m_byName.contains(filter->name()))
        qFatal("Filter name collision");
    const int index = insertionIndex(placement, name);
    if (index < 0)
        return false;
    m_byName.insert(filter->name(), filter);
    m_filters.insert(m_filters.begin() + index, std::move(owned));
    return true;
}

bool ImagePipeline::addPluginFilter(std::unique_ptr<PipeFilter> filter, Placement placement, const QString &name)
{
    if (!filter || !m_acceptsPlugins)
        return false;
    // A name already taken gives -1, like a missing anchor, so both are refused in one place. The
    // search for the monitor step then runs only for a valid index.
    int index = m_byName.contains(filter->name()) ? -1 : insertionIndex(placement, name);
    // A plug-in's last step still belongs to the picture: it goes before the monitor conversion,
    // which only the screen sees, so that the outputs (which copy the step before it) have it.
    if (index >= 0 && placement == Last)
        if (const PipeFilter *monitor = m_byName.value(QString::fromLatin1(kMonitorStep), nullptr))
            index = int(std::find_if(m_filters.begin(), m_filters.end(),
                                     [monitor](const std::unique_ptr<PipeFilter> &f) { return f.get() == monitor; })
                        - m_filters.begin());
    if (index < 0) {
        qDebug().noquote() << "Plugin filter not added " + filter->name();
        return false;
    }
    // Must come before the move below, which leaves filter null.
    m_byName.insert(filter->name(), filter.get());
    m_filters.insert(m_filters.begin() + index, std::move(filter));
    return true;
}

void ImagePipeline::setFilterStep(PipeFilter *filter, int step)
{
    qDebug().noquote() << QString::number(step) + ": " + filter->name();
    filter->setStep(step);
}

void ImagePipeline::numberSteps()
{
    for (int i = 0; i < count(); ++i)
        setFilterStep(m_filters[size_t(i)].get(), i);
}

PipeFilter *ImagePipeline::filter(int step) const
{
    M_ASSERT(step >= 0 && step < count(), "Pipe step out of range");
    return m_filters[size_t(step)].get();
}
