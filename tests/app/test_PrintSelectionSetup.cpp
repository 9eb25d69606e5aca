// Sending the selection to print as the start-up installs it: File > Print... and the thumbnail
// menu's print entries open the queue's own settings dialog, and only once that dialog can be made.

#include "BrowserWindowHooks.h"

#include "MenuCommandNeighbours.h"
#include "PrintTestSupport.h"
#include "QueueSendingBrowser.h"
#include "ThumbViewReach.h"

#include <gtest/gtest.h>

namespace {

// A dialog that counts how often it was shown.
class CountingView : public printtest::RecordingView
{
public:
    explicit CountingView(int &shown) : m_shown(shown) {}
    void showDialog() override { ++m_shown; }

private:
    int &m_shown;
};

class PrintSelectionSetup : public ::testing::Test
{
protected:
    void TearDown() override
    {
        UberWindow::setPrintSending({});
        MenuCommandNeighbours::installed().printSelected = nullptr;
        ThumbViewReach::installed().sendToPrint = nullptr;
        PrintQueue::setDialogMaker({});
    }

    static bool installed()
    {
        return UberWindow::sendsSelectionToPrint() && MenuCommandNeighbours::installed().printSelected &&
               ThumbViewReach::installed().sendToPrint;
    }

    printtest::PrintHome m_home;
};

// Without the dialog's maker the print entries stay not available (nothing installed, so they
// are greyed rather than doing nothing); with it all three are there, and File > Print... prints
// to the built-in "Print" queue.
TEST_F(PrintSelectionSetup, WaitsForTheDialogMakerAndPrintsToTheBuiltInQueue)
{
    installPrintSelectionWithQueueDialog();
    EXPECT_FALSE(UberWindow::sendsSelectionToPrint());
    EXPECT_FALSE(MenuCommandNeighbours::installed().printSelected);
    EXPECT_FALSE(ThumbViewReach::installed().sendToPrint);

    int shown = 0;
    PrintQueue::setDialogMaker([&shown](PrintQueue &) { return std::make_unique<CountingView>(shown); });
    installPrintSelectionWithQueueDialog();
    ASSERT_TRUE(installed());
    mainwindowtest::QueueSendingBrowser browser;
    MenuCommandNeighbours::installed().printSelected(browser);
    EXPECT_EQ(browser.calls, QStringList{QStringLiteral("print Print")});
}

// The queue's one dialog is made on the first send and shown again on each later one; a maker
// that makes none answers false, so nothing is queued behind a dialog that never came.
TEST_F(PrintSelectionSetup, ShowsTheQueuesOneDialogOnEachSend)
{
    int made = 0;
    int shown = 0;
    bool makeNone = false;
    PrintQueue::setDialogMaker([&](PrintQueue &) -> std::unique_ptr<PrintQueueView> {
        if (makeNone)
            return nullptr;
        ++made;
        return std::make_unique<CountingView>(shown);
    });
    PrintQueue proofs(QStringLiteral("Proofs"));
    EXPECT_TRUE(showPrintQueueDialog(proofs));
    EXPECT_TRUE(showPrintQueueDialog(proofs));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(proofs.existingDialog(), proofs.dialog());

    makeNone = true;
    PrintQueue contacts(QStringLiteral("Contacts"));
    EXPECT_FALSE(showPrintQueueDialog(contacts));
    EXPECT_EQ(shown, 2);
}

} // namespace
