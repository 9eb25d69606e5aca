#pragma once

#include <QApplication>

#include <functional>

class SingleInstance;

// The program's application object: a QApplication that is also the one instance of the
// program for this user (SingleInstance), and that takes the desktop's requests to open a file.
// A file request that comes before the program can show files goes round the event queue until
// it can. It filters its own events, which are every object's, for the keys that act
// application-wide (ApplicationKeyFilter). No exception leaves an event's delivery, on any
// thread's event loop: a handler that throws (a catalog write that failed, say) ends there, is
// logged and, for a catalog, reported as a disk error. The start-up makes it first and deletes it
// last. GUI thread.
class MarletApplication : public QApplication
{
    Q_OBJECT

public:
    MarletApplication(const QString &identity, int &argc, char **argv);
    ~MarletApplication() override;

    bool isRunning();
    bool sendMessage(const QString &message, int timeoutMs);
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    SingleInstance *instance() const { return m_instance; }

    // Whether files can be shown now, and how they are opened (the start-up installs both);
    // without them file requests wait.
    static void setFileOpening(std::function<bool()> ready, std::function<void(const QStringList &files)> open);

    bool notify(QObject *receiver, QEvent *event) override;

signals:
    void messageReceived(const QString &message);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SingleInstance *m_instance;
};
