#pragma once
// A panel: a raised frame with a one-pixel bevel and no caption. Its enabled
// state governs its children; it and they look the same either way.

#include "toolkit/Colors.h"

#include <QFrame>

namespace toolkit {

class TPanel final : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString color() const { return m_look.color(); }
    void setColor(const QString& name) { m_look.setColor(name); }

private:
    DesignedLook m_look{this};
};

} // namespace toolkit
