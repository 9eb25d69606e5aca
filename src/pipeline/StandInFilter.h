#pragma once

#include "PipeFilter.h"

#include <functional>

// A filter that holds the place of a step whose real filter is not part of the program yet. It
// has the step's name and gives the answers it is configured with; by default it does nothing, so
// the pipeline keeps its order and numbers while the step passes its input on. Tests configure
// stand-ins as the sources, slow steps and geometry steps they need.
//
// Configure it before stacks use it; the answers are read without a lock.
class StandInFilter : public PipeFilter
{
public:
    // Which of a step's two filters it stands in for.
    enum Variant { Host, OpenCL };

    struct Answers {
        bool needsToRun = false;
        bool slow = false;
        bool largeRadius = false;
        bool pixelSource = false;
        bool openCL = false;
        StackTile::PixelFormat pixelFormat = StackTile::HostImage;
        quint16 whitePoint = 0;
        // The output size for an input size; none: the input size.
        std::function<QSize(const QSize &)> size;
        // The transform for a size; none: the identity.
        std::function<QTransform(const QSize &)> transform;
    };

    explicit StandInFilter(const QString &name, Variant variant = Host);
    StandInFilter(const QString &name, const Answers &answers);

    QString name() const override { return m_name; }
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    StackTile::PixelFormat pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    quint16 whitePoint(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    QTransform transform(const ProcessingSettings &settings, const PipeSettings &pipe,
                         const QSize &size) const override;

    Variant variant() const { return m_variant; }
    const Answers &answers() const { return m_answers; }
    void setAnswers(const Answers &answers) { m_answers = answers; }

private:
    QString m_name;
    Variant m_variant = Host;
    Answers m_answers;
};
