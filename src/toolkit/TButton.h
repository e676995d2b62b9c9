#pragma once
// A push button. Space and Enter click it while it has the focus; the cursor
// keys move the focus instead of reaching the form's key handlers.

#include "toolkit/EventBinding.h"
#include "toolkit/Events.h"

#include <QPushButton>

namespace toolkit {

class TButton final : public QPushButton, public EventBound {
    Q_OBJECT
    Q_PROPERTY(QString onClick READ onClick WRITE setOnClick)
public:
    explicit TButton(QWidget* parent = nullptr);

    TNotifyEvent OnClick;
    QString onClick() const { return m_onClick; }
    void setOnClick(const QString& handler) { m_onClick = handler; }
    void bindEvents(QObject* owner) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fireClick();
    QString m_onClick;
};

} // namespace toolkit
