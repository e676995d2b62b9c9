#pragma once
// A panel: a raised frame with a one-pixel bevel and no caption. Its enabled
// state governs its children; it and they look the same either way.

#include <QFrame>

namespace toolkit {

class TPanel final : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString color() const { return m_color; }
    void setColor(const QString& name);

private:
    QString m_color;
};

} // namespace toolkit
