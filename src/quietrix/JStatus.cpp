/*
 * Passes progress from the engine to the caller's callback and carries its cancel answer back; a
 * QxStatusWrapper must be attached before any step is begun or reported.
 */
#include "JStatus.h"

JStatus::~JStatus() = default;

void JStatus::begin(const qtless::QString &stepName, int totalSteps)
{
    m_wrapper->setStepName(stepName);
    setTotalSteps(totalSteps);
}

void JStatus::setTotalSteps(int totalSteps)
{
    m_wrapper->setTotalSteps(totalSteps);
}

bool JStatus::setProgress(int step)
{
    bool cancel = false;
    m_wrapper->update(step, cancel);
    // Holds the answer of the latest report, so queryCancelled does not call the callback.
    m_cancelled = cancel;
    return !cancel;
}

void JStatus::setValidLines(int) {}

void JStatus::setMessage(const qtless::QString &) {}

void JStatus::log(const qtless::QString &) {}

void JStatus::end()
{
    m_wrapper->end();
}

bool JStatus::queryCancelled()
{
    return m_cancelled;
}

QxStatusWrapper::QxStatusWrapper(void *callerData, JStatus *status, QxProgressCallback progress)
    : m_callerData(callerData), m_progress(progress)
{
    // The status keeps this pointer, so the wrapper must outlive its use.
    status->m_wrapper = this;
}

void QxStatusWrapper::update(int step, bool &cancel)
{
    // Step 5 of 20 reports 0.25; nothing is clamped. Without a callback, cancel is false.
    const float fraction = float(step) / m_totalSteps;
    cancel = m_progress && m_progress(m_callerData, m_stepName.utf8(), fraction) != 0;
}

void QxStatusWrapper::end()
{
    // The callback's answer is ignored at the end.
    if (m_progress)
        m_progress(m_callerData, m_stepName.utf8(), 1.0f);
}
