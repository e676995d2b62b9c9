#include "toolkit/TLabel.h"

#include "toolkit/Application.h"
#include "toolkit/Colors.h"
#include "toolkit/MouseHold.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

namespace toolkit {

QPointer<TLabel> TLabel::s_holder;

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setMargin(0);
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A right press would otherwise become a context menu request that steals its release.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusPolicy(Qt::NoFocus);
    mouseHold::setEarlyRelease(&TLabel::cancelMouseHold);
}

void TLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    fitToCaption();
}

void TLabel::setText(const QString& text)
{
    QLabel::setText(text);
    setAccessibleName(text);
    fitToCaption();
}

void TLabel::fitToCaption()
{
    // While the design is being loaded the caption, font name and height arrive one by one:
    // measured then, each step would load a font that is never drawn. Polishing fits it once.
    if (!m_autoSize || wordWrap() || !testAttribute(Qt::WA_WState_Polished))
        return;
    const QFontMetrics fm(font());
    resize(fm.horizontalAdvance(text()), fm.height());
}

bool TLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Polish)
        fitToCaption();
    return handled;
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToCaption();
}

void TLabel::bindEvents(QObject* owner)
{
    OnClick = bindHandler<QObject*>(owner, m_onClick, "(QObject*)");
    OnMouseDown = bindHandler<QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint>(
        owner, m_onMouseDown, "(QObject*,Qt::MouseButton,Qt::KeyboardModifiers,QPoint)");
    OnMouseUp = bindHandler<QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint>(
        owner, m_onMouseUp, "(QObject*,Qt::MouseButton,Qt::KeyboardModifiers,QPoint)");
}

std::exception_ptr TLabel::cancelMouseHold()
{
    TLabel* holder = s_holder.data();
    if (!holder)
        return nullptr;
    s_holder = nullptr;
    holder->m_clickArmed = false;
    holder->m_releaseCancelled = true;
    if (!holder->OnMouseUp)
        return nullptr;
    try {
        holder->OnMouseUp(holder, Qt::LeftButton, QGuiApplication::keyboardModifiers(),
                          holder->mapFromGlobal(QCursor::pos()));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void TLabel::mousePressEvent(QMouseEvent* event) { press(event, false); }

void TLabel::mouseDoubleClickEvent(QMouseEvent* event) { press(event, true); }

namespace {
// The buttons a label answers; side buttons are ignored, press and release alike.
bool isLabelButton(Qt::MouseButton b) { return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton; }
} // namespace

void TLabel::press(QMouseEvent* event, bool secondOfDouble)
{
    const Qt::MouseButton button = event->button();
    if (!isLabelButton(button)) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    const Qt::KeyboardModifiers shift = event->modifiers();
    if ((event->buttons() & ~button) && s_holder != this && !rect().contains(pos)) {
        // Qt sends every press made while another button is down to the widget pressed first.
        // Unless a left press holds the mouse here, this one belongs to the label under the
        // pointer, if any, never to this label.
        const QPoint global = event->globalPosition().toPoint();
        auto* target = qobject_cast<TLabel*>(QApplication::widgetAt(global));
        if (target && target != this && target->isEnabled())
            target->pressWith(button, shift, target->mapFromGlobal(global), secondOfDouble);
        return;
    }
    pressWith(button, shift, pos, secondOfDouble);
}

void TLabel::pressWith(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos, bool secondOfDouble)
{
    if (button == Qt::LeftButton) {
        s_holder = this;
        m_releaseCancelled = false;
        m_clickArmed = !secondOfDouble;
    }
    if (OnMouseDown)
        Application::dispatch(this, [&] { OnMouseDown(this, button, shift, pos); });
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (!isLabelButton(button)) {
        event->ignore();
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers shift = event->modifiers();
    const QPoint global = event->globalPosition().toPoint();
    if (button == Qt::LeftButton) {
        // A left press passed on to another label (see press) comes back here: pass its release on too.
        TLabel* holder = s_holder.data();
        if (holder && holder != this)
            holder->leftRelease(shift, holder->mapFromGlobal(global));
        else
            leftRelease(shift, event->position().toPoint());
        return;
    }
    // Right and middle releases are not held: they reach the label under the pointer.
    releaseUnderPointer(button, shift, global);
}

void TLabel::releaseUnderPointer(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint global)
{
    auto* target = qobject_cast<TLabel*>(QApplication::widgetAt(global));
    if (!target || !target->isEnabled() || !target->OnMouseUp)
        return;
    const QPoint pos = target->mapFromGlobal(global);
    Application::dispatch(target, [&] { target->OnMouseUp(target, button, shift, pos); });
}

void TLabel::leftRelease(Qt::KeyboardModifiers shift, QPoint pos)
{
    if (m_releaseCancelled || s_holder != this) {
        m_releaseCancelled = false;
        return;
    }
    s_holder = nullptr;
    const bool click = m_clickArmed && rect().contains(pos);
    m_clickArmed = false;
    if (click && OnClick && !Application::dispatch(this, [&] { OnClick(this); }))
        return;
    if (OnMouseUp)
        Application::dispatch(this, [&] { OnMouseUp(this, Qt::LeftButton, shift, pos); });
}

void TLabel::performClick()
{
    if (OnClick && isEnabled())
        Application::dispatch(this, [&] { OnClick(this); });
}

void TLabel::performPress()
{
    if (isEnabled())
        pressWith(Qt::LeftButton, QGuiApplication::keyboardModifiers(), rect().center(), false);
}

void TLabel::performRelease()
{
    // A release with no press before (or after the error display gave it early) still stops.
    if (s_holder == this)
        leftRelease(QGuiApplication::keyboardModifiers(), rect().center());
    else if (OnMouseUp && isEnabled())
        Application::dispatch(this, [&] { OnMouseUp(this, Qt::LeftButton, QGuiApplication::keyboardModifiers(), rect().center()); });
}

} // namespace toolkit
