#pragma once

#include "DWidget.h"
#include "QueueWidget.h"

// The dock panels of the queue tool box's "Output" page: each holds one pane of its kind as its
// content, titled by the pane. GUI thread.
class BatchQueueDWidget : public DWidget
{
    Q_OBJECT

public:
    explicit BatchQueueDWidget(QWidget *parent = nullptr);
    BatchQueueWidget *widget() const override;

private:
    BatchQueueWidget *m_pane;
};

class PrintQueueDWidget : public DWidget
{
    Q_OBJECT

public:
    explicit PrintQueueDWidget(QWidget *parent = nullptr);
    PrintQueueWidget *widget() const override;

private:
    PrintQueueWidget *m_pane;
};
