#pragma once

#include <QWidget>

class CameraProfilingWidget;
class DevelStats;
class QTabWidget;

// The developer panel: the raw statistics tab and, in camera profiler mode, the camera profiling
// tab. Whether the second tab exists is decided once, when the panel is made. The cursor-mode
// tool bar's profiling button shows it in its floating "Developer" window.
class DeveloperWidget : public QWidget
{
public:
    explicit DeveloperWidget(QWidget *parent = nullptr);

    QTabWidget *tabWidget() const { return m_tabWidget; }
    DevelStats *develStats() const { return m_pDevelStats; }
    CameraProfilingWidget *cameraProfiling() const { return m_pCameraProfiling; }

private:
    QTabWidget *m_tabWidget = nullptr;
    DevelStats *m_pDevelStats = nullptr;
    CameraProfilingWidget *m_pCameraProfiling = nullptr;
};
