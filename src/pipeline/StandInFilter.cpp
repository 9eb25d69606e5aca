/*
 * Answers the pipeline's questions about a step from one stored set of values; the settings and
 * pipe arguments are ignored throughout.
 */
#include "StandInFilter.h"

StandInFilter::StandInFilter(const QString &name, Variant variant) : m_name(name), m_variant(variant) {}

// The variant stays Host here, even if the answers choose OpenCL.
StandInFilter::StandInFilter(const QString &name, const Answers &answers) : m_name(name), m_answers(answers) {}

bool StandInFilter::needsToRun(const ProcessingSettings &, const PipeSettings &) const
{
    return m_answers.needsToRun;
}

bool StandInFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return m_answers.slow;
}

bool StandInFilter::isLargeRadius(const ProcessingSettings &, const PipeSettings &) const
{
    return m_answers.largeRadius;
}

bool StandInFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return m_answers.pixelSource;
}

bool StandInFilter::isOpenCL(const ProcessingSettings &, const PipeSettings &) const
{
    return m_answers.openCL;
}

StackTile::PixelFormat StandInFilter::pixelFormat(const ProcessingSettings &, const PipeSettings &) const
{
    // For a step planned on OpenCL that is no pixel source, StackTile::runStepFilter() asks this
    // again, and HostImage then moves the pixels to the host.
    return m_answers.pixelFormat;
}

quint16 StandInFilter::whitePoint(const ProcessingSettings &, const PipeSettings &) const
{
    // StackTile::inputWhitePoint() takes a planned 0 as 65535.
    return m_answers.whitePoint;
}

QSize StandInFilter::size(const ProcessingSettings &, const PipeSettings &, const QSize &input) const
{
    // Calling an empty std::function would throw, hence the test.
    return m_answers.size ? m_answers.size(input) : input;
}

QTransform StandInFilter::transform(const ProcessingSettings &, const PipeSettings &, const QSize &size) const
{
    return m_answers.transform ? m_answers.transform(size) : QTransform();
}
