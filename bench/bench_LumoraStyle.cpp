// What the application style costs a panel of 300 widgets (60 rows of a label, a line edit, a
// slider, a combo box and a check box), built, polished and painted once: every widget calling
// applyTo on itself, made without a parent (each parses the sheet) or in its styled panel (each
// takes the panel's), the panel alone calling it, and beside those one application-wide sheet and
// palette, the floor Qt offers. Run it
// on its own (--benchmark_filter=LumoraStyle): it needs a widget application.

#include "BenchApplication.h"

#include "LumoraStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRows = 60;

enum class Styling { EachWidget, EachWidgetInItsPanel, PanelOnly, Application };

std::unique_ptr<QWidget> makePanel(Styling styling)
{
    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    auto panel = std::make_unique<QWidget>();
    if (styling != Styling::Application)
        style->applyTo(panel.get());
    auto *grid = new QGridLayout(panel.get());
    // Made without a parent and styled, each widget parses the sheet; made in the styled panel,
    // each takes the panel's.
    const auto styled = [&](QWidget *widget) {
        if (styling == Styling::EachWidgetInItsPanel)
            widget->setParent(panel.get());
        if (styling == Styling::EachWidget || styling == Styling::EachWidgetInItsPanel)
            style->applyTo(widget);
        return widget;
    };
    for (int row = 0; row < kRows; ++row) {
        grid->addWidget(styled(new QLabel(QStringLiteral("Setting %1").arg(row))), row, 0);
        grid->addWidget(styled(new QLineEdit(QString::number(row))), row, 1);
        grid->addWidget(styled(new QSlider(Qt::Horizontal)), row, 2);
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        grid->addWidget(styled(combo), row, 3);
        grid->addWidget(styled(new QCheckBox(QStringLiteral("On"))), row, 4);
    }
    return panel;
}

void timePanels(benchmark::State &state, Styling styling)
{
    if (!lumorabench::makeWidgetApplication(state, "LumoraStyle"))
        return;
    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    if (styling == Styling::Application) {
        QApplication::setPalette(style->palette());
        qApp->setStyleSheet(style->styleSheet());
    }
    for (auto _ : state) {
        std::unique_ptr<QWidget> panel = makePanel(styling);
        panel->resize(700, 1800);
        panel->ensurePolished();
        const QPixmap painted = panel->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
    if (styling == Styling::Application)
        qApp->setStyleSheet(QString());
    state.counters["widgets"] = kRows * 5 + 1;
}

void BM_LumoraStyleApplyToEachWidget(benchmark::State &state)
{
    timePanels(state, Styling::EachWidget);
}

void BM_LumoraStyleApplyToEachWidgetInItsPanel(benchmark::State &state)
{
    timePanels(state, Styling::EachWidgetInItsPanel);
}

void BM_LumoraStyleApplyToThePanel(benchmark::State &state)
{
    timePanels(state, Styling::PanelOnly);
}

void BM_LumoraStyleApplicationSheet(benchmark::State &state)
{
    timePanels(state, Styling::Application);
}

} // namespace

BENCHMARK(BM_LumoraStyleApplyToEachWidget)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LumoraStyleApplyToEachWidgetInItsPanel)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LumoraStyleApplyToThePanel)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LumoraStyleApplicationSheet)->Unit(benchmark::kMillisecond)->Iterations(20);
