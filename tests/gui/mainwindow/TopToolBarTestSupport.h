#pragma once

// Helpers of the hot-version tool bar tests: a catalog with versions of small JPEGs, the main
// window over it (which makes the top tool bar), and a browser window that hands the bar a
// selection of the versions.

#include "VersionTestSupport.h"

#include "BrowserWindow.h"
#include "CEHandler.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "MarletMainWindow.h"
#include "SelectionList.h"
#include "TopToolBar.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace toolbartest {

// A browser window whose thumbnail view's selection the test fills.
class BrowserDouble : public QWidget, public BrowserWindow
{
public:
    void togglePanel(int, bool) override {}
    int viewMode() const override { return 2; }
    void setView(int, bool) override {}
    QToolBar *thumbZoomBar() const override { return nullptr; }
    QToolBar *cursorModeBar() const override { return nullptr; }
    SelectionList *thumbSelection() const override { return const_cast<SelectionList *>(&selection); }
    void showSlideshow() override { ++slideshows; }

    SelectionList selection;
    int slideshows = 0;
};

// Whether the icon shows the picture of the file under the system home's "images".
inline bool showsIcon(const QIcon &icon, const QString &file)
{
    const QIcon expected(globals->getSystemHome().qstring() + QStringLiteral("/images/") + file);
    const QImage want = expected.pixmap(QSize(24, 24)).toImage();
    return !want.isNull() && icon.pixmap(QSize(24, 24)).toImage() == want;
}

class ToolBarCatalogTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::installHooks();
        m_window = new MarletMainWindow();
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        globals->setTopWindow(&m_browser);
    }
    void TearDown() override
    {
        if (m_window) {
            Commander::the()->setHotness(AssetPtr<VersionAsset>());
            Commander::the()->clear();
            delete m_window;
            delete globals->getCEHandler();
            globals->setCEHandler(nullptr);
        }
        globals->setTopWindow(nullptr);
        TopToolBar::setNeighbours(TopToolBarNeighbours());
        CommanderNeighbours::installed() = CommanderNeighbours();
        VersionTest::TearDown();
    }

    // n versions of small JPEGs, in the browser's selection and visible; the flags are set on
    // the records of the listed indexes.
    QList<AssetPtr<VersionAsset>> versions(int n, const QList<int> &active = {})
    {
        QList<AssetPtr<VersionAsset>> made;
        QList<SelectionRecord> records;
        for (int i = 0; i < n; ++i) {
            made << madeVersion(QStringLiteral("v%1.jpg").arg(i));
            if (made.last().isNull())
                return {};
            SelectionRecord record(HID(db(), quint64(i + 1)), DbID(db(), 1), made.last()->getID());
            record.setFlag(SelectionRecord::Visible, true);
            record.setFlag(SelectionRecord::Active, active.contains(i));
            records << record;
        }
        m_browser.selection.beginChange();
        m_browser.selection.setList(records);
        m_browser.selection.endChange();
        return made;
    }

    TopToolBar *bar() const { return m_window->topToolBar(); }

    MarletMainWindow *m_window = nullptr;
    BrowserDouble m_browser;
};

} // namespace toolbartest
