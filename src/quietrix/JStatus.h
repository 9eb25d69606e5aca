#pragma once

#include "QtlessString.h"

#include "Quietrix.h"

class QxStatusWrapper;

// Progress and cancelling as the engine sees them: a phase begins with a name and a number of
// steps, each step asks the caller whether to go on, and end reports the phase complete. Engine
// code may be given a null status, which reports nothing and never cancels. Used on the thread
// that called the library only.
class JStatus : public qtless::QObject
{
public:
    JStatus() = default;
    virtual ~JStatus();

    // Names the phase and its steps; the caller hears nothing yet.
    virtual void begin(const qtless::QString &stepName, int totalSteps);
    virtual void setTotalSteps(int totalSteps);
    // Reports step / total; false when the caller asked to cancel.
    virtual bool setProgress(int step);
    virtual void setValidLines(int lines);
    virtual void setMessage(const qtless::QString &text);
    virtual void log(const qtless::QString &text);
    // Reports the phase complete (fraction 1), whatever the caller answered before.
    virtual void end();
    // The answer of the latest setProgress: a later go-on undoes an earlier cancel.
    virtual bool queryCancelled();

private:
    friend class QxStatusWrapper;
    QxStatusWrapper *m_wrapper = nullptr;
    bool m_cancelled = false;
};

// Binds a JStatus to the caller's progress callback: fractions are step / total in single
// precision, and a non-zero answer means cancel. Attaches itself to the status it is given.
class QxStatusWrapper
{
public:
    QxStatusWrapper(void *callerData, JStatus *status, QxProgressCallback progress);

    void setCallerData(void *callerData) { m_callerData = callerData; }
    void setTotalSteps(int n) { m_totalSteps = float(n); }
    void setStepName(const qtless::QString &name) { m_stepName = name; }
    void update(int step, bool &cancel);
    void end();

private:
    void *m_callerData;
    QxProgressCallback m_progress;
    float m_totalSteps = 0;
    qtless::QString m_stepName;
};
