#pragma once

#include "PreferencesPage.h"
#include "ui_CachePreferencesWidget.h"

#include <atomic>
#include <memory>

// The Import & Cache page: previews while importing and browsing, and the cache cleaning's
// schedule and limits ("/Preferences/Cache/..."), which the next cleaning reads. It shows the
// cache folder's size and its volume's free space, measured on a worker so the dialog opens at
// once: the label says so until the figures arrive. GUI thread.
class CachePreferencesWidget : public PreferencesPage, public Ui::CachePreferencesWidget
{
    Q_OBJECT

public:
    CachePreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);
    // A measuring still under way stops.
    ~CachePreferencesWidget() override;

    void loadSettings() override;
    void saveSettings() override;

signals:
    // The size label shows the figures.
    void cacheMeasured();

private:
    void showMeasure(quint64 bytes, qint64 availableMB);

    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};
