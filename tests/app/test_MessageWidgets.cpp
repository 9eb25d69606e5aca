// The command stack's message labels as the start-up installs them: the program's fading box,
// the large one centred and the small one at the bottom left of their host, which is the main
// window until a browser window's image view stands in it.

#include "CAlphaMessage.h"
#include "CommanderNeighbours.h"
#include "GlobalsTestSupport.h"
#include "MessageWidgets.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTemporaryDir>
#include <QTest>

namespace {

TEST(MessageWidgets, TheLabelsAreTheFadingBoxAtTheirPlacesOverTheirHost)
{
    const CommanderNeighbours saved = CommanderNeighbours::installed();
    installMessageWidgets();
    CommanderNeighbours &neighbours = CommanderNeighbours::installed();
    ASSERT_TRUE(neighbours.makeMessageWidget);
    ASSERT_TRUE(neighbours.messageHost);

    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    EXPECT_EQ(neighbours.messageHost(), nullptr) << "no main window yet";

    QWidget host;
    host.setGeometry(50, 50, 640, 480);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const struct
    {
        TransientMessageWidget::Place place;
        QPoint (*expected)(const QSize &box);
    } cases[] = {
        {TransientMessageWidget::Place::Centre, [](const QSize &box) { return QPoint(320 - box.width() / 2, 240 - box.height() / 2); }},
        {TransientMessageWidget::Place::BottomLeft, [](const QSize &box) { return QPoint(0, 480 - box.height()); }},
    };
    for (const auto &row : cases) {
        std::unique_ptr<TransientMessageWidget> label = neighbours.makeMessageWidget(QFont(QStringLiteral("Verdana"), 10), row.place);
        auto *box = dynamic_cast<CAlphaMessage *>(label.get());
        ASSERT_NE(box, nullptr);
        label->placeOver(&host);
        label->showMessage(QStringLiteral("+1/10 Stop EV"), 1.0);
        EXPECT_EQ(box->message(), QStringLiteral("+1/10 Stop EV"));
        EXPECT_EQ(box->pos(), host.mapToGlobal(row.expected(box->frameGeometry().size())));
    }
    CommanderNeighbours::installed() = saved;
}

} // namespace
