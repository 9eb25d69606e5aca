#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// Remembers, in the program's settings and on disk at once, which plug-in bundle is being loaded,
// so that a start that dies inside a plug-in's code is traced to that bundle at the next start.
// That bundle is then turned off ("Plugins/disabled") until it is installed again. Without
// settings nothing is recorded and nothing is turned off. GUI thread, during the start-up.
class PluginStartRecord
{
public:
    explicit PluginStartRecord(QSettings *settings = nullptr) : m_settings(settings) {}

    // The bundle the last start was loading when it died, now turned off; empty when it ended
    // its loading. Clears the record.
    QString takeBundleLeftLoading();
    bool isDisabled(const QString &bundlePath) const;
    // The bundle is about to be loaded / has been loaded or refused. False when the record could
    // not be written.
    bool beginLoading(const QString &bundlePath);
    bool endLoading();
    // A fresh copy of the bundle is installed: it may load again.
    void enable(const QString &bundlePath);

    // Records the bundle from its making to its end, around a call into the plug-in's code
    // while the program starts (its load, its options, its filters). Nothing for the built-in
    // plug-in or without a record.
    class Scope
    {
    public:
        Scope(PluginStartRecord *record, const QString &bundlePath);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        PluginStartRecord *m_record = nullptr;
    };

private:
    bool writeNow();

    QSettings *m_settings;
};
