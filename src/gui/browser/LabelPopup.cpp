/*
 * Builds a row of tool buttons whose actions each carry a label index, and turns a press into a
 * settings change on the target version. The target must be set before a button is pressed. The
 * index ties everything together: it selects the name, icon and button, and is the value stored as
 * the label.
 */
#include "LabelPopup.h"

#include "BulkSettingsPush.h"
#include "Globals.h"
#include "OptionList.h"
#include "Settings.h"
#include "ThumbViewReach.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QPalette>
#include <QToolButton>

#include <algorithm>

namespace {

// Only marked for translation here; labelName translates at the time of the call. The order is
// part of the stored data, since the index is what gets saved, so reordering would change the
// meaning of existing labels.
const char *const kLabelNames[LabelPopup::kLabelCount] = {
    QT_TRANSLATE_NOOP("LabelPopup", "None"),   QT_TRANSLATE_NOOP("LabelPopup", "Red"),
    QT_TRANSLATE_NOOP("LabelPopup", "Yellow"), QT_TRANSLATE_NOOP("LabelPopup", "Green"),
    QT_TRANSLATE_NOOP("LabelPopup", "Blue"),   QT_TRANSLATE_NOOP("LabelPopup", "Purple"),
};

// Same order as the names; the paths are appended to the system home.
const char *const kLabelIcons[LabelPopup::kLabelCount] = {
    "/images/action-nolabel.svg", "/images/action-red.svg",  "/images/action-yellow.svg",
    "/images/action-green.svg",   "/images/action-blue.svg", "/images/action-purple.svg",
};

} // namespace

LabelPopup::LabelPopup(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::Popup);
    hide();
    // Applied before the palette is read below, so that the dark window colour is set on top of
    // the style.
    if (const auto &style = ThumbViewReach::installed().applyStyle)
        style(*this);

    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(44, 44, 44));
    setPalette(colours);
    setAutoFillBackground(true);

    const QString home = globals ? QString(globals->getSystemHome()) : QString();
    for (int i = 0; i < kLabelCount; ++i) {
        m_icons[size_t(i)] = std::make_unique<QIcon>(home + QLatin1String(kLabelIcons[i]));
        auto *button = new QToolButton(this);
        layout->addWidget(button);
        auto *action = new QAction(this);
        // The only link from a press back to its label; triggered reads it.
        action->setData(i);
        action->setIcon(*m_icons[size_t(i)]);
        action->setToolTip(tr(qPrintable(tr("Label: ") + labelName(i))));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        // Fixed, or the layout would grow them to the tool button's own size hint.
        button->setFixedSize(20, 15);
        button->setIconSize(QSize(14, 14));
        connect(button, &QToolButton::triggered, this, &LabelPopup::triggered);
        m_buttons[size_t(i)] = button;
    }
    setLayout(layout);
}

LabelPopup::~LabelPopup() = default;

QString LabelPopup::labelName(int index)
{
    return index >= 0 && index < kLabelCount ? tr(kLabelNames[index]) : QString();
}

void LabelPopup::triggered(QAction *action)
{
    // Without a target nothing is changed, and the pop-up stays as it is.
    if (!m_target.isValid()) {
        qDebug() << "Label popup triggered with no target";
        return;
    }
    hide();
    // A missing action counts as 0, None, and a value outside the range goes to the nearest end,
    // so 9 becomes 5. The name lookup below therefore finds an entry.
    const int index = std::clamp(action ? action->data().toInt() : 0, 0, kLabelCount - 1);

    Settings change(true);
    // Only the label option is set in this change, which is then pushed for a single version.
    change.mainLayer()->options()->setInt(QStringLiteral("label"), 0, index);
    const QString text = tr("Set Label: ") + labelName(index);
    pushBulkSettingsChange({m_target}, change, text);
}

void LabelPopup::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    hide();
}
