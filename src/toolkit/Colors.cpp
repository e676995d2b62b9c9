#include "toolkit/Colors.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QWidget>

namespace toolkit {

QColor resolveColor(const QString& name)
{
    const QPalette app = QApplication::palette();
    if (name == QLatin1String("clBtnFace")) return app.color(QPalette::Active, QPalette::Button);
    if (name == QLatin1String("clWindowText")) return app.color(QPalette::Active, QPalette::WindowText);
    if (name == QLatin1String("clWindow")) return app.color(QPalette::Active, QPalette::Base);
    if (name == QLatin1String("clActiveCaption")) return app.color(QPalette::Active, QPalette::Highlight);
    if (name == QLatin1String("clBtnShadow")) return app.color(QPalette::Active, QPalette::Dark);
    if (name == QLatin1String("clRed")) return QColor(255, 0, 0);
    if (name == QLatin1String("clLime")) return QColor(0, 255, 0);
    if (name == QLatin1String("clBlack")) return QColor(0, 0, 0);
    if (name == QLatin1String("clWhite")) return QColor(255, 255, 255);
    return QColor(name);   // #rrggbb and the like
}

void installFontSubstitutes()
{
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
}

namespace {
bool isInstalled(const QString& family)
{
    static QHash<QString, bool> known;  // the GUI thread's; each question costs a font configuration pass
    const auto it = known.constFind(family);
    if (it != known.constEnd())
        return *it;
    const bool installed = QFontDatabase::hasFamily(family);
    known.insert(family, installed);
    return installed;
}

// The installed family that shows a design's font name: the name itself, else its first
// installed substitute. Widgets then ask for the family itself, so the font system matches
// and builds fallbacks for one family instead of one per name.
QString installedFamily(const QString& name)
{
    if (isInstalled(name))
        return name;
    for (const QString& substitute : QFont::substitutes(name))
        if (isInstalled(substitute))
            return substitute;
    return name;
}
} // namespace

void applyFont(QWidget* widget, const QString& name, int pixelHeight)
{
    QFont font = widget->font();
    if (!name.isEmpty()) {
        const QString family = installedFamily(name);
        font.setFamily(family);
        // The substitute for MS Sans Serif runs wider than the original; a little less spacing
        // keeps two-line captions such as "BIS HINDERNIS FAHREN (5 x)" within their fields.
        const bool substituted = family != name;
        const bool narrower = name == QLatin1String("MS Sans Serif") && substituted;
        font.setLetterSpacing(QFont::PercentageSpacing, narrower ? 96 : 100);
    }
    if (pixelHeight > 0)
        font.setPixelSize(pixelHeight);
    widget->setFont(font);
}

void setRoleColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette pal = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, role, color);
    widget->setPalette(pal);
}

void DesignedLook::setColor(const QString& name)
{
    m_color = name;
    m_widget->setAutoFillBackground(!name.isEmpty());
    setRoleColor(m_widget, QPalette::Window, resolveColor(name));
}

void DesignedLook::setFontName(const QString& name)
{
    m_fontName = name;
    applyFont(m_widget, name, m_fontHeight);
}

void DesignedLook::setFontHeight(int pixels)
{
    m_fontHeight = pixels;
    applyFont(m_widget, m_fontName, pixels);
}

void DesignedLook::setFontColor(const QString& name)
{
    m_fontColor = name;
    setRoleColor(m_widget, QPalette::WindowText, resolveColor(name));
}

} // namespace toolkit
