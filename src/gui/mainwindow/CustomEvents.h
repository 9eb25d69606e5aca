#pragma once

#include "DbID.h"
#include "MString.h"

#include <QEvent>
#include <QString>

#include <memory>

class Pipe;
class QObject;

// The custom events through which start-up code and other threads reach the GUI thread. Each is
// posted to the custom-event handler (CEHandler) and keeps its fixed type number. Each class
// copies itself (clone), because the handler holds events that arrive during the start-up and
// posts them again once it is done, after Qt has deleted the originals.
namespace CustomEventType {
enum : int {
    StatusBar = 1024,
    PipeDone = 1026,
    PipeStage = 1027,
    Profile = 1029,
    Histogram = 1030,
    PrintDrawing = 1031,
    OptionChanged = 1032,
    ShowContainer = 1033,
    Camera = 1034,
    Exit = 1035,
    PreviewStatus = 1039,
    DiskFull = 1041,
    DeleteQObject = 1042,
    StartupDone = 1043,
};
}

class StatusBarEvent : public QEvent
{
public:
    StatusBarEvent(const MString &text, int milliseconds, bool clear)
        : QEvent(Type(CustomEventType::StatusBar)), m_text(text), m_milliseconds(milliseconds), m_clear(clear) {}
    StatusBarEvent *clone() const override { return new StatusBarEvent(*this); }
    const MString &text() const { return m_text; }
    int milliseconds() const { return m_milliseconds; }
    bool clear() const { return m_clear; }

private:
    MString m_text;
    int m_milliseconds;
    bool m_clear;
};

class PipeDoneEvent : public QEvent
{
public:
    explicit PipeDoneEvent(Pipe *pipe) : QEvent(Type(CustomEventType::PipeDone)), m_pipe(pipe) {}
    PipeDoneEvent *clone() const override { return new PipeDoneEvent(*this); }
    Pipe *pipe() const { return m_pipe; }

private:
    Pipe *m_pipe;
};

class ShowContainerEvent : public QEvent
{
public:
    ShowContainerEvent() : QEvent(Type(CustomEventType::ShowContainer)) {}
    ShowContainerEvent *clone() const override { return new ShowContainerEvent(*this); }
    void setID(const DbID &id) { m_id = id; }
    const DbID &id() const { return m_id; }

private:
    DbID m_id;
};

class PreviewStatusEvent : public QEvent
{
public:
    PreviewStatusEvent() : QEvent(Type(CustomEventType::PreviewStatus)) {}
    PreviewStatusEvent *clone() const override { return new PreviewStatusEvent(*this); }
};

// One worker's disk-full question. Each question carries its own answer, so that workers that
// find the disk full at the same time each get the answer to their own box.
struct DiskFullAnswer;

class DiskFullEvent : public QEvent
{
public:
    DiskFullEvent(const QString &path, std::shared_ptr<DiskFullAnswer> answer)
        : QEvent(Type(CustomEventType::DiskFull)), m_path(path), m_answer(std::move(answer)) {}
    DiskFullEvent *clone() const override { return new DiskFullEvent(*this); }
    const QString &path() const { return m_path; }
    const std::shared_ptr<DiskFullAnswer> &answer() const { return m_answer; }

private:
    QString m_path;
    std::shared_ptr<DiskFullAnswer> m_answer;
};

// Deletes the object on the GUI thread.
class DeleteQObjectEvent : public QEvent
{
public:
    explicit DeleteQObjectEvent(QObject *object) : QEvent(Type(CustomEventType::DeleteQObject)), m_object(object) {}
    DeleteQObjectEvent *clone() const override { return new DeleteQObjectEvent(*this); }
    QObject *object() const { return m_object; }

private:
    QObject *m_object;
};

// Posted once, when the start-up is done.
class StartupDoneEvent : public QEvent
{
public:
    StartupDoneEvent() : QEvent(Type(CustomEventType::StartupDone)) {}
    StartupDoneEvent *clone() const override { return new StartupDoneEvent(*this); }
};
