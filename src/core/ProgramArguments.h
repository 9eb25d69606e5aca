#pragma once

#include <QStringList>

// The parsed command line. Two flags are recognised, "-nuke" (reset the catalog) and
// "-restart" (wait for the running instance to quit), written exactly so; every other argument
// is a file that is either accepted or rejected. Accepted are existing supported images,
// old work-queue files (".work") and plug-in archives (".lmzplug"); their absolute paths are
// kept in command-line order, duplicates included. An argument that is none of those sets
// unsupportedFile(); a supported image that does not exist is left out without setting it.
// Nothing is reported to the user here: rejections are logged.
class ProgramArguments
{
public:
    // The first element is the program path and is skipped.
    explicit ProgramArguments(QStringList arguments);
    virtual ~ProgramArguments();

    bool isNuke() const { return m_isNuke; }
    bool isRestart() const { return m_isRestart; }
    bool unsupportedFile() const { return m_unsupportedFile; }
    QStringList filenamesList() const { return m_filenames; }

private:
    bool m_isNuke = false;
    bool m_isRestart = false;
    bool m_unsupportedFile = false;
    QStringList m_filenames;
};
