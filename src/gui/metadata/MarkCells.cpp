/*
 * Shows a rating, colour label or flag as a row of small icon buttons and writes the clicked value
 * back. The three subclasses supply only tooltips, pictures and the way of lighting, and the base
 * class does the rest. update() reads the version's value, lights the buttons and remembers the
 * version. clicked() then works on that version: it takes the button's index as the new value and
 * hands it to propertycell::commitValue(). A button's position is therefore the value it stands
 * for.
 */
#include "MarkCells.h"

#include "CExifWidget.h"
#include "CIconButton.h"
#include "Globals.h"
#include "IptcDataDisplay.h"
#include "VersionAsset.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kButtonSize = 14;

QIcon imageIcon(const QString &file)
{
    // Without the globals the path starts at "/images/", so an icon may come out empty, but
    // nothing is dereferenced.
    const QString home = globals ? globals->getSystemHome().qstring() : QString();
    return QIcon(home + QStringLiteral("/images/") + file);
}

} // namespace

// The base class is built first, with the name label and a plain widget, so valueWidget() can
// already be asked for the button box.
CMarkPropertyCell::CMarkPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent,
                                     const Look &look, bool ratingStars)
    : CPropertyCellBase(property, propertycell::makeNameLabel(property, display, parent), new QWidget(parent)),
      m_pButtonBox(valueWidget()), m_pExifWidget(propertycell::editorOf(parent)), m_pDisplay(display),
      m_ratingStars(ratingStars)
{
    auto *layout = new QHBoxLayout(m_pButtonBox);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    // The three lists of the look are read by one index and must have the same length. m_offIcons,
    // m_onIcons, m_buttons and m_lit grow together here, and setIcons() relies on that.
    for (int i = 0; i < look.toolTips.size(); ++i) {
        m_offIcons << imageIcon(look.offFiles.at(i));
        m_onIcons << imageIcon(look.onFiles.at(i));
        auto *button = new CIconButton(m_pButtonBox);
        layout->addWidget(button);
        button->setIconSize(QSize(kButtonSize, kButtonSize));
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setIcon(m_offIcons.last());
        button->setToolTip(look.toolTips.at(i));
        // The index stored here is what clicked() reads back and commits.
        button->setProperty("ID", i);
        // A click leaves the keyboard focus where it is.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &CIconButton::clicked, this, &CMarkPropertyCell::clicked);
        m_buttons << button;
        m_lit << false;
    }
    layout->addStretch(100);
    m_pButtonBox->setFixedHeight(16);
    m_pButtonBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Hidden until the first update() has a value to show.
    m_pButtonBox->hide();
}

int CMarkPropertyCell::shownValue(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) const
{
    // Text that is not a number, including an empty one, gives 0.
    return display.getUnModulatedDisplayValue(m_property, version).toInt();
}

void CMarkPropertyCell::update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version)
{
    // Without a version the value stays 0: a label or flag cell lights its first button, a rating
    // cell lights none.
    int value = 0;
    if (version.isNull())
        m_bReadOnly = true;
    else
        value = shownValue(display, version);
    m_pButtonBox->show();
    setIcons(value);
    m_version = version;
}

void CMarkPropertyCell::setIcons(int value)
{
    // A rating of 3 lights buttons 1, 2 and 3, while a label or flag of 3 would light button 3
    // alone. In a label or flag cell, a value with no button leaves all of them off.
    for (int i = 0; i < m_buttons.size(); ++i) {
        // The rating's first button always shows its no-rating picture, which is its "off" one.
        const bool on = m_ratingStars ? i > 0 && i <= value : i == value;
        m_lit[i] = on;
        m_buttons[i]->setIcon(on ? m_onIcons.at(i) : m_offIcons.at(i));
    }
}

QString CMarkPropertyCell::litButtons() const
{
    // One digit per button, from the left: a rating of 3 gives "0 1 1 1 0 0".
    QStringList states;
    for (bool on : m_lit)
        states << (on ? QStringLiteral("1") : QStringLiteral("0"));
    return states.join(u' ');
}

void CMarkPropertyCell::clicked(bool)
{
    if (m_bReadOnly || m_version.isNull())
        return;
    // sender() is null when the slot is called directly and not through a button's signal; there
    // is then no value to take.
    const QObject *button = sender();
    if (!button)
        return;
    const int value = button->property("ID").toInt();
    // Clicking the value already stored commits nothing. The stored value is read afresh, as it
    // may have changed since the last update().
    if (m_pDisplay->getUnModulatedDisplayValue(m_property, m_version).toInt() == value)
        return;
    // The buttons change at once, without waiting for an update() after the commit.
    setIcons(value);
    propertycell::commitValue(m_pExifWidget, m_version, m_property, value);
}

CRatingPropertyCell::CRatingPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent)
    : CMarkPropertyCell(property, display, parent,
                        [] {
                            // The base class needs the complete look as an argument, so a lambda
                            // called on the spot builds it. Six buttons stand for 0 to 5 stars,
                            // and button 0 has the same picture in both lists.
                            Look look;
                            for (int i = 0; i <= 5; ++i) {
                                look.toolTips << tr("Rate %1 star(s)").arg(i);
                                look.offFiles << (i == 0 ? QStringLiteral("action-star0-on.svg")
                                                         : QStringLiteral("star_off.svg"));
                                look.onFiles << (i == 0 ? QStringLiteral("action-star0-on.svg")
                                                        : QStringLiteral("star_on.svg"));
                            }
                            return look;
                        }(),
                        true)
{
}

int CRatingPropertyCell::shownValue(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) const
{
    // The stars follow the converted display value, while clicked() in the base class compares
    // against the raw one.
    return display.getDisplayValue(property(), version).toInt();
}

CLabelControlPropertyCell::CLabelControlPropertyCell(const QString &property, IptcDataDisplay *display,
                                                     QWidget *parent)
    : CMarkPropertyCell(property, display, parent,
                        [] {
                            Look look;
                            // The position in these two lists is the committed label value: "Red"
                            // is 1 and "Purple" is 5. Both must keep the same order, and
                            // reordering them would change what stored labels mean.
                            const QStringList colours{tr("None"), tr("Red"),  tr("Yellow"),
                                                      tr("Green"), tr("Blue"), tr("Purple")};
                            const QStringList files{QStringLiteral("nolabel"), QStringLiteral("red"),
                                                    QStringLiteral("yellow"), QStringLiteral("green"),
                                                    QStringLiteral("blue"), QStringLiteral("purple")};
                            // For index 1 this gives the tooltip "Label: Red" and the pictures
                            // "filter-red.svg" and "filter-red-on.svg".
                            for (int i = 0; i < colours.size(); ++i) {
                                look.toolTips << tr("Label: ") + colours.at(i);
                                look.offFiles << QStringLiteral("filter-%1.svg").arg(files.at(i));
                                look.onFiles << QStringLiteral("filter-%1-on.svg").arg(files.at(i));
                            }
                            return look;
                        }(),
                        false)
{
}

// The order sets the committed values: 0 clears the flag, 1 is a pick and 2 a reject. The lists
// are the tooltips, the unlit pictures and the lit ones.
CTagControlPropertyCell::CTagControlPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent)
    : CMarkPropertyCell(property, display, parent,
                        Look{{tr("Clear Flag"), tr("Flag as Pick"), tr("Flag as Reject")},
                             {QStringLiteral("action-pick-clear-off.svg"), QStringLiteral("action-pick-off.svg"),
                              QStringLiteral("action-reject-off.svg")},
                             {QStringLiteral("action-pick-clear.svg"), QStringLiteral("action-pick-on.svg"),
                              QStringLiteral("action-reject-on.svg")}},
                        false)
{
}
