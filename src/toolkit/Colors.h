#pragma once
// The toolkit's colour names and fonts as the design names them.

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace toolkit {

// A colour name of the design (clBtnFace, clRed, ...) in the running palette; invalid for an unknown name.
QColor resolveColor(const QString& name);

// Metric-compatible fonts for the design's font names where those are missing.
void installFontSubstitutes();

// The design's font, given by name and pixel height (0 keeps the widget's own).
void applyFont(QWidget* widget, const QString& name, int pixelHeight);

// Sets a palette role in every colour group, so the colour holds enabled, disabled and inactive.
void setRoleColor(QWidget* widget, QPalette::ColorRole role, const QColor& color);

// A component's colour and font as its design names them: the colour fills its
// background, the font colour draws its text, in every colour group.
class DesignedLook {
public:
    explicit DesignedLook(QWidget* widget) : m_widget(widget) {}

    QString color() const { return m_color; }
    void setColor(const QString& name);
    QString fontName() const { return m_fontName; }
    void setFontName(const QString& name);
    int fontHeight() const { return m_fontHeight; }
    void setFontHeight(int pixels);
    QString fontColor() const { return m_fontColor; }
    void setFontColor(const QString& name);

private:
    QWidget* m_widget;
    QString m_color, m_fontName, m_fontColor;
    int m_fontHeight = 0;
};

} // namespace toolkit
