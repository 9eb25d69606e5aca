// The Histogram form: its display shows the hot version's bars as the curves editor paints them,
// and its marker follows the luminance the status bar's read-out reports.

#include "CRGBStatusWidget.h"
#include "ColorStatusWidget.h"
#include "ColourToolsModel.h"
#include "CurvesWidget.h"
#include "HistogramWidget.h"
#include "MarletMainWindow.h"
#include "Screenshot.h"
#include "SettingsForm.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QTest>
#include <QVBoxLayout>

namespace {

// How many connections a signal has (QObject keeps the count to itself). The protected member is
// reached through a pointer to it named by this subclass, which a QObject of any class may be
// called through; the sender is no ReceiverCount, so it is never cast to one.
struct ReceiverCount : QObject
{
    static int of(const QObject *sender, const char *signal)
    {
        int (QObject::*receivers)(const char *) const = &ReceiverCount::receivers;
        return (sender->*receivers)(signal);
    }
};

class HistogramMarker : public colourtoolstest::ColourToolsTest
{
protected:
    // A histogram container of the width given holding a "line" frame, as the form makes it.
    static QFrame *addLine(HistogramWidget &histogram, int width)
    {
        histogram.setFixedSize(width, 60);
        auto *line = new QFrame(&histogram);
        line->setObjectName(QStringLiteral("line"));
        line->setGeometry(0, 0, 1, 60);
        line->hide();
        return line;
    }
};

TEST_F(HistogramMarker, TheMarkerStandsAtTheLuminanceAndHidesOnAHotChange)
{
    struct Case
    {
        int l;
        int parentWidth;
        int x;
    };
    // x = trunc((l >> 8) x width / 256).
    const Case cases[] = {{65535, 257, 255}, {255, 300, 0}, {0, 300, 0}, {32768, 256, 128}, {40000, 100, 60}};
    for (const Case &c : cases) {
        HistogramWidget histogram;
        QFrame *line = addLine(histogram, c.parentWidth);
        histogram.show();
        histogram.rgbHover(1, 2, 3, c.l);
        EXPECT_TRUE(line->isVisible()) << c.l;
        EXPECT_EQ(line->pos(), QPoint(c.x, 0)) << c.l << " in " << c.parentWidth;
        EXPECT_EQ(line->size(), QSize(1, 60)) << "the frame keeps its size";
        // A new hot version hides it, and without movement it stays hidden.
        histogram.hotnessChanged(AssetPtr<VersionAsset>());
        EXPECT_FALSE(line->isVisible());
        histogram.hotnessChangedAWhileAgo(AssetPtr<VersionAsset>());
        EXPECT_FALSE(line->isVisible());
    }
    // Without a "line" nothing shows and nothing fails.
    HistogramWidget bare;
    bare.rgbHover(0, 0, 0, 65535);
    bare.hotnessChanged(AssetPtr<VersionAsset>());
    EXPECT_EQ(bare.marker(), nullptr);
}

TEST_F(HistogramMarker, OneConnectionToTheReadOutHoweverOftenShown)
{
    MarletMainWindow window;
    globals->setMainWindow(&window);
    auto *status = new ColorStatusWidget(&window, &window);
    window.setColorStatus(status);
    HistogramWidget histogram;
    QFrame *line = addLine(histogram, 256);
    for (int i = 0; i < 3; ++i) {
        histogram.show();
        histogram.hide();
    }
    EXPECT_TRUE(histogram.hoverConnected());
    histogram.show();
    emit status->rgbStatus()->rgbHover(0, 0, 0, 128 << 8);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->x(), 128);
    EXPECT_EQ(ReceiverCount::of(status->rgbStatus(), SIGNAL(rgbHover(int, int, int, int))), 1);
    globals->setMainWindow(nullptr);
}

// The shipped form: a passive curves display filling the container with the marker over it.
TEST_F(HistogramMarker, TheShippedFormHoldsTheDisplayAndTheMarker)
{
    SettingsForm form(QStringLiteral(LUMORA_TOOL_FORMS_DIR "/Histogram.ui"), nullptr);
    ASSERT_TRUE(form.widget());
    auto *histogram = form.widget()->findChild<HistogramWidget *>(QStringLiteral("histogramWidget"));
    ASSERT_TRUE(histogram) << "the form loader made no histogram container";
    auto *display = histogram->findChild<CurvesWidget *>(QStringLiteral("histogramDisplay"));
    ASSERT_TRUE(display);
    EXPECT_FALSE(display->edit());
    QFrame *line = histogram->marker();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->parentWidget(), histogram);
    QWidget *window = form.widget()->window();
    window->resize(280, 140);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(line->isVisible());
    ASSERT_TRUE(histogram->layout()) << "the container has no layout";
    EXPECT_EQ(display->geometry(), histogram->rect()) << "bars and marker share one width";
    histogram->rgbHover(0, 0, 0, 200 << 8);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->x(), 200 * histogram->width() / 256);
    lumoratest::saveScreenshot(window, window->devicePixelRatio() > 1 ? QStringLiteral("HistogramForm@2x")
                                                                                     : QStringLiteral("HistogramForm"));
}

} // namespace
