#pragma once

#include "PrintFormatPage.h"
#include "ui_CustomFormatWidget.h"

class CustomPrintFormat;

// The custom layout page: a choice among the ".layout" files the queue's custom format listed
// when it was made. The combo box shows their display names; the format stores the file name at
// the same position. Two files of one display name are two entries, each standing for its file.
class CustomFormatWidget : public PrintFormatPage, public Ui::CustomFormatWidget
{
    Q_OBJECT

public:
    explicit CustomFormatWidget(QWidget *parent = nullptr);

    // Binds the queue's custom format and lists its layouts. A stored file name that is not
    // listed becomes the first listed one (saved with the queue's next save).
    void setQueue(PrintQueue *queue) override;
    // Appends the format's display names; called once, by setQueue.
    void updateCombo();

public slots:
    void setConfig() override;
    void saveConfig() override;

protected:
    CustomPrintFormat *m_format = nullptr;
};
