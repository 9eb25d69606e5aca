#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace lumoratest {

// Collects the debug, warning and critical lines written while it lives (from any thread) and
// puts the previous message handler back afterwards.
class MessageCapture
{
public:
    MessageCapture()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
        s_types.clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    // The lines so far. A reference, so that begin() and end() of two calls belong together; read
    // it once the code under test has stopped logging.
    const QStringList &lines() const { return s_lines; }
    QStringList linesOfType(QtMsgType type) const
    {
        QMutexLocker lock(&s_mutex);
        QStringList out;
        for (qsizetype i = 0; i < s_lines.size(); ++i)
            if (s_types[i] == type)
                out << s_lines[i];
        return out;
    }
    // Whether a line holds the text, or is exactly the text.
    bool contains(const QString &text) const
    {
        QMutexLocker lock(&s_mutex);
        for (const QString &line : s_lines)
            if (line.contains(text))
                return true;
        return false;
    }
    // How many lines hold the text.
    int count(const QString &text) const
    {
        QMutexLocker lock(&s_mutex);
        int found = 0;
        for (const QString &line : s_lines)
            found += line.contains(text) ? 1 : 0;
        return found;
    }
    bool hasLine(const QString &text) const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines.contains(text);
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&s_mutex);
        s_lines.append(message);
        s_types.append(type);
    }
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QList<QtMsgType> s_types;
    QtMessageHandler m_previous = nullptr;
};

} // namespace lumoratest
