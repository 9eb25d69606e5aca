#pragma once

// Stand-in steps of the main pipeline configured by tests of the version's stacks.

#include "ImagePipeline.h"
#include "Pipes.h"
#include "StandInFilter.h"

#include <gtest/gtest.h>

#include <QSize>

namespace librarytest {

// Configures a stand-in step of the main pipeline for the life of the object.
class StandInStep
{
public:
    StandInStep(const char *name, const StandInFilter::Answers &answers)
        : m_filter(dynamic_cast<StandInFilter *>(Pipe::instance().filter(QString::fromLatin1(name))))
    {
        EXPECT_NE(m_filter, nullptr) << name;
        if (!m_filter)
            return;
        m_saved = m_filter->answers();
        m_filter->setAnswers(answers);
    }
    ~StandInStep()
    {
        if (m_filter)
            m_filter->setAnswers(m_saved);
    }
    StandInStep(const StandInStep &) = delete;
    StandInStep &operator=(const StandInStep &) = delete;

private:
    StandInFilter *m_filter;
    StandInFilter::Answers m_saved;
};

// A source step that makes an image of the size whatever its input.
inline StandInFilter::Answers sourceOf(QSize size)
{
    StandInFilter::Answers answers;
    answers.needsToRun = true;
    answers.pixelSource = true;
    answers.size = [size](const QSize &) { return size; };
    return answers;
}

} // namespace librarytest
