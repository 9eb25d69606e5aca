#pragma once

#include <QObject>
#include <QString>

// Announces that a file's raw data was refused (and remembered so), for the windows that show
// or edit its pictures: the viewer says why, the tools grey what cannot act. Emitted on the
// worker that met the refusal, once per refusal; listeners connect queued (the default across
// threads) and ask the raw data assets for the reason.
class RawRefusalNotice : public QObject
{
    Q_OBJECT
public:
    static RawRefusalNotice &instance();
    void announce(const QString &path) { emit refused(path); }

signals:
    // The absolute path of the file refused.
    void refused(const QString &path);

private:
    RawRefusalNotice() = default;
};
