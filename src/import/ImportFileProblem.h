#pragma once

#include <QString>

// A file an import left out, and why, for the message that tells the user. The path is as the
// user would look for it; a name that is not text shows its odd bytes as "\xNN".
struct ImportFileProblem
{
    QString path;
    QString reason;
};
