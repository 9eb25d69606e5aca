/*
 * Copies the display options from the globals into the controls and back, and tells the parts of
 * the program that show them. The background colour has no field of its own: the swatch's palette
 * holds it between loading, picking and saving. The metadata set list depends on a controller that
 * may be absent, and the list is then left empty and its stored choice untouched. Saving compares
 * some values with the globals before storing them, so that views are refreshed only on a real
 * change.
 */
#include "DisplayPreferencesWidget.h"

#include "CHudWidget.h"
#include "CIptcDataManager.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "Globals.h"
#include "PreferencesPagesNeighbours.h"
#include "Prompter.h"
#include "WorkingToMonitor.h"

DisplayPreferencesWidget::DisplayPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent)
{
    setUpPage(name, flags, [this] { setupUi(this); });
    // The labels take the width; the controls keep theirs.
    gridLayout->setColumnStretch(0, 10);
    horizontalLayout->insertStretch(0); // the swatch beside its button
    m_imageButton->setAccessibleName(m_imageButton->toolTip());
    connect(m_imageButton, &QToolButton::clicked, this, &DisplayPreferencesWidget::doImageColor);
}

CIptcDataSetController *DisplayPreferencesWidget::metadataSets()
{
    // dynamic_cast gives null for a null pointer as well as for a manager of another type, so one
    // check covers both.
    auto *manager = dynamic_cast<CIptcDataManager *>(globals ? globals->metadataManager() : nullptr);
    return manager ? manager->setsController() : nullptr;
}

QColor DisplayPreferencesWidget::swatchColor() const
{
    // Reads back what setSwatchColor put in the palette; the style sheet cannot be asked for its
    // colour.
    return m_imageSwatch->palette().color(QPalette::Window);
}

void DisplayPreferencesWidget::setSwatchColor(const QColor &color)
{
    // A colour of the swatch's own: the style's sheet must not paint over it.
    m_imageSwatch->setStyleSheet(QStringLiteral("QFrame#m_imageSwatch { background-color: %1; border: 1px solid palette(mid); }")
                                         .arg(color.name()));
    // The sheet paints the colour and the palette remembers it for swatchColor, so the two must
    // change together.
    QPalette palette = m_imageSwatch->palette();
    palette.setColor(QPalette::Window, color);
    m_imageSwatch->setPalette(palette);
}

void DisplayPreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    setSwatchColor(QColor::fromRgba(globals->imageBackground()));
    m_maxImages->setValue(globals->maxMultiviewImages());
    m_shadowWarn->setValue(globals->shadowWarn());
    m_highlightWarn->setValue(globals->hilightWarn());
    m_metadataViewerUpdatesOnMouseOver->setChecked(globals->metadataViewerUpdatesOnMouseOver());
    m_magRound->setChecked(globals->magRound());
    m_altRowColor->setChecked(globals->altRowColor());
    m_smallUI->setChecked(globals->smallUI());
    m_maintainZoomWhenSwitchingImages->setChecked(globals->maintainZoomWhenSwitchingImages());
    m_doImageViewZoomAnimation->setChecked(globals->doImageViewZoomAnimation());
    m_doOnlyShowHighQualityPreviews->setChecked(globals->doOnlyShowHighQualityPreviews());

    // Cleared first, so that loading again does not list the sets twice.
    m_exifToolIptcDataSetcomboBox->clear();
    if (CIptcDataSetController *sets = metadataSets()) {
        for (int row = 0; row < sets->setCount(); ++row)
            if (CIptcDataSet *set = sets->getSet(row))
                m_exifToolIptcDataSetcomboBox->addItem(set->name());
        const int found = m_exifToolIptcDataSetcomboBox->findText(globals->exifToolIptcDataSet().qstring(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // When no set has the stored name, the selection stays as filling the list left it.
        if (found >= 0)
            m_exifToolIptcDataSetcomboBox->setCurrentIndex(found);
    }

    const QString format = globals->dateFormat().qstring();
    int index = m_dateFormatCombo->findText(format, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored format the list does not offer is added, so that saving does not replace it: with 3
    // entries it becomes index 3. A later load finds it there and adds nothing.
    if (index < 0) {
        m_dateFormatCombo->addItem(format);
        index = m_dateFormatCombo->count() - 1;
    }
    m_dateFormatCombo->setCurrentIndex(index);
}

void DisplayPreferencesWidget::doImageColor()
{
    const std::optional<QColor> chosen = Prompter::current()->askColor(swatchColor(), window());
    // A cancelled choice leaves the swatch alone. A new colour stays on the page until
    // saveSettings stores it.
    if (chosen && chosen->isValid())
        setSwatchColor(*chosen);
}

void DisplayPreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    globals->setMaxMultiviewImages(m_maxImages->value());
    globals->setDateFormat(MString(m_dateFormatCombo->currentText()));
    globals->setShadowWarn(m_shadowWarn->value());
    globals->setHilightWarn(m_highlightWarn->value());
    // The warning levels are also handed over directly, beside being stored in the globals.
    WorkingToMonitor::setWarnLevels(m_shadowWarn->value(), m_highlightWarn->value());
    globals->setMagRound(m_magRound->isChecked());
    globals->setAltRowColor(m_altRowColor->isChecked());
    globals->setSmallUI(m_smallUI->isChecked());
    globals->setMaintainZoomWhenSwitchingImages(m_maintainZoomWhenSwitchingImages->isChecked());
    globals->setDoImageViewZoomAnimation(m_doImageViewZoomAnimation->isChecked());
    globals->setDoOnlyShowHighQualityPreviews(m_doOnlyShowHighQualityPreviews->isChecked());

    CIptcDataSetController *sets = metadataSets();
    // The comparison has to come before the setter, which would make the two values equal.
    if (m_metadataViewerUpdatesOnMouseOver->isChecked() != globals->metadataViewerUpdatesOnMouseOver()) {
        globals->setMetadataViewerUpdatesOnMouseOver(m_metadataViewerUpdatesOnMouseOver->isChecked());
        if (sets)
            sets->preferencesChanged();
    }

    const PreferencesPagesNeighbours &neighbours = PreferencesPagesNeighbours::installed();
    // rgb() sets the alpha to 255, so black is 0xff000000. A stored colour with a lower alpha
    // therefore counts as changed even when its red, green and blue match.
    const quint32 background = swatchColor().rgb(); // opaque
    if (background != globals->imageBackground()) {
        globals->setImageBackground(background);
        if (neighbours.refreshViews)
            neighbours.refreshViews();
    }
    // Both the function and the magnifier it returns may be missing. The shape is read from the
    // globals, so setMagRound has to run earlier.
    if (neighbours.magnifierHud)
        if (CHudWidget *magnifier = neighbours.magnifierHud())
            magnifier->setCircular(globals->magRound());

    if (sets) {
        // The name is stored before the controller is told, so that it can find the new choice in
        // the globals. Without a controller the list is empty, and storing its text would wipe the
        // saved name.
        globals->setExifToolIptcDataSet(MString(m_exifToolIptcDataSetcomboBox->currentText()));
        sets->preferencesChanged();
    }
}
