#pragma once
// A number field: a line of text with up and down arrows, holding a whole
// number between a minimum and a maximum.
//
// Reading gives the integer that the text spells, or the minimum when it spells
// none, with no range check. Writing clamps when minimum and maximum differ.
// The text stays as typed; when the focus moves to another control, an integer
// outside the range is brought into it. Arrows and cursor keys step it, the wheel does not.
// Its menu opens when the right button is released over it, not when pressed: a right
// press released over a direction field reaches that field, as from anywhere else.

#include <QAbstractSpinBox>

namespace toolkit {

class TSpinEdit final : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int increment READ increment WRITE setIncrement)
    // The names the accessibility layer reads a spin box's range and step by.
    Q_PROPERTY(int minimum READ minValue)
    Q_PROPERTY(int maximum READ maxValue)
    Q_PROPERTY(int stepSize READ increment)
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int minValue() const { return m_min; }
    void setMinValue(int v) { m_min = v; }
    int maxValue() const { return m_max; }
    void setMaxValue(int v) { m_max = v; }
    int increment() const { return m_increment; }
    void setIncrement(int v) { m_increment = v; }

    void setText(const QString& text);   // as typed, no check
    int value() const;
    void setValue(int v);
    int checkValue(int v) const;   // v brought into the range, when it has one

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void menuOnRelease(const QMouseEvent* release);

    bool m_openingMenu = false;   // the menu asked for by a release, not by Qt's press
    int m_min = 0;
    int m_max = 0;
    int m_increment = 1;
};

} // namespace toolkit
