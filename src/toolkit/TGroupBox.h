#pragma once
// A framed box with its caption in the top edge. Its enabled state governs its
// children; it and they look the same either way. It draws its own etched frame:
// the style's box is filled a shade darker, where the form's colour must show through.

#include <QGroupBox>

namespace toolkit {

class TGroupBox final : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace toolkit
