#pragma once

#include <mutex>
#include <utility>

// A hook that a higher layer installs and lower code calls, from any thread. The function is
// copied out under the slot's lock and called after it is released, so a hook may take locks of
// its own, or be replaced meanwhile, without a deadlock.
template <typename Function>
class HookSlot
{
public:
    void set(Function function)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_function = std::move(function);
    }
    // The hook installed now; empty when there is none.
    Function get() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_function;
    }

private:
    mutable std::mutex m_lock;
    Function m_function;
};
