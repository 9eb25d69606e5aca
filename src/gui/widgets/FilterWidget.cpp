/*
 * Turns the clicks and switches of the filter form into a FilterSpec. The constructor finds the
 * form's buttons by name and gives them actions whose object names are their indexes; the click
 * slots read the index back, change the chosen rating, labels or flags, refresh the icons and
 * switch the group's check box on. The check boxes and mode lists go straight to generateFilter(),
 * which builds the specification anew from the form and the chosen values, so no partial
 * specification is kept between changes.
 */
#include "FilterWidget.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "ui_FilterWidget.h"

#include <QAction>
#include <QSettings>
#include <QToolButton>

namespace {

const QString kSelectionOnKey = QStringLiteral("/Dialogs/Filter/selectionOn");

// Gives an empty icon while globals is null, so the panel can be built without the application's
// image folder.
QIcon imageIcon(const char *file)
{
    return globals ? QIcon(globals->getSystemHome().qstring() + QLatin1String(file)) : QIcon();
}

// Sets the bits of the group's values from first to first + count - 1 for which admitted says so.
template <typename Admitted>
void setGroup(FilterSpec &spec, int first, int count, Admitted admitted)
{
    // Bits that are not admitted are cleared, not left alone, so the outcome does not depend on
    // what the range held before. The predicate gets the offset j, not the bit number.
    for (int j = 0; j < count; ++j) {
        if (admitted(j))
            spec.set(FilterSpec::Filters(first + j));
        else
            spec.clear(FilterSpec::Filters(first + j));
    }
}

} // namespace

FilterWidget::FilterWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::FilterWidget)
{
    LumoraStyle::Style::instance()->applyTo(this);
    m_ui->setupUi(this);
    // The order is that of FilterSpec from LabelNone to LabelPurple: the index picks the icon, the
    // entry of m_labels and, added to LabelNone, the bit.
    static const char *const labelNames[6] = {"nolabel", "red", "yellow", "green", "blue", "purple"};
    for (int i = 0; i < 6; ++i) {
        m_labelOff[i] = imageIcon(qPrintable(QStringLiteral("/images/filter-%1.svg").arg(QLatin1String(labelNames[i]))));
        m_labelOn[i] = imageIcon(qPrintable(QStringLiteral("/images/filter-%1-on.svg").arg(QLatin1String(labelNames[i]))));
    }
    // Not flagged, picked, rejected: the order of FlagNone, FlagPick and FlagReject, on which
    // generateFilter() relies.
    m_flagOff = {imageIcon("/images/action-pick-clear-off.svg"), imageIcon("/images/action-pick-off.svg"),
                 imageIcon("/images/action-reject-off.svg")};
    m_flagOn = {imageIcon("/images/action-pick-clear.svg"), imageIcon("/images/action-pick-on.svg"),
                imageIcon("/images/action-reject-on.svg")};
    m_starOn = imageIcon("/images/star_on.svg");
    m_starOff = imageIcon("/images/star_off.svg");
    m_zeroOn = imageIcon("/images/action-star0-on.svg");
    m_zeroOff = imageIcon("/images/action-star0-off.svg");

    for (int i = 0; i < 6; ++i) {
        const auto attach = [this, i](const QString &prefix, void (FilterWidget::*slot)(QAction *)) {
            QToolButton *target = button(prefix + QString::number(i));
            if (!target)
                return;
            auto *action = new QAction(this);
            // The slots get nothing but the action, so its name has to carry the index as a plain
            // number.
            action->setObjectName(QString::number(i));
            target->setDefaultAction(action);
            connect(target, &QToolButton::triggered, this, slot);
        };
        attach(QStringLiteral("label"), &FilterWidget::layerTriggered);
        attach(QStringLiteral("stars"), &FilterWidget::ratingTriggered);
        if (i < 3)
            attach(QStringLiteral("tag"), &FilterWidget::taggedTriggered);
    }
    static const char *const labelTips[6] = {QT_TR_NOOP("No label"), QT_TR_NOOP("Red"), QT_TR_NOOP("Yellow"),
                                             QT_TR_NOOP("Green"), QT_TR_NOOP("Blue"), QT_TR_NOOP("Purple")};
    static const char *const flagTips[3] = {QT_TR_NOOP("Not flagged"), QT_TR_NOOP("Picked"), QT_TR_NOOP("Rejected")};
    for (int i = 0; i < 6; ++i) {
        actionOf(QStringLiteral("label%1").arg(i))->setToolTip(tr(labelTips[i]));
        actionOf(QStringLiteral("stars%1").arg(i))->setToolTip(i == 0 ? tr("No stars") : tr("%n star(s)", nullptr, i));
    }
    for (int i = 0; i < 3; ++i)
        actionOf(QStringLiteral("tag%1").arg(i))->setToolTip(tr(flagTips[i]));
    m_rating = 0;
    m_labels.fill(false);
    m_flags.fill(false);
    // Has to come after the actions are attached, since the icons are set on the actions found
    // through the buttons.
    updateIcons();

    QSettings *settings = globals ? globals->appSettings() : nullptr;
    // Restored before the signals are connected, so that loading the setting neither writes it
    // back nor emits a filter.
    m_ui->selectionOn->setChecked(settings ? settings->value(kSelectionOnKey, false).toBool() : false);

    for (QCheckBox *box : {m_ui->ratingOn, m_ui->labelOn, m_ui->pick})
        connect(box, &QCheckBox::toggled, this, &FilterWidget::controlToggled);
    connect(m_ui->selectionOn, &QCheckBox::toggled, this, &FilterWidget::selectionOnlToggled);
    connect(m_ui->allOn, &QCheckBox::toggled, this, &FilterWidget::allOnToggled);
    // Sent on the user's choice, not when code sets the index; code that does so has to call
    // generateFilter() itself.
    for (QComboBox *combo : {m_ui->ratingCombo, m_ui->labelCombo, m_ui->pickCombo})
        connect(combo, &QComboBox::activated, this, &FilterWidget::controlActivated);
}

FilterWidget::~FilterWidget()
{
    // Frees just the struct of pointers; the form's widgets are children of this panel and go with
    // it.
    delete m_ui;
}

QToolButton *FilterWidget::button(const QString &name) const
{
    return findChild<QToolButton *>(name);
}

QAction *FilterWidget::actionOf(const QString &name) const
{
    QToolButton *target = button(name);
    return target ? target->defaultAction() : nullptr;
}

void FilterWidget::updateIcons()
{
    for (int i = 0; i < 6; ++i) {
        if (QAction *action = actionOf(QStringLiteral("label%1").arg(i)))
            action->setIcon(m_labels[i] ? m_labelOn[i] : m_labelOff[i]);
        if (QAction *action = actionOf(QStringLiteral("stars%1").arg(i))) {
            // The row fills up to the rating: 3 lights the zero and stars 1 to 3 and leaves 4 and
            // 5 dark.
            const bool lit = i <= m_rating;
            action->setIcon(i == 0 ? (lit ? m_zeroOn : m_zeroOff) : (lit ? m_starOn : m_starOff));
        }
    }
    for (int i = 0; i < 3; ++i)
        if (QAction *action = actionOf(QStringLiteral("tag%1").arg(i)))
            action->setIcon(m_flags[i] ? m_flagOn[i] : m_flagOff[i]);
}

void FilterWidget::ratingTriggered(QAction *action)
{
    const int index = action ? action->objectName().toInt() : -1;
    if (index < 0 || index > 5)
        return;
    // Stored before the check box is switched on, because that may run generateFilter() at once
    // through controlToggled(), and this first emission must already hold the new rating. The
    // label and flag slots keep the same order.
    m_rating = index;
    updateIcons();
    m_ui->ratingOn->setChecked(true);
    generateFilter();
}

void FilterWidget::layerTriggered(QAction *action)
{
    const int index = action ? action->objectName().toInt() : -1;
    if (index < 0 || index > 5)
        return;
    // Labels and flags toggle one by one, so several can be chosen together, whereas a new rating
    // replaces the last.
    m_labels[index] = !m_labels[index];
    updateIcons();
    m_ui->labelOn->setChecked(true);
    generateFilter();
}

void FilterWidget::taggedTriggered(QAction *action)
{
    const int index = action ? action->objectName().toInt() : -1;
    if (index < 0 || index > 2)
        return;
    m_flags[index] = !m_flags[index];
    updateIcons();
    m_ui->pick->setChecked(true);
    generateFilter();
}

void FilterWidget::controlToggled(bool)
{
    generateFilter();
}

void FilterWidget::controlActivated(int)
{
    generateFilter();
}

void FilterWidget::allOnToggled(bool)
{
    generateFilter();
}

void FilterWidget::selectionOnlToggled(bool on)
{
    if (QSettings *settings = globals ? globals->appSettings() : nullptr)
        settings->setValue(kSelectionOnKey, on);
    generateFilter();
}

// Emits on each call, even when the result equals the previous one, so receivers must bear
// repeats. With the three groups off, all sixteen bits are set and nothing is restricted.
void FilterWidget::generateFilter()
{
    FilterSpec spec;
    if (!m_ui->ratingOn->isChecked()) {
        // Seven values from RatingAny cover bit 0 as well as the six ratings; the full group
        // places no condition.
        setGroup(spec, FilterSpec::RatingAny, 7, [](int) { return true; });
    } else {
        // Both ends are included. Mode 1 accepts the rating or fewer stars, mode 2 the rating or
        // more, any other mode the exact rating. Rating 3 in mode 2 gives 3 to 5, thus bits 4, 5
        // and 6, mask 0x70.
        int low = m_rating, high = m_rating;
        if (m_ui->ratingCombo->currentIndex() == 1)
            low = 0;
        else if (m_ui->ratingCombo->currentIndex() == 2)
            high = 5;
        setGroup(spec, FilterSpec::Rating0, 6, [low, high](int j) { return low <= j && j <= high; });
    }
    // Mode 0 takes the chosen values, any other mode the rest. With red and blue chosen (1 and 4),
    // mode 0 sets bits 8 and 11, the other mode bits 7, 9, 10 and 12. Choosing nothing or
    // everything leaves the group empty or full, which restricts nothing in either mode.
    const auto chosenGroup = [&spec](QCheckBox *on, QComboBox *mode, int first, const auto &chosen) {
        const int count = int(chosen.size());
        if (!on->isChecked())
            setGroup(spec, first, count, [](int) { return true; });
        else if (mode->currentIndex() == 0)
            setGroup(spec, first, count, [&chosen](int j) { return chosen[j]; });
        else
            setGroup(spec, first, count, [&chosen](int j) { return !chosen[j]; });
    };
    chosenGroup(m_ui->labelOn, m_ui->labelCombo, FilterSpec::LabelNone, m_labels);
    chosenGroup(m_ui->pick, m_ui->pickCombo, FilterSpec::FlagNone, m_flags);
    spec.setOr(!m_ui->allOn->isChecked());
    spec.setShowingSelected(m_ui->selectionOn->isChecked());
    emit customFilterChanged(spec);
}
