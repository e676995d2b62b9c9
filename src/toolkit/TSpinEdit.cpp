#include "toolkit/TSpinEdit.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace toolkit {

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    setKeyboardTracking(true);
    lineEdit()->setText(QStringLiteral("0"));
    lineEdit()->installEventFilter(this);
}

int TSpinEdit::value() const
{
    bool ok = false;
    const qlonglong v = lineEdit()->text().trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return m_min;
    return static_cast<int>(v);
}

void TSpinEdit::setText(const QString& text) { lineEdit()->setText(text); }

int TSpinEdit::checkValue(int v) const
{
    if (m_max != m_min) {
        if (v < m_min)
            return m_min;
        if (v > m_max)
            return m_max;
    }
    return v;
}

void TSpinEdit::setValue(int v)
{
    const QString text = QString::number(checkValue(v));
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
    update();
}

QValidator::State TSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void TSpinEdit::fixup(QString&) const {}

void TSpinEdit::stepBy(int steps)
{
    // Wide arithmetic: stepping at the edge of int must not wrap around.
    const qlonglong next = qlonglong(value()) + qlonglong(steps) * m_increment;
    const qlonglong bounded = std::clamp<qlonglong>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setValue(static_cast<int>(bounded));
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    // Not tied to the enabled state: a disabled field must look like an enabled one.
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    // One step for each press, auto-repeats included; no timer of the field's own.
    switch (event->key()) {
    case Qt::Key_Up:
        stepBy(1);
        event->accept();
        return;
    case Qt::Key_Down:
        stepBy(-1);
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        event->ignore();
        return;
    default:
        QAbstractSpinBox::keyPressEvent(event);
    }
}

void TSpinEdit::wheelEvent(QWheelEvent* event)
{
    // A wheel turned over the field is meant for the window: it must not change the power or sound.
    event->ignore();
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // Leaving the field for another control of the window checks the range;
    // a switch to another window or a popup does not.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        const int v = value();
        if (checkValue(v) != v)
            setValue(v);
    }
    QAbstractSpinBox::focusOutEvent(event);
}

void TSpinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // Qt asks for the menu at the right press; a menu opened then would take the
    // release from the field under the pointer. The keyboard's menu key opens it at once.
    if (event->reason() == QContextMenuEvent::Mouse && !m_openingMenu) {
        event->accept();
        return;
    }
    QAbstractSpinBox::contextMenuEvent(event);
}

void TSpinEdit::menuOnRelease(const QMouseEvent* release)
{
    if (release->button() != Qt::RightButton || !isEnabled())
        return;
    const QPoint global = release->globalPosition().toPoint();
    if (!rect().contains(mapFromGlobal(global)))
        return;   // released elsewhere: that is where it belongs
    QContextMenuEvent menu(QContextMenuEvent::Mouse, mapFromGlobal(global), global, release->modifiers());
    m_openingMenu = true;
    contextMenuEvent(&menu);
    m_openingMenu = false;
}

void TSpinEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QAbstractSpinBox::mouseReleaseEvent(event);
    menuOnRelease(event);
}

bool TSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease)
        menuOnRelease(static_cast<QMouseEvent*>(event));
    return QAbstractSpinBox::eventFilter(watched, event);
}

} // namespace toolkit
