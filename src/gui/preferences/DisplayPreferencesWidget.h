#pragma once

#include "PreferencesPage.h"
#include "ui_DisplayPreferencesWidget.h"

#include <QColor>

class CIptcDataSetController;

// The Display page: the image view's background, the clipping warning's levels, the multi-image
// limit, the EXIF HUD's metadata set, the date format and the display flags. Saving also
// reaches the running windows: a changed background shows in the open image views at once
// (an unchanged one refreshes nothing), the magnifier takes its shape on every save, and the
// metadata viewer and EXIF HUD are told to read their preferences again. GUI thread.
class DisplayPreferencesWidget : public PreferencesPage, public Ui::DisplayPreferencesWidget
{
    Q_OBJECT

public:
    DisplayPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);

    void loadSettings() override;
    void saveSettings() override;

    // The background colour the swatch shows.
    QColor swatchColor() const;

public slots:
    virtual void doImageColor();

private:
    void setSwatchColor(const QColor &color);
    static CIptcDataSetController *metadataSets();
};
