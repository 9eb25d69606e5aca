#include "LumoraStyle.h"

#include "DummyPaletteEditingWidget.h"
#include "Globals.h"
#include "MAssert.h"
#include "WidgetInfoDumper.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QTextStream>
#include <QWidget>

namespace LumoraStyle {

namespace {

const char *const kStyleSheetResource = ":/stylesheets/stylesheet.css";
// Marks a widget that applyTo gave the sheet.
const char *const kStyledProperty = "lumoraStyleSheet";

bool smallInterface()
{
    return globals && globals->smallUI();
}

} // namespace

// Fusion stands where the design had Plastique: the Qt 6 style nearest to it that draws every
// control itself, so the look does not follow the desktop's theme.
Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

Style::~Style() = default;

Style *Style::makePlatformStyle()
{
    Style *style = new LinuxStyle;
    M_ASSERT(style != nullptr, "The current platform is unsupported by Style!");
    if (globals && globals->isDevelopmentBuild())
        style->installWidgetInfoDumper();
    return style;
}

Style *Style::instance()
{
    if (!s_installed) {
        Style *made = makePlatformStyle();
        made->setParent(QCoreApplication::instance());
        install(made);
    }
    return s_installed.data();
}

void Style::install(Style *style)
{
    s_installed = style;
    // Qt's style sheets cut a widget off from its parent's palette: a widget no rule colours
    // (a scroll area's contents, say) takes the application's. So the application's palette is
    // the dark one too, and nothing shows the light default inside a styled window.
    if (style && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setPalette(style->applicationPalette());
}

QPalette Style::applicationPalette() const
{
    QPalette readable = palette();
    // The sheet's own text grey (#CCCCCC) and dialog grey (#3D3D3D), so that an unstyled box
    // looks like a styled one; buttons take the sheet's darker end, on which Fusion's lighter
    // bevel still leaves the text above 5:1.
    const QColor text(0xCC, 0xCC, 0xCC);
    const QColor window(0x3D, 0x3D, 0x3D);
    const QColor button(0x3D, 0x3D, 0x3D);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        readable.setColor(group, QPalette::Window, window);
        readable.setColor(group, QPalette::WindowText, text);
        readable.setColor(group, QPalette::Button, button);
        readable.setColor(group, QPalette::ButtonText, text);
        readable.setColor(group, QPalette::Text, text);
        readable.setColor(group, QPalette::Base, QColor(0x2F, 0x2F, 0x2F));
        readable.setColor(group, QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    }
    // Disabled text stays visibly weaker, but is no longer the window's own grey.
    const QColor disabledText(0x80, 0x80, 0x80);
    readable.setColor(QPalette::Disabled, QPalette::Window, window);
    readable.setColor(QPalette::Disabled, QPalette::Button, button);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        readable.setColor(QPalette::Disabled, role, disabledText);
    return readable;
}

QString Style::styleSheet() const
{
    if (m_styleSheet.isNull()) {
        m_styleSheet = readStyleSheet();
        // Not tried again: an empty sheet is kept as an empty, non-null text.
        if (m_styleSheet.isNull())
            m_styleSheet = QStringLiteral("");
    }
    return m_styleSheet;
}

QString Style::readStyleSheet() const
{
    QFile file(QString::fromLatin1(kStyleSheetResource));
    M_ASSERT(file.exists(), "styleSheetFile.exists()");
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
    M_ASSERT(opened, "Cannot load required resource \":/stylesheets/stylesheet.css\"");
    QTextStream stream(&file);
    const QString text = stream.readAll();
    M_ASSERT(!text.isEmpty(), "!styleSheet.isEmpty()");
    return text;
}

QPalette Style::palette() const
{
    if (!m_paletteLoaded) {
        m_palette = readPalette();
        m_paletteLoaded = true;
    }
    return m_palette;
}

QPalette Style::readPalette() const
{
    // The palette is kept in the sample form, where Designer edits it; the form is never shown.
    const DummyPaletteEditingWidget sample(nullptr);
    return sample.palette();
}

QString Style::headingFont() const
{
    return QString();
}

QString Style::toolbarFont() const
{
    return QString();
}

void Style::applyTo(QWidget *widget)
{
    if (!widget)
        return;
    // A widget inside one that carries the sheet has its rules already; parsing the sheet again
    // for it costs some milliseconds a widget, which a panel of many controls would feel.
    if (!styledAncestor(widget)) {
        widget->setStyleSheet(styleSheet());
        widget->setProperty(kStyledProperty, true);
    }
    widget->setPalette(palette());
    widget->setStyle(this);
}

void Style::dropCopy(QWidget *widget)
{
    if (!widget || !widget->property(kStyledProperty).toBool() || widget->styleSheet().isEmpty() ||
        !styledAncestor(widget))
        return;
    widget->setProperty(kStyledProperty, false);
    widget->setStyleSheet(QString());
}

bool Style::styledAncestor(const QWidget *widget)
{
    for (const QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (ancestor->property(kStyledProperty).toBool() && !ancestor->styleSheet().isEmpty())
            return true;
    return false;
}

int Style::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                     QStyleHintReturn *returnData) const
{
    if (hint == SH_EtchDisabledText || hint == SH_DitherDisabledText)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void Style::installWidgetInfoDumper()
{
    if (m_dumper || !QCoreApplication::instance())
        return;
    m_dumper = new WidgetInfoDumper(this);
    QCoreApplication::instance()->installEventFilter(m_dumper);
}

QString LinuxStyle::styleSheet() const
{
    return Style::styleSheet() + QStringLiteral("QWidget { font-size: %1px; }\n").arg(smallInterface() ? 9 : 11);
}

QString LinuxStyle::headingFont() const
{
    return QStringLiteral("font: bold %1px;").arg(smallInterface() ? 11 : 13);
}

QString LinuxStyle::toolbarFont() const
{
    return QStringLiteral("font-size: %1px;").arg(smallInterface() ? 11 : 13);
}

} // namespace LumoraStyle
