/*
 * Passes cursor-mode questions and requests on to three installed functions, so that callers need
 * not know the tool bar; each is tested before its call because it may be empty.
 */
#include "CursorMode.h"

#include <utility>

namespace {

// Made on first use, so a source can be installed even during static initialisation.
std::function<int()> &source()
{
    static std::function<int()> s_source;
    return s_source;
}

std::function<void(int, bool)> &requestSink()
{
    static std::function<void(int, bool)> s_request;
    return s_request;
}

std::function<void()> &restoreSink()
{
    static std::function<void()> s_restore;
    return s_restore;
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

void CursorMode::request(int mode, bool temporary)
{
    if (requestSink())
        requestSink()(mode, temporary);
}

void CursorMode::restore()
{
    if (restoreSink())
        restoreSink()();
}

void CursorMode::setSink(std::function<void(int, bool)> request, std::function<void()> restore)
{
    requestSink() = std::move(request);
    restoreSink() = std::move(restore);
}
