#pragma once

#include <QTimer>
#include <QWidget>

class PrintQueue;

// Saves the queue's ".queue" file after a change made in its settings. A failed save keeps the
// old file (the queue logs why); the user is told in passing, without a question, that the
// change is not stored, since the next change writes again.
void saveQueueOrSay(PrintQueue &queue);

// The protocol the four print format pages of a print queue's settings share. A page edits one
// format of one queue: setQueue binds it once, setConfig copies the format into the controls once,
// and from then on every change of a control is copied into the format at once by saveConfig.
// There is no OK step. Regenerating the queue's layout and saving its ".queue" file follow on a
// zero-interval timer, so a burst of changes handled in one pass of the event loop (a held spin
// box, a key repeat, a typed word) lays out and writes once. The queue outlives the page; a write
// still pending when the page is hidden is done then, one pending when the page is destroyed is
// dropped (the queue may be going, or its file may just have been deleted). GUI thread.
class PrintFormatPage : public QWidget
{
    Q_OBJECT

public:
    explicit PrintFormatPage(QWidget *parent = nullptr);
    ~PrintFormatPage() override;

    virtual void setQueue(PrintQueue *queue) = 0;
    PrintQueue *queue() const { return m_queue; }

    // Whether a layout and save are due at the next pass of the event loop.
    bool writeBackPending() const { return m_writeBack.isActive(); }
    // Lays the queue out and saves it now when that is due.
    void flushWriteBack();

    // With false every write-back lays out and saves at once, as one change per pass would; the
    // print yardstick compares the two. True unless set.
    static void setCoalescing(bool coalesce);

public slots:
    // Copies the bound format into the controls; nothing when unbound.
    virtual void setConfig() = 0;
    // Copies the controls into the bound format and has the queue laid out and saved; nothing
    // while loading or unbound.
    virtual void saveConfig() = 0;
    // The pages' scale pair (crop, reduce) both call it; only the button that became checked
    // writes back, so a change of mode writes once and a click on the checked one not at all.
    virtual void scaleModeToggle(bool checked);

protected:
    // For saveConfig once the fields are written: the queue's layout and file follow.
    void scheduleWriteBack();
    void hideEvent(QHideEvent *event) override;

    PrintQueue *m_queue = nullptr;
    bool m_loading = false;

private:
    void writeBack();

    QTimer m_writeBack;
};
