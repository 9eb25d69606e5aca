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
        s_entries.clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList lines() const { return linesOf([](QtMsgType) { return true; }); }
    QStringList linesOfType(QtMsgType type) const { return linesOf([type](QtMsgType t) { return t == type; }); }
    // Whether a line holds the text, or is exactly the text.
    bool contains(const QString &text) const
    {
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        return false;
    }
    bool hasLine(const QString &text) const { return lines().contains(text); }

private:
    struct Entry {
        QtMsgType type;
        QString text;
    };
    template <typename Pred> QStringList linesOf(Pred pred) const
    {
        QMutexLocker lock(&s_mutex);
        QStringList out;
        for (const Entry &e : s_entries)
            if (pred(e.type))
                out << e.text;
        return out;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&s_mutex);
        s_entries.append({type, message});
    }
    static inline QMutex s_mutex;
    static inline QList<Entry> s_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace lumoratest
