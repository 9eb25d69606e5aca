/*
 * Each panel makes its pane in its constructor through the shared installPane() template and keeps
 * the typed pointer, so widget() can return the concrete pane without a cast.
 */
#include "QueueDWidgets.h"

namespace {

// The panel around a new, initialised pane of the kind.
template <typename Pane>
Pane *installPane(DWidget &panel)
{
    auto *pane = new Pane(&panel);
    // Initialised before setWidget(), so the panel receives a pane that is already set up.
    pane->initialize();
    panel.setWidget(pane);
    panel.setFrameShape(QFrame::NoFrame);
    panel.setFrameShadow(QFrame::Sunken);
    return pane;
}

} // namespace

BatchQueueDWidget::BatchQueueDWidget(QWidget *parent) : DWidget(parent)
{
    setObjectName(QStringLiteral("batch_output_dwidget"));
    m_pane = installPane<BatchQueueWidget>(*this);
}

BatchQueueWidget *BatchQueueDWidget::widget() const
{
    Q_ASSERT_X(m_pane, "BatchQueueDWidget::widget", "w");
    return m_pane;
}

PrintQueueDWidget::PrintQueueDWidget(QWidget *parent) : DWidget(parent)
{
    setObjectName(QStringLiteral("print_queue_dwidget"));
    m_pane = installPane<PrintQueueWidget>(*this);
}

PrintQueueWidget *PrintQueueDWidget::widget() const
{
    Q_ASSERT_X(m_pane, "PrintQueueDWidget::widget", "w");
    return m_pane;
}
