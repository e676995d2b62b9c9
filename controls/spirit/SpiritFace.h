#pragma once
// The control's face at its site: a small brick with a link lamp, grey while the
// link is closed, green while it is open, red while the link's last failure
// stands; that failure is then its tooltip and accessible description, so the
// reason behind "Verbindungsfehler" is one hover away.

#include <QWidget>

namespace spirit {

class SpiritFace final : public QWidget {
    Q_OBJECT

public:
    explicit SpiritFace(QWidget* parent = nullptr);
    void showLink(bool open, const QString& error);
    bool linkOpen() const { return m_open; }
    const QString& linkError() const { return m_error; }
    QSize sizeHint() const override { return {57, 25}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_open = false;
    QString m_error;
};

} // namespace spirit
