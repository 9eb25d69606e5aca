/*
 * Edits twelve colour windows through one page of controls each and carries the result as a single
 * text. A slider or spin box signal reaches a setParam overload, which works out the field from
 * the sender's object name, and setValue stores it in m_colorData for the page on show before
 * emitText sends the whole text. Text from outside enters through setDataText, and updateControls
 * writes it into all pages while the objects in m_signalControls are blocked. The object names,
 * the tables' order and that list therefore have to stay in step with the controls that buildTop
 * and buildPage create.
 */
#include "CSelectiveColorWidget.h"

#include "CColorDropper.h"
#include "CColorWell.h"
#include "CIconButton.h"
#include "CustomWidgetFactory.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "SettingsWidget.h"
#include "SliderHandle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The constant exists for the side effect of its initialiser, which registers the maker during
// static initialisation so that no other code has to call it. The widget itself is built when the
// maker is called.
const bool kSelectiveColorRegistered = [] {
    CustomWidgetFactory::registerMaker(QStringLiteral("CSelectiveColorWidget"),
                                       [](QWidget *parent) { return new CSelectiveColorWidget(parent); });
    return true;
}();

// Read once, in the constructor, so a changed preference shows only in panels built afterwards.
const QString kAdvancedKey = QStringLiteral("/Preferences/SelectiveColorWidget/showAdvancedControls");

// One row of the panel. The position in kControlSpecs is the control index that controlNames() and
// fieldValue() also use, so a new or moved entry has to change in all three.
struct ControlSpec
{
    // The untranslated source text; addControlRow translates it when the row is built.
    const char *label;
    int minimum;
    int maximum;
    // In the control's own units, not the stored ones: a falloff reset of 50 goes through setValue
    // and is stored as 0.5.
    int reset;
};

// In the order of CSelectiveColorWidget::controlNames().
constexpr ControlSpec kControlSpecs[CSelectiveColorWidget::kControls] = {
        {QT_TRANSLATE_NOOP("ColorPanel", "Hue"), -180, 180, 0},
        {QT_TRANSLATE_NOOP("ColorPanel", "Saturation"), -100, 100, 0},
        {QT_TRANSLATE_NOOP("ColorPanel", "Luminance"), -100, 100, 0},
        {QT_TRANSLATE_NOOP("ColorPanel", "Range"), 0, 120, 20},
        {QT_TRANSLATE_NOOP("AdvancedColorPanel", "Distance"), 0, 180, 30},
        {QT_TRANSLATE_NOOP("AdvancedColorPanel", "Sat. Falloff"), 0, 100, 50},
        {QT_TRANSLATE_NOOP("AdvancedColorPanel", "Val. Falloff"), 0, 100, 15},
};

// The position in the table serves as button id, page index and window index in
// CSelectiveColorData alike, so entries cannot be reordered on their own.
struct WindowButton
{
    const char *name;
    QColor colour;
};

// The first six colours stay as given here, while updateControls repaints the white custom ones
// from the window data.
const WindowButton kWindowButtons[CSelectiveColorData::kWindows] = {
        {"btnRed", QColor(215, 0, 8)},      {"btnYlw", QColor(217, 219, 11)},  {"btnGrn", QColor(25, 222, 7)},
        {"btnCyn", QColor(24, 207, 205)},   {"btnBlu", QColor(0, 0, 204)},     {"btnMag", QColor(202, 0, 205)},
        {"btnCstm1", QColor(Qt::white)},    {"btnCstm2", QColor(Qt::white)},   {"btnCstm3", QColor(Qt::white)},
        {"btnCstm4", QColor(Qt::white)},    {"btnCstm5", QColor(Qt::white)},   {"btnCstm6", QColor(Qt::white)},
};

// Makes both the twelve buttons of the grid and the well on each page; the parent owns the result.
// A free function has no tr() of its own, hence the explicit translation context.
CColorWell *colourWell(QWidget *parent, const QString &name, const QColor &colour)
{
    auto *well = new CColorWell(parent);
    well->setObjectName(name);
    well->setColor(colour);
    well->setToolTip(QCoreApplication::translate("SelectiveColor", "Color Well. Select an adjustment color."));
    well->setWhatsThis(QCoreApplication::translate("SelectiveColor", "The Color Well lets you choose an adjustment color."));
    well->setAccessibleName(well->toolTip());
    return well;
}

// A window's field as its control shows it.
int fieldValue(const CColorParam &p, int control)
{
    // Fractions are cut towards zero, so a hue of -12.7 shows as -12. The falloffs are stored as
    // fractions and shown as percentages: 0.5 becomes 50. The default branch is control 6, the
    // last index callers pass.
    switch (control) {
    case 0: return int(std::trunc(p.hue));
    case 1: return int(std::trunc(p.sat));
    case 2: return int(std::trunc(p.lum));
    case 3: return int(std::trunc(p.window));
    case 4: return int(std::trunc(p.dist));
    case 5: return int(std::trunc(p.satFalloff * 100));
    default: return int(std::trunc(p.valFalloff * 100));
    }
}

} // namespace

const std::array<const char *, CSelectiveColorWidget::kControls> &CSelectiveColorWidget::controlNames()
{
    // Each name is the stem of three object names and is also compared literally in setValue, so a
    // renamed entry must be changed there too, or its control would no longer store anything.
    static const std::array<const char *, kControls> names = {"sc_hue", "sc_sat", "sc_lum", "sc_range",
                                                              "sc_dist", "sc_satFalloff", "sc_valFalloff"};
    return names;
}

// The order of steps matters: buildTop makes the stack and buttons that buildPage and the button
// group need, and updateControls needs every page. The event filters go on last, since
// findChildren sees only what has been built by then.
CSelectiveColorWidget::CSelectiveColorWidget(QWidget *parent) : QWidget(parent)
{
    // Without globals or settings the advanced controls stay off.
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    m_advancedShown = settings && settings->value(kAdvancedKey, false).toBool();
    setObjectName(QStringLiteral("selective_color_widget"));
    LumoraStyle::Style::instance()->applyTo(this);
    // A window of its own, owned by the panel, so that it goes with it.
    m_dropper = new CColorDropper(this);
    m_colorButtons = new QButtonGroup(this);
    // With any other parent this is null: the panel still works and emits dataChanged, but nothing
    // is connected to a form.
    m_settingsWidget = qobject_cast<SettingsWidget *>(parent);
    if (!m_settingsWidget)
        qDebug("CSelectiveColorWidget error getting SettingsWidget.");
    buildTop();
    // Keyed by the name stem, so that resetValue finds the same entry from a label or from a
    // slider.
    for (int i = 0; i < kControls; ++i)
        m_resetValues.insert(QString::fromLatin1(controlNames()[size_t(i)]), kControlSpecs[i].reset);
    m_colorButtons->setExclusive(true);
    for (int i = 0; i < CSelectiveColorData::kWindows; ++i)
        m_colorButtons->addButton(m_buttons[size_t(i)], i);
    // Checked before idClicked is connected. The matching page needs no call, because the first
    // page put into an empty stacked layout becomes the current one.
    m_buttons[0]->setChecked(true);
    connect(m_colorButtons, &QButtonGroup::idClicked, this, &CSelectiveColorWidget::changeColor);
    // The widget is in its own list so that blocking also holds back dataChanged, not just the
    // signals of the controls.
    m_signalControls << m_colorButtons << this;
    for (int i = 0; i < CSelectiveColorData::kWindows; ++i)
        buildPage(i);
    connect(m_dropper, &CColorDropper::closed, this, &CSelectiveColorWidget::colorDropperClosed);
    m_signalControls << m_dropper;
    // Fills the pages from the initial data before the form is connected, so building the panel
    // sends no option.
    updateControls();
    if (m_settingsWidget) {
        connect(m_edit, &QLineEdit::textChanged, m_settingsWidget, qOverload<const QString &>(&SettingsWidget::setOption));
        connect(this, &CSelectiveColorWidget::dataChanged, m_settingsWidget,
                qOverload<const QString &>(&SettingsWidget::setOption));
        m_signalControls << m_edit;
    }
    // The line edit stays hidden; it is a second way for text to reach setOption, beside
    // dataChanged.
    m_edit->hide();
    for (QLabel *label : findChildren<QLabel *>())
        label->installEventFilter(this);
    for (QSlider *slider : findChildren<QSlider *>())
        slider->installEventFilter(this);
}

CSelectiveColorWidget::~CSelectiveColorWidget() = default;

// Creates m_buttons, m_colorStack and m_edit, which the constructor uses straight afterwards.
void CSelectiveColorWidget::buildTop()
{
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    auto *outer = new QGridLayout();
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    outer->setVerticalSpacing(5);
    vertical->addLayout(outer);
    auto *grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(5);
    outer->addLayout(grid, 0, 0);
    // Expanding spacers in columns 0 and 7 take up spare width on both sides and keep the buttons
    // together in the middle.
    for (int row = 0; row < 2; ++row) {
        grid->addItem(new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 0);
        grid->addItem(new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 7);
    }
    for (int i = 0; i < CSelectiveColorData::kWindows; ++i) {
        CColorWell *button = colourWell(this, QString::fromLatin1(kWindowButtons[i].name), kWindowButtons[i].colour);
        button->setMinimumSize(10, 10);
        button->setCheckable(true);
        m_buttons[size_t(i)] = button;
        // Six buttons to a row, starting at column 1: window 7 lands in row 1, column 2.
        grid->addWidget(button, i / 6, 1 + i % 6);
    }
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("groupBox"));
    group->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    outer->addWidget(group, 1, 0);
    auto *inGroup = new QVBoxLayout(group);
    inGroup->setObjectName(QStringLiteral("verticalLayout_2"));
    inGroup->setSpacing(0);
    inGroup->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(group);
    inner->setObjectName(QStringLiteral("innerPanel"));
    inGroup->addWidget(inner);
    // The inner panel becomes the layout's parent widget, which is how buildPage finds it again.
    m_colorStack = new QStackedLayout(inner);
    m_colorStack->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("selective_color_edit"));
    vertical->addWidget(m_edit);
}

// Builds label, slider and spin box from one spec and records them in the page. The slider goes
// into the column after the label's span and the spin box into the next one.
void CSelectiveColorWidget::addControlRow(Page &page, QWidget *parent, QGridLayout *grid, int control, int row,
                                          int labelColumn, int labelSpan)
{
    const ControlSpec &spec = kControlSpecs[control];
    const QString name = QString::fromLatin1(controlNames()[size_t(control)]);
    // Must be the context under which the label is marked in kControlSpecs, or the translation is
    // not found.
    const char *context = control < kBasicControls ? "ColorPanel" : "AdvancedColorPanel";
    auto *label = new QLabel(QCoreApplication::translate(context, spec.label), parent);
    label->setObjectName(name + QStringLiteral("_label"));
    label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name + QStringLiteral("_slider"));
    slider->setRange(spec.minimum, spec.maximum);
    slider->setFocusPolicy(Qt::StrongFocus);
    QSizePolicy sliderPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sliderPolicy.setHorizontalStretch(2);
    slider->setSizePolicy(sliderPolicy);
    slider->setAccessibleName(label->text());
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name + QStringLiteral("_edit"));
    spin->setRange(spec.minimum, spec.maximum);
    spin->setFixedSize(48, 20);
    QSizePolicy spinPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    spinPolicy.setHorizontalStretch(1);
    spin->setSizePolicy(spinPolicy);
    spin->setCursor(Qt::IBeamCursor);
    spin->setFocusPolicy(Qt::StrongFocus);
    spin->setAcceptDrops(true);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // Set before the signals are connected, so the starting value does not count as an edit.
    spin->setValue(0);
    spin->setAccessibleName(label->text());
    label->setBuddy(spin);
    grid->addWidget(label, row, labelColumn, 1, labelSpan);
    grid->addWidget(slider, row, labelColumn + labelSpan);
    grid->addWidget(spin, row, labelColumn + labelSpan + 1);
    connect(slider, &QSlider::valueChanged, this, qOverload<int>(&CSelectiveColorWidget::setParam));
    connect(spin, &QSpinBox::textChanged, this, qOverload<const QString &>(&CSelectiveColorWidget::setParam));
    page.labels[size_t(control)] = label;
    page.sliders[size_t(control)] = slider;
    page.spins[size_t(control)] = spin;
    // A control left out of this list would send its refresh from updateControls back as a user's
    // edit.
    m_signalControls << slider << spin;
}

// Builds the page of one window. With the advanced controls off, their pointers in the page stay
// null, and the code that walks the controls has to allow for that.
void CSelectiveColorWidget::buildPage(int index)
{
    Page &page = m_pages[size_t(index)];
    QWidget *inner = m_colorStack->parentWidget();
    page.widget = new QWidget(inner);
    auto *column = new QVBoxLayout(page.widget);
    column->setContentsMargins(0, 0, 0, 0);
    auto *colourPanel = new QWidget(page.widget);
    colourPanel->setObjectName(QStringLiteral("ColorPanel"));
    column->addWidget(colourPanel);
    auto *row = new QHBoxLayout(colourPanel);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(2);
    row->addLayout(grid);

    page.well = colourWell(colourPanel, QStringLiteral("btnColor"), Qt::white);
    page.well->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    page.well->setMinimumSize(19, 19);
    grid->addWidget(page.well, 0, 0);
    page.dropperButton = new CIconButton(colourPanel);
    page.dropperButton->setObjectName(QStringLiteral("btnColorDropper"));
    page.dropperButton->setMaximumSize(19, 19);
    page.dropperButton->setIconFile((globals ? globals->getSystemHome().qstring() : QString())
                                            + QStringLiteral("/images/colorDropper.svg"),
                                    QSize(19, 19));
    page.dropperButton->setToolTip(tr("Pick a colour from the window"));
    grid->addWidget(page.dropperButton, 0, 1);
    grid->addItem(new QSpacerItem(3, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 2);
    // Hue shares its row with the well, the dropper button and a spacer in columns 0 to 2, so its
    // label sits in column 3. The other labels span columns 0 to 3, which puts every slider in
    // column 4 and every spin box in column 5.
    addControlRow(page, colourPanel, grid, 0, 0, 3, 1);
    for (int control = 1; control < kBasicControls; ++control)
        addControlRow(page, colourPanel, grid, control, control, 0, 4);
    // The six primaries cannot be given another colour. Their well and button are hidden rather
    // than left out, so updateControls can set the well without a null check.
    if (index < CSelectiveColorData::kFixedWindows) {
        page.well->hide();
        page.dropperButton->hide();
    }
    if (m_advancedShown) {
        auto *rule = new QFrame(page.widget);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        column->addWidget(rule);
        auto *advanced = new QWidget(page.widget);
        advanced->setObjectName(QStringLiteral("AdvancedColorPanel"));
        column->addWidget(advanced);
        auto *box = new QVBoxLayout(advanced);
        box->setObjectName(QStringLiteral("verticalLayout"));
        box->setSpacing(0);
        box->setContentsMargins(0, 0, 0, 0);
        auto *advancedGrid = new QGridLayout();
        advancedGrid->setObjectName(QStringLiteral("gridLayout"));
        advancedGrid->setSpacing(2);
        box->addLayout(advancedGrid);
        for (int control = kBasicControls; control < kControls; ++control)
            addControlRow(page, advanced, advancedGrid, control, control - kBasicControls, 0, 1);
        page.showMask = new QCheckBox(QCoreApplication::translate("AdvancedColorPanel", "Show Mask"), advanced);
        page.showMask->setObjectName(QStringLiteral("sc_showMask_check"));
        page.showMask->setFocusPolicy(Qt::StrongFocus);
        // Controls 4 to 6 take rows 0 to 2 of this grid, so the check box goes into row 3, under
        // the sliders.
        advancedGrid->addWidget(page.showMask, 3, 1);
        connect(page.showMask, &QCheckBox::toggled, this, qOverload<bool>(&CSelectiveColorWidget::setParam));
        m_signalControls << page.showMask;
    }
    column->addStretch(1);
    // The constructor builds the pages in ascending order, so the stack index equals the window
    // index. currentPage and changeColor depend on that.
    m_colorStack->insertWidget(index, page.widget);
    connect(page.well, &CColorWell::colorChanged, this, qOverload<const QColor &>(&CSelectiveColorWidget::setParam));
    connect(page.dropperButton, &QAbstractButton::clicked, this, &CSelectiveColorWidget::runColorDropper);
    m_signalControls << page.well << page.dropperButton;
}

int CSelectiveColorWidget::currentPage() const
{
    return m_colorStack->currentIndex();
}

// An index out of range also gives null instead of reading past the arrays.
QSlider *CSelectiveColorWidget::slider(int page, int control) const
{
    return page >= 0 && page < CSelectiveColorData::kWindows && control >= 0 && control < kControls
                   ? m_pages[size_t(page)].sliders[size_t(control)]
                   : nullptr;
}

QSpinBox *CSelectiveColorWidget::spinBox(int page, int control) const
{
    return page >= 0 && page < CSelectiveColorData::kWindows && control >= 0 && control < kControls
                   ? m_pages[size_t(page)].spins[size_t(control)]
                   : nullptr;
}

QLabel *CSelectiveColorWidget::label(int page, int control) const
{
    return page >= 0 && page < CSelectiveColorData::kWindows && control >= 0 && control < kControls
                   ? m_pages[size_t(page)].labels[size_t(control)]
                   : nullptr;
}

// Null as well when the advanced controls are off, since buildPage makes the box only then.
QCheckBox *CSelectiveColorWidget::showMaskCheck(int page) const
{
    return page >= 0 && page < CSelectiveColorData::kWindows ? m_pages[size_t(page)].showMask : nullptr;
}

CColorWell *CSelectiveColorWidget::pageWell(int page) const
{
    return page >= 0 && page < CSelectiveColorData::kWindows ? m_pages[size_t(page)].well : nullptr;
}

CIconButton *CSelectiveColorWidget::dropperButton(int page) const
{
    return page >= 0 && page < CSelectiveColorData::kWindows ? m_pages[size_t(page)].dropperButton : nullptr;
}

// Takes the button's id as the page index. It changes only what is shown, so no text is emitted.
void CSelectiveColorWidget::changeColor(int index)
{
    m_colorStack->setCurrentIndex(index);
}

// Does not emit dataChanged, because the refresh runs blocked; text that comes back from the form
// therefore cannot start a loop.
void CSelectiveColorWidget::setDataText(const QString &text)
{
    m_colorData.setData(text);
    updateControls();
}

// Text sent by this widget's own signal came from m_colorData and needs no reading back. In a
// direct call sender() is null, so the text is taken.
void CSelectiveColorWidget::optionChanged(const QString &text)
{
    if (sender() == this)
        return;
    setDataText(text);
}

// Blocking is a flag and not a count: a nested pair of calls would unblock everything at the inner
// end.
void CSelectiveColorWidget::blockControlSignals(bool block)
{
    for (QObject *control : std::as_const(m_signalControls))
        control->blockSignals(block);
}

// Cuts at the last underscore because the stems contain one themselves: "sc_satFalloff_slider"
// gives "sc_satFalloff". A null object gives an empty name, and a name without an underscore is
// returned whole.
QString CSelectiveColorWidget::controlName(const QObject *control)
{
    const QString name = control ? control->objectName() : QString();
    const int underscore = name.lastIndexOf(u'_');
    return underscore < 0 ? name : name.left(underscore);
}

void CSelectiveColorWidget::emitText()
{
    emit dataChanged(m_colorData.data());
}

// Works only as a slot: without a sender the name is empty and no field matches.
void CSelectiveColorWidget::setParam(int value)
{
    setValue(controlName(sender()), value);
}

// The spin boxes have neither prefix nor suffix, so their text is the bare number. Text that is
// not a decimal integer counts as 0.
void CSelectiveColorWidget::setParam(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    setValue(controlName(sender()), ok ? value : 0);
}

// The mask check box is the sole source of this overload, so no name has to be looked up.
void CSelectiveColorWidget::setParam(bool checked)
{
    m_colorData.setShowMask(currentPage(), checked);
    emitText();
}

// The object names repeat on every page and say which field is meant, not which window. The window
// is the page on show, the one the user can edit.
void CSelectiveColorWidget::setValue(const QString &control, int value)
{
    const int page = currentPage();
    if (control == QLatin1String("sc_hue"))
        m_colorData.setHue(page, value);
    else if (control == QLatin1String("sc_sat"))
        m_colorData.setSat(page, value);
    else if (control == QLatin1String("sc_lum"))
        m_colorData.setLum(page, value);
    else if (control == QLatin1String("sc_range"))
        m_colorData.setWindow(page, value);
    else if (control == QLatin1String("sc_dist"))
        m_colorData.setDist(page, value);
    else if (control == QLatin1String("sc_satFalloff"))
        m_colorData.setSatFalloff(page, value * 0.01);
    else if (control == QLatin1String("sc_valFalloff"))
        m_colorData.setValFalloff(page, value * 0.01);
    // Runs whatever the name was; an unknown one leaves the data alone and sends the text
    // unchanged.
    emitText();
}

// Stores the reset value in the data rather than moving the slider, which follows when the
// controls are next refreshed. A name without an entry resets to 0.
void CSelectiveColorWidget::resetValue(QObject *control)
{
    const QString name = controlName(control);
    setValue(name, m_resetValues.value(name, 0));
}

// Takes a colour from a page's well or from the dropper and decides which window it belongs to:
// one that already has the hue, the custom window on show, or a free custom window.
void CSelectiveColorWidget::setParam(const QColor &colour)
{
    const double hue = CSelectiveColorData::hueFromColor(colour);
    // A hue some window already covers selects that window's button instead of making a second
    // window for it; the data stays as it is and no text goes out.
    const int known = m_colorData.indexForHue(hue);
    if (known != -1) {
        if (QAbstractButton *button = m_colorButtons->button(known))
            button->setChecked(true);
        return;
    }
    // The fixed windows keep their centres, so a new hue picked while one is on show is dropped.
    const int current = currentPage();
    if (current < CSelectiveColorData::kFixedWindows)
        return;
    // A centre of 0 marks a custom window that has no colour yet. One that has a colour is
    // recoloured in place.
    const CColorParam *shown = m_colorData.param(current);
    if (shown && shown->deg != 0.0) {
        m_colorData.setColor(current, colour);
    } else {
        // Fills the first free window, which may lie before the one on show: with window 6 taken
        // and 7 free, a colour picked on page 9 goes to window 7. The page on show is itself free
        // here, so the search finds one.
        for (int i = CSelectiveColorData::kFixedWindows; i < CSelectiveColorData::kWindows; ++i) {
            if (m_colorData.param(i)->deg == 0.0) {
                m_colorData.setColor(i, colour);
                // A click makes the group emit idClicked, so changeColor brings up the page just
                // filled.
                m_colorButtons->button(i)->click();
                break;
            }
        }
    }
    emitText();
}

// Does not wait for a choice; the result arrives through colorDropperClosed.
void CSelectiveColorWidget::runColorDropper()
{
    m_dropper->show();
}

// Closing the dropper without a valid colour changes nothing.
void CSelectiveColorWidget::colorDropperClosed()
{
    const QColor picked = m_dropper->color();
    if (picked.isValid())
        setParam(picked);
}

// Turns a double click into a reset: anywhere on a label, but only on the handle of a slider.
// Handled clicks are swallowed, and all others go on to the control.
bool CSelectiveColorWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonDblClick || !watched->isWidgetType()
        || !static_cast<QWidget *>(watched)->isEnabled())
        return QWidget::eventFilter(watched, event);
    if (qobject_cast<QLabel *>(watched)) {
        resetValue(watched);
        return true;
    }
    if (auto *slider = qobject_cast<QSlider *>(watched)) {
        const QRect handle = sliderHandleRect(slider);
        // A double click on the groove falls through, so the slider's usual response there is
        // kept.
        if (handle.contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            resetValue(watched);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Refreshes all twelve pages, not just the one on show, so that changeColor has nothing to load.
void CSelectiveColorWidget::updateControls()
{
    // Without the block each setValue would reach setParam, which writes to the page on show and
    // not to window i, and would emit a text for every control.
    blockControlSignals(true);
    for (int i = 0; i < CSelectiveColorData::kWindows; ++i) {
        const CColorParam &p = *m_colorData.param(i);
        const bool custom = i >= CSelectiveColorData::kFixedWindows;
        // The window-modified flag serves as a mark on the button that its window differs from the
        // defaults; the update call repaints it.
        m_buttons[size_t(i)]->setWindowModified(!p.isDefault(p.deg));
        m_buttons[size_t(i)]->update();
        // A custom window without a colour has nothing to adjust. The fixed windows are exempt
        // from the test, so a centre of 0 does not disable them.
        const bool enabled = !custom || p.deg != 0.0;
        const Page &page = m_pages[size_t(i)];
        for (int control = 0; control < kControls; ++control) {
            QSlider *slider = page.sliders[size_t(control)];
            QSpinBox *spin = page.spins[size_t(control)];
            if (!slider || !spin)
                continue;
            // Slider and spin box get the same number, which keeps the pair level. A value outside
            // their range is clamped on screen only, as the blocked signals do not write it back.
            const int value = fieldValue(p, control);
            slider->setValue(value);
            spin->setValue(value);
            slider->setEnabled(enabled);
            spin->setEnabled(enabled);
        }
        const QColor colour(p.red, p.grn, p.blu);
        page.well->setColor(colour);
        if (custom)
            m_buttons[size_t(i)]->setColor(colour);
        if (page.showMask) {
            page.showMask->setChecked(p.showMask);
            page.showMask->setEnabled(enabled);
        }
    }
    blockControlSignals(false);
}
