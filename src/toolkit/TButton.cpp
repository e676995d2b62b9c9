/*
 * Routes mouse and keyboard clicks through the clicked signal to fireClick(), which runs OnClick
 * inside dispatch() so a handler's exception does not unwind through Qt.
 */
#include "toolkit/TButton.h"

#include "toolkit/Application.h"

#include <QKeyEvent>

namespace toolkit {

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &TButton::fireClick);
}

void TButton::bindEvents(QObject* owner) { OnClick = bindHandler<QObject*>(owner, m_onClick, "(QObject*)"); }

void TButton::fireClick()
{
    if (OnClick)
        Application::dispatch(this, [this] { OnClick(this); });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    // Holding Enter clicks once here; its auto-repeats go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace toolkit
