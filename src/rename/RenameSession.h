#pragma once

#include "Rename.h"

// A rename session for the life of a scope, so that an error thrown while a name is made does not
// leave the renamer locked for every later caller.
class RenameSession
{
public:
    RenameSession(Rename &renamer, bool noAdvance) : m_renamer(renamer) { m_renamer.sessionStart(noAdvance); }
    ~RenameSession() { m_renamer.sessionEnd(); }
    RenameSession(const RenameSession &) = delete;
    RenameSession &operator=(const RenameSession &) = delete;

private:
    Rename &m_renamer;
};
