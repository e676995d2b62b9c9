#pragma once
// A framed box with its caption in the top edge. Its enabled state governs its
// children; it and they look the same either way.

#include <QGroupBox>

namespace toolkit {

class TGroupBox final : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);
};

} // namespace toolkit
