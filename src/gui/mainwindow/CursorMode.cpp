#include "CursorMode.h"

namespace {

std::function<int()> &source()
{
    static std::function<int()> s_source;
    return s_source;
}

} // namespace

int CursorMode::current()
{
    return source() ? source()() : ePan;
}

void CursorMode::setSource(std::function<int()> newSource)
{
    source() = std::move(newSource);
}
