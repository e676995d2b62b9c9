#pragma once
// The control's face at its site: a small brick with a link lamp, grey while the
// link is closed, green while it is open.

#include <QWidget>

namespace spirit {

class SpiritFace final : public QWidget {
    Q_OBJECT

public:
    explicit SpiritFace(QWidget* parent = nullptr);
    void setLinkOpen(bool open);
    bool linkOpen() const { return m_open; }
    QSize sizeHint() const override { return {57, 25}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_open = false;
};

} // namespace spirit
