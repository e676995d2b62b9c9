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

} // namespace toolkit
