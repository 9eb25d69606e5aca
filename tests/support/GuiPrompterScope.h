#pragma once

#include "Prompter.h"

namespace lumoratest {

// Installs the GUI prompter for the scope, for the tests that look at the boxes it shows: the
// test programs' own default prompter logs instead of showing boxes (test_main.cpp).
class GuiPrompterScope
{
public:
    GuiPrompterScope() : m_previous(Prompter::install(&m_prompter)) {}
    ~GuiPrompterScope() { Prompter::install(m_previous); }
    GuiPrompterScope(const GuiPrompterScope &) = delete;
    GuiPrompterScope &operator=(const GuiPrompterScope &) = delete;

private:
    GuiPrompter m_prompter;
    Prompter *m_previous;
};

} // namespace lumoratest
