#pragma once

#include <QObject>
#include <QPointer>

// A pointer to a widget or controller held through one of its small interfaces by a command that
// may outlive it on the undo stack. When the object is a QObject its going is noticed, and the
// pointer then reads null; any other object must outlive the command.
template <typename Interface>
class InterfacePointer
{
public:
    InterfacePointer() = default;
    explicit InterfacePointer(Interface *target)
        : m_target(target), m_object(dynamic_cast<QObject *>(target)), m_isObject(m_object != nullptr)
    {
    }

    Interface *get() const { return m_isObject && !m_object ? nullptr : m_target; }

private:
    Interface *m_target = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};
