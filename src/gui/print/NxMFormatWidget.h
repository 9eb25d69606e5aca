#pragma once

#include "GridPageControls.h"
#include "PrintFormatPage.h"
#include "ui_NxMFormatWidget.h"

class NxMPrintFormat;

// The N x M page: rows and columns of images (1 to 16 each), the spacing between them, best fit
// and the scale mode of the queue's N x M format.
class NxMFormatWidget : public PrintFormatPage, public Ui::NxMFormatWidget
{
    Q_OBJECT

public:
    explicit NxMFormatWidget(QWidget *parent = nullptr);

    void setQueue(PrintQueue *queue) override;

public slots:
    void setConfig() override;
    void saveConfig() override;

protected:
    GridPageControls controls() const;

    NxMPrintFormat *m_format = nullptr;
};
