/*
 * Builds the slideshow settings panel, fills it from the controller's settings and writes the
 * user's changes back through the setters. The constructor creates the four forms, fills them with
 * updateLayout() and then connects them, in that order. A slider and its number box share one
 * slot, which asks sender() which of them moved, brings the other into line and stores the result.
 * The metadata list shows display names whose rows match the stored field names by index. The Play
 * button drives the controller, and the controller's signals set the button's caption.
 */
#include "CSlideshowSettingsView.h"

#include "CExifDialog.h"
#include "CSlideshowController.h"
#include "CSlideshowSettings.h"
#include "DWidget.h"
#include "IptcDataDisplay.h"
#include "LumoraStyle.h"

#include <QDebug>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both durations use this scale: 3000 slider steps over 30 seconds make one step 0.01 s.
constexpr double kMinSeconds = 0.0;
constexpr double kMaxSeconds = 30.0;
constexpr int kMinSlider = 0;
constexpr int kMaxSlider = 3000;

// Accepts just the nine sums of one vertical bit (1, 2, 4) and one horizontal bit (8, 16, 32). For
// example 36 is 4 + 32, bottom right; 1 alone has no horizontal part and 3 has two vertical ones,
// so both are refused.
bool isPlacement(int position)
{
    static const int placements[] = {9, 17, 33, 10, 18, 34, 12, 20, 36};
    return std::find(std::begin(placements), std::end(placements), position) != std::end(placements);
}

// Settings read from a file can hold a number that is no placement. The grid then shows no choice,
// and the stored number stays as it is until the user picks a cell.
void showPosition(CPositionGrid *grid, int position)
{
    if (isPlacement(position))
        grid->setPosition(position);
    else
        grid->showNoPosition();
}

// Checked first, so that toggled(false) reaches the controls the box drives when it is off.
void setHeadingBox(QCheckBox *box, bool on)
{
    // Qt emits toggled() only when the state changes. A box that is already off would stay silent
    // on setChecked(false), and the controls it drives would remain enabled.
    box->setChecked(true);
    box->setChecked(on);
}

} // namespace

// The full screen box and the Play button are members that also have this panel as their parent.
// Members are destroyed before the QWidget base, so each one leaves the child list before the base
// deletes the remaining children.
CSlideshowSettingsView::CSlideshowSettingsView(QWidget *parent, CSlideshowController *controller, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller), m_fullScreen(tr("Full Screen"), this), m_play(tr("Play"), this)
{
    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    style->applyTo(this);

    auto *column = new QVBoxLayout;
    // Made in the panel (not parentless) so that it and its forms take the panel's sheet.
    auto *content = new QWidget(this);
    style->applyTo(content);
    // QT_TR_NOOP only marks the texts for translation; tr() looks them up in the loop. Their order
    // must match the cases of the switch below, which picks the form by the same index.
    const char *const names[] = {QT_TR_NOOP("Playback"), QT_TR_NOOP("Layout"), QT_TR_NOOP("Title"), QT_TR_NOOP("EXIF")};
    for (int i = 0; i < 4; ++i) {
        auto *panel = new DWidget(content);
        // The object names are the translated headings, so they differ with the language; a lookup
        // by a fixed English name would not find these widgets.
        panel->setObjectName(tr(names[i]));
        auto *inner = new QWidget(panel);
        inner->setObjectName(tr(names[i]));
        panel->hidePin(true);
        panel->setWidget(inner);
        switch (i) {
        case 0: m_playback.setupUi(inner); break;
        case 1: m_layout.setupUi(inner); break;
        case 2: m_title.setupUi(inner); break;
        default: m_exif.setupUi(inner); break;
        }
        column->addWidget(panel);
    }
    // The stretch takes the spare height, which keeps the panels together at the top.
    column->addStretch(10);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    content->setLayout(column);

    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    style->applyTo(scroll);
    // The scroll area becomes the owner of the content here. The content already has its layout at
    // this point, which QScrollArea needs in order to show and size it properly.
    scroll->setWidget(content);
    // The horizontal scroll bar is switched off below, so content wider than the area could not be
    // reached; the minimum width follows the content for that reason.
    scroll->setMinimumWidth(content->sizeHint().width() + 20);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(7, 7, 7, 7);
    // This box starts checked each time the panel is built; its state is not part of the settings
    // and is read only when Play is pressed.
    m_fullScreen.setChecked(true);
    row->addWidget(&m_fullScreen);
    row->addStretch(10);
    row->addWidget(&m_play);
    layout->addLayout(row);

    // Needs the controls made by the setupUi() calls above.
    updateLayout();
    // After the filling, so that filling writes nothing back.
    connectControls();
}

// The slots shared by a slider and its box take no argument, so the differing signal arguments are
// dropped and the slot reads the controls itself. The title is taken on editingFinished rather
// than on each key, so that typing does not announce a change for every letter.
void CSlideshowSettingsView::connectControls()
{
    using View = CSlideshowSettingsView;
    connect(m_playback.chkAutoAdvance, &QCheckBox::toggled, this, &View::doAutoAdvance);
    connect(m_playback.sldrSlideDuration, &QSlider::valueChanged, this, &View::slideDurationAction);
    connect(m_playback.txtSlideDuration, &QDoubleSpinBox::textChanged, this, &View::slideDurationAction);
    connect(m_playback.chkTransitionEffect, &QCheckBox::toggled, this, &View::doTransitionEffect);
    connect(m_playback.sldrTransitionDuration, &QSlider::valueChanged, this, &View::transitionDurationAction);
    connect(m_playback.txtTransitionDuration, &QDoubleSpinBox::textChanged, this, &View::transitionDurationAction);
    connect(m_layout.chkFrame, &QCheckBox::toggled, this, &View::showFrame);
    connect(m_layout.sldrFrameWidth, &QSlider::valueChanged, this, &View::frameWidthAction);
    connect(m_layout.txtFrameWidth, &QSpinBox::textChanged, this, &View::frameWidthAction);
    connect(m_layout.sldrFrameHeight, &QSlider::valueChanged, this, &View::frameHeightAction);
    connect(m_layout.txtFrameHeight, &QSpinBox::textChanged, this, &View::frameHeightAction);
    connect(m_layout.sldrBackgroundLeft, &QSlider::valueChanged, this, &View::backgroundLeftAction);
    connect(m_layout.txtBackgroundLeft, &QSpinBox::textChanged, this, &View::backgroundLeftAction);
    connect(m_layout.sldrBackgroundRight, &QSlider::valueChanged, this, &View::backgroundRightAction);
    connect(m_layout.txtBackgroundRight, &QSpinBox::textChanged, this, &View::backgroundRightAction);
    connect(m_layout.sldrBackgroundTop, &QSlider::valueChanged, this, &View::backgroundTopAction);
    connect(m_layout.txtBackgroundTop, &QSpinBox::textChanged, this, &View::backgroundTopAction);
    connect(m_layout.sldrBackgroundBottom, &QSlider::valueChanged, this, &View::backgroundBottomAction);
    connect(m_layout.txtBackgroundBottom, &QSpinBox::textChanged, this, &View::backgroundBottomAction);
    connect(m_layout.chkShowGuides, &QCheckBox::toggled, this, &View::showGuides);
    connect(m_layout.clrFrame, &CColorWell::colorChanged, this, &View::setFrameColor);
    connect(m_layout.clrBackground, &CColorWell::colorChanged, this, &View::setBackgroundColor);
    connect(m_title.chkTitle, &QCheckBox::toggled, this, &View::showTitle);
    connect(m_title.chkInset, &QCheckBox::toggled, this, &View::setTitleInset);
    connect(m_title.clrColor, &CColorWell::colorChanged, this, &View::setTitleColor);
    connect(m_title.btnFont, &QPushButton::clicked, this, &View::titleFontAction);
    connect(m_title.txtTitle, &QLineEdit::editingFinished, this, &View::setTitle);
    connect(m_title.positionGrid, &CPositionGrid::positionChanged, this, &View::setTitlePosition);
    connect(m_exif.chkExif, &QCheckBox::toggled, this, &View::showExif);
    connect(m_exif.chkInset, &QCheckBox::toggled, this, &View::setExifInset);
    connect(m_exif.clrColor, &CColorWell::colorChanged, this, &View::setExifColor);
    connect(m_exif.btnFont, &QPushButton::clicked, this, &View::exifFontAction);
    connect(m_exif.btnAdd, &QPushButton::clicked, this, &View::addExifAction);
    connect(m_exif.btnRemove, &QPushButton::clicked, this, &View::removeExifAction);
    connect(m_exif.positionGrid, &CPositionGrid::positionChanged, this, &View::setExifPosition);
    connect(&m_play, &QPushButton::clicked, this, &View::playAction);
    // The caption follows the controller and not the click, so it is also right when something
    // other than this panel starts or stops the show.
    connect(m_controller, &CSlideshowController::slideShowStarted, this, &View::slideShowStarted);
    connect(m_controller, &CSlideshowController::slideShowStopped, this, &View::slideShowStopped);
}

// Copies the settings into the controls. Slider and box of a pair are both set here, because
// during construction the slots that keep them in step are not connected yet.
void CSlideshowSettingsView::updateLayout()
{
    const CSlideshowSettings &settings = *m_controller->settings();
    setHeadingBox(m_playback.chkAutoAdvance, settings.doesAutoAdvance());
    // The range comes before the value because setValue() cuts a value to the current range: 1.0 s
    // is position 100, which a slider still at Qt's default of 0 to 99 would show as 99.
    m_playback.sldrSlideDuration->setRange(kMinSlider, kMaxSlider);
    m_playback.sldrSlideDuration->setValue(
            sliderValue(settings.slideTime(), kMinSeconds, kMaxSeconds, kMinSlider, kMaxSlider));
    m_playback.txtSlideDuration->setValue(settings.slideTime());
    setHeadingBox(m_playback.chkTransitionEffect, settings.isDoingTransitions());
    m_playback.sldrTransitionDuration->setRange(kMinSlider, kMaxSlider);
    m_playback.sldrTransitionDuration->setValue(
            sliderValue(settings.transitionTime(), kMinSeconds, kMaxSeconds, kMinSlider, kMaxSlider));
    m_playback.txtTransitionDuration->setValue(settings.transitionTime());

    setHeadingBox(m_layout.chkFrame, settings.isFrameVisible());
    m_layout.sldrFrameWidth->setValue(settings.frameWidth());
    m_layout.sldrFrameHeight->setValue(settings.frameHeight());
    m_layout.txtFrameWidth->setValue(settings.frameWidth());
    m_layout.txtFrameHeight->setValue(settings.frameHeight());
    m_layout.clrFrame->setColor(settings.frameColor());
    m_layout.sldrBackgroundLeft->setValue(settings.leftPad());
    m_layout.sldrBackgroundRight->setValue(settings.rightPad());
    m_layout.sldrBackgroundTop->setValue(settings.topPad());
    m_layout.sldrBackgroundBottom->setValue(settings.bottomPad());
    m_layout.txtBackgroundLeft->setValue(settings.leftPad());
    m_layout.txtBackgroundRight->setValue(settings.rightPad());
    m_layout.txtBackgroundTop->setValue(settings.topPad());
    m_layout.txtBackgroundBottom->setValue(settings.bottomPad());
    m_layout.chkShowGuides->setChecked(settings.isGuidesVisible());
    m_layout.clrBackground->setColor(settings.backgroundColor());

    setHeadingBox(m_title.chkTitle, settings.isTitleVisible());
    m_title.chkInset->setChecked(settings.doesTitleInset());
    m_title.txtTitle->setText(settings.title());
    showPosition(m_title.positionGrid, settings.titlePosition());
    m_title.clrColor->setColor(settings.titleColor());

    setHeadingBox(m_exif.chkExif, settings.isExifVisible());
    m_exif.chkInset->setChecked(settings.doesExifInset());
    showPosition(m_exif.positionGrid, settings.exifPosition());
    m_exif.clrColor->setColor(settings.exifColor());
    // setModel() does not delete the model it replaces. Only a model owned by the list itself, as
    // the one made below is, gets deleted, and deleteLater() holds that back until the list has
    // moved to the new one. On a first call there may be no model at all.
    if (QAbstractItemModel *old = m_exif.listView->model(); old && old->parent() == m_exif.listView)
        old->deleteLater();
    m_exif.listView->setModel(new QStringListModel(m_exif.listView));
    updateExifList();
}

// Builds the list in the order of the stored fields, so row n stands for field n;
// removeExifAction() depends on that. Call it after each change of the fields, since the list does
// not follow the settings by itself.
void CSlideshowSettingsView::updateExifList()
{
    const IptcDataDisplay display;
    QStringList names;
    for (const QString &field : m_controller->settings()->exifProperties())
        names << display.getDisplayName(field);
    if (auto *model = qobject_cast<QStringListModel *>(m_exif.listView->model()))
        model->setStringList(names);
}

// Linear mapping from a value to a slider position, with the fraction cut off: on the duration
// scale 15 s gives 1500 and 1.239 s gives 123. The result is not bounded, so 45 s gives 4500,
// which the slider's setValue() then holds at 3000. max must differ from min.
int CSlideshowSettingsView::sliderValue(double value, double min, double max, int sliderMin, int sliderMax)
{
    return int(sliderMin + (sliderMax - sliderMin) * ((value - min) / (max - min)));
}

// The reverse of sliderValue(): position 150 on the duration scale gives 1.5 s. The casts matter,
// because 150 / 3000 as integers would be 0. sliderMax must differ from sliderMin.
double CSlideshowSettingsView::valueFromSlider(int position, double min, double max, int sliderMin, int sliderMax)
{
    return min + (max - min) * (double(position - sliderMin) / double(sliderMax - sliderMin));
}

// True only while a slot runs because one of the two controls signalled. In a plain function call
// sender() is null, so the paired slots then change nothing.
bool CSlideshowSettingsView::sentBy(const QObject *slider, const QObject *box) const
{
    const QObject *from = sender();
    return from && (from == slider || from == box);
}

// Takes the value from the control that signalled and passes it to its partner. The caller must
// have checked sentBy() first, since any sender other than the slider is treated as the box.
double CSlideshowSettingsView::pairedTime(QSlider *slider, QDoubleSpinBox *box)
{
    if (sender() == slider) {
        const double value = valueFromSlider(slider->value(), kMinSeconds, kMaxSeconds, kMinSlider, kMaxSlider);
        // This makes the box signal in turn, so the same slot runs again inside this call with the
        // box as sender and sets the slider. setValue() signals only for a changed value, so the
        // exchange ends once both agree. The setting is therefore stored by the inner run and
        // again by the outer one.
        box->setValue(value);
        return value;
    }
    const double value = box->value();
    slider->setValue(sliderValue(value, kMinSeconds, kMaxSeconds, kMinSlider, kMaxSlider));
    return value;
}

// The whole-number counterpart of pairedTime(), without scaling: slider position and box value are
// the same number. Moving the slider to 25 puts 25 in the box, whose own signal finds the slider
// already there.
int CSlideshowSettingsView::pairedNumber(QSlider *slider, QSpinBox *box)
{
    if (sender() == slider) {
        const int value = slider->value();
        box->setValue(value);
        return value;
    }
    // Read from the text, so the box must show a bare number: toInt() returns 0 for an empty text
    // or one with a unit, such as "12 px".
    const int value = box->text().toInt();
    slider->setValue(value);
    return value;
}

void CSlideshowSettingsView::doAutoAdvance(bool on)
{
    m_controller->settings()->setDoAutoAdvance(on);
}

// Serves both duration controls. pairedTime() is evaluated before the setter runs, so slider and
// box already agree when settingsChanged() goes out.
void CSlideshowSettingsView::slideDurationAction()
{
    if (sentBy(m_playback.sldrSlideDuration, m_playback.txtSlideDuration))
        m_controller->settings()->setSlideTime(pairedTime(m_playback.sldrSlideDuration, m_playback.txtSlideDuration));
}

void CSlideshowSettingsView::doTransitionEffect(bool on)
{
    m_controller->settings()->setDoTransitions(on);
}

void CSlideshowSettingsView::transitionDurationAction()
{
    if (sentBy(m_playback.sldrTransitionDuration, m_playback.txtTransitionDuration))
        m_controller->settings()->setTransitionTime(
                pairedTime(m_playback.sldrTransitionDuration, m_playback.txtTransitionDuration));
}

void CSlideshowSettingsView::frameWidthAction()
{
    if (sentBy(m_layout.sldrFrameWidth, m_layout.txtFrameWidth))
        m_controller->settings()->setFrameWidth(pairedNumber(m_layout.sldrFrameWidth, m_layout.txtFrameWidth));
}

void CSlideshowSettingsView::frameHeightAction()
{
    if (sentBy(m_layout.sldrFrameHeight, m_layout.txtFrameHeight))
        m_controller->settings()->setFrameHeight(pairedNumber(m_layout.sldrFrameHeight, m_layout.txtFrameHeight));
}

void CSlideshowSettingsView::setFrameColor(QColor color)
{
    m_controller->settings()->setFrameColor(color);
}

void CSlideshowSettingsView::showFrame(bool on)
{
    m_controller->settings()->setFrameVisible(on);
}

void CSlideshowSettingsView::backgroundLeftAction()
{
    if (sentBy(m_layout.sldrBackgroundLeft, m_layout.txtBackgroundLeft))
        m_controller->settings()->setLeftPad(pairedNumber(m_layout.sldrBackgroundLeft, m_layout.txtBackgroundLeft));
}

void CSlideshowSettingsView::backgroundRightAction()
{
    if (sentBy(m_layout.sldrBackgroundRight, m_layout.txtBackgroundRight))
        m_controller->settings()->setRightPad(pairedNumber(m_layout.sldrBackgroundRight, m_layout.txtBackgroundRight));
}

void CSlideshowSettingsView::backgroundTopAction()
{
    if (sentBy(m_layout.sldrBackgroundTop, m_layout.txtBackgroundTop))
        m_controller->settings()->setTopPad(pairedNumber(m_layout.sldrBackgroundTop, m_layout.txtBackgroundTop));
}

void CSlideshowSettingsView::backgroundBottomAction()
{
    if (sentBy(m_layout.sldrBackgroundBottom, m_layout.txtBackgroundBottom))
        m_controller->settings()->setBottomPad(pairedNumber(m_layout.sldrBackgroundBottom, m_layout.txtBackgroundBottom));
}

void CSlideshowSettingsView::setBackgroundColor(QColor color)
{
    m_controller->settings()->setBackgroundColor(color);
}

void CSlideshowSettingsView::showGuides(bool on)
{
    m_controller->settings()->setGuidesVisible(on);
}

void CSlideshowSettingsView::showTitle(bool on)
{
    m_controller->settings()->setTitleVisible(on);
}

void CSlideshowSettingsView::setTitleInset(bool on)
{
    m_controller->settings()->setTitleInset(on);
}

void CSlideshowSettingsView::setTitleColor(QColor color)
{
    m_controller->settings()->setTitleColor(color);
}

// The dialog blocks until it is closed. On cancel ok is false and the setter is skipped, so
// nothing is announced. With no parent, the dialog does not inherit this panel's style sheet.
void CSlideshowSettingsView::titleFontAction()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, m_controller->settings()->titleFont(), nullptr);
    if (ok)
        m_controller->settings()->setTitleFont(font);
}

void CSlideshowSettingsView::setTitle()
{
    m_controller->settings()->setTitle(m_title.txtTitle->text());
}

// The grid reports the combined bits as a plain number. ePosition has int as its fixed type, so
// the cast is defined for any number; isPlacement() is applied only when a position is shown.
void CSlideshowSettingsView::setTitlePosition(int position)
{
    m_controller->settings()->setTitlePosition(CSlideshowSettings::ePosition(position));
}

void CSlideshowSettingsView::showExif(bool on)
{
    m_controller->settings()->setExifVisible(on);
}

void CSlideshowSettingsView::setExifInset(bool on)
{
    m_controller->settings()->setExifInset(on);
}

void CSlideshowSettingsView::setExifColor(QColor color)
{
    m_controller->settings()->setExifColor(color);
}

void CSlideshowSettingsView::exifFontAction()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, m_controller->settings()->exifFont(), nullptr);
    if (ok)
        m_controller->settings()->setExifFont(font);
}

// Keeps the dialog apart from the list handling: addExifAction() needs only the names, and an
// empty list adds nothing.
QStringList CSlideshowSettingsView::chooseExifFields()
{
    CExifDialog dialog(nullptr);
    return dialog.getExifProperties();
}

// Appends the chosen fields behind the present ones and leaves the existing order alone. Each name
// is compared with the growing copy, so a field that is already listed, or chosen twice, goes in
// once. The comparison is case-sensitive.
void CSlideshowSettingsView::addExifAction()
{
    const QStringList chosen = chooseExifFields();
    QStringList fields = m_controller->settings()->exifProperties();
    for (const QString &name : chosen)
        if (!fields.contains(name, Qt::CaseSensitive))
            fields << name;
    // Runs even if nothing was added, so settingsChanged() is emitted in that case too.
    m_controller->settings()->setExifProperties(fields);
    updateExifList();
}

// Works on a copy of the field names and stores it in one step, so listeners hear of one change
// however many rows go. Rows serve directly as indexes into the names, as updateExifList()
// arranged them.
void CSlideshowSettingsView::removeExifAction()
{
    QStringList fields = m_controller->settings()->exifProperties();
    QList<int> rows;
    for (const QModelIndex &index : m_exif.listView->selectionModel()->selectedIndexes())
        rows << index.row();
    // The selection promises no order of its indexes, and the loop below needs them sorted. With
    // rows 1 and 3 of A, B, C, D it removes D and then B, leaving A, C; going upwards, removing B
    // first would put D at index 2 and leave row 3 past the end.
    std::sort(rows.begin(), rows.end());
    // From the highest row down, so that the lower rows stay valid.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        qDebug() << "row: " << *row;
        // A row without a matching field is skipped, so a list that is out of step with the
        // settings cannot index past the end.
        if (*row >= 0 && *row < fields.size())
            fields.removeAt(*row);
    }
    m_controller->settings()->setExifProperties(fields);
    updateExifList();
}

void CSlideshowSettingsView::setExifPosition(int position)
{
    m_controller->settings()->setExifPosition(CSlideshowSettings::ePosition(position));
}

// Asks the controller whether a show is running instead of relying on the caption. Full screen is
// set before the start, so the show begins in its final size.
void CSlideshowSettingsView::playAction()
{
    const bool fullScreen = m_fullScreen.isChecked();
    if (!m_controller->isPlaying()) {
        if (fullScreen)
            m_controller->setFullScreen(true);
        m_controller->startShow();
    } else {
        m_controller->stopShow();
        // Leaves full screen whatever the box says now, because the box may have been changed
        // since the show started.
        m_controller->setFullScreen(false);
    }
}

void CSlideshowSettingsView::slideShowStopped()
{
    m_play.setText(tr("Play"));
}

void CSlideshowSettingsView::slideShowStarted()
{
    m_play.setText(tr("Stop"));
}
