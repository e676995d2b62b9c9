#include "toolkit/TForm.h"

#include "toolkit/Accessible.h"
#include "toolkit/Application.h"
#include "toolkit/Colors.h"
#include "toolkit/DisabledLook.h"
#include "toolkit/ScreenFit.h"
#include "toolkit/TGroupBox.h"
#include "toolkit/TLabel.h"
#include "toolkit/TPanel.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace toolkit {

TForm::TForm(QWidget* parent) : QWidget(parent)
{
    // The form itself can hold the focus (no active control), but never takes it by a click or Tab.
    setFocusPolicy(Qt::NoFocus);
    // Before the design makes the first component, so each is told as what it is.
    installAccessibility();
    // Queued: the box closes inside the failing handler, which must end first.
    if (Application* app = Application::instance())
        connect(app, &Application::errorBoxClosed, this, &TForm::releaseKeysAfterErrorBox, Qt::QueuedConnection);
}

TForm::~TForm()
{
    if (m_previewedWindow)
        m_previewedWindow->removeEventFilter(this);
}

void TForm::bindEvents(QObject* owner)
{
    OnClose = bindHandler<QObject*, CloseAction&>(owner, m_onClose, "(QObject*,toolkit::CloseAction&)");
    OnKeyDown = bindHandler<QObject*, quint16&, Qt::KeyboardModifiers>(owner, m_onKeyDown,
                                                                        "(QObject*,quint16&,Qt::KeyboardModifiers)");
    OnKeyUp = bindHandler<QObject*, quint16&, Qt::KeyboardModifiers>(owner, m_onKeyUp,
                                                                      "(QObject*,quint16&,Qt::KeyboardModifiers)");
}

void TForm::setFontName(const QString& name)
{
    m_look.setFontName(name);
    lendFontToProgram();
}

void TForm::setFontHeight(int pixels)
{
    m_look.setFontHeight(pixels);
    lendFontToProgram();
}

void TForm::lendFontToProgram()
{
    if (isWindow())
        QApplication::setFont(font());
}

void TForm::loaded()
{
    m_outerSize = size();

    // The design's components move into a client area that scrolls when the window is smaller.
    const QList<QWidget*> designed = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollBox"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFocusPolicy(Qt::NoFocus);
    QRect extent;
    for (QWidget* w : designed) {
        const QRect g = w->geometry();
        const bool hidden = w->isHidden();
        w->setParent(client);
        w->setGeometry(g);
        w->setVisible(!hidden);
        extent |= g;
    }
    client->resize(extent.right() + 1, extent.bottom() + 1);
    m_scroll->setWidget(client);
    client->setAutoFillBackground(false);   // setWidget() turns it on; the form's colour shows through
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    for (QWidget* w : client->findChildren<QWidget*>())
        if (qobject_cast<TPanel*>(w) || qobject_cast<TGroupBox*>(w))
            keepLookWhenDisabled(w);

    bindEvents(this);
    for (QObject* o : findChildren<QObject*>())
        if (auto* bound = dynamic_cast<EventBound*>(o))
            bound->bindEvents(this);
}

QRect TForm::placeFor(int titleHeight) const
{
    const QPoint place = m_place + m_cascade * QPoint(titleHeight, titleHeight);
    QScreen* target = QGuiApplication::screenAt(m_place);
    if (!target)
        target = screen();
    return fitIntoArea(QRect(place, m_outerSize), target ? target->availableGeometry() : QRect());
}

void TForm::showDesigned()
{
    // Until the window manager tells the frame, a cascade steps by the style's title bar.
    m_wantedFrame = placeFor(m_cascade ? style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0);
    // A move before the window exists places its frame, not its client area, at that point.
    move(m_wantedFrame.topLeft());
    resize(m_wantedFrame.size());
    m_framePending = true;
    if (Application* app = Application::instance())
        app->setMainWindow(this);
    show();
    fitOuterFrame();
}

void TForm::fitOuterFrame()
{
    // The window manager frames the window after it is shown, and tells its frame
    // (_NET_FRAME_EXTENTS) from then on: look again at each move, resize and
    // activation until it is there. A window without a frame is right as it is.
    if (!m_framePending)
        return;
    const QWindow* handle = windowHandle();
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    if (margins.isNull())
        return;
    m_framePending = false;
    if (m_cascade)
        m_wantedFrame = placeFor(margins.top());
    resize(m_wantedFrame.size().shrunkBy(margins));
    move(m_wantedFrame.topLeft());
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWindow* handle = windowHandle();
    if (handle && handle != m_previewedWindow) {
        if (m_previewedWindow)
            m_previewedWindow->removeEventFilter(this);
        handle->installEventFilter(this);
        m_previewedWindow = handle;
    }
}

bool TForm::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::WindowActivate)
        fitOuterFrame();
    if (event->type() == QEvent::WindowActivate) {
        QWidget* fw = focusWidget();
        if (!fw || fw == this || !fw->isEnabled())
            focusFirstControl();
    } else if (event->type() == QEvent::WindowDeactivate && !m_keysDown.isEmpty()) {
        // The vehicle must not drive on with no key held down. The program's own error box
        // comes from inside a handler, which must not get a FormKeyUp nested in it: the
        // release the box takes from us is given once the box has closed and the handler ended.
        const Application* app = Application::instance();
        if (app && app->showingError())
            m_releaseAfterErrorBox = true;
        else
            releaseHeldKeys();
    }
    return handled;
}

void TForm::releaseHeldKeys()
{
    m_keysDown.clear();
    quint16 key = m_lastKeyDown;
    if (OnKeyUp)
        Application::dispatch(this, [&] { OnKeyUp(this, key, QGuiApplication::keyboardModifiers()); });
}

void TForm::releaseKeysAfterErrorBox()
{
    if (!m_releaseAfterErrorBox)
        return;
    m_releaseAfterErrorBox = false;
    if (!m_keysDown.isEmpty())  // else its release came to us after all
        releaseHeldKeys();
}

void TForm::focusFirstControl()
{
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (w->window() == this && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

bool TForm::focusNextPrevChild(bool next)
{
    // Qt moves the focus on from a control being disabled; here it goes to the form itself.
    QWidget* fw = focusWidget();
    if (fw && fw != this && !fw->isEnabled()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

quint16 TForm::virtualKey(const QKeyEvent* event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Meta: return 91;
    default: break;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<quint16>((event->modifiers() & Qt::KeypadModifier) ? 96 + (key - Qt::Key_0) : key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<quint16>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<quint16>(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Minus: return 189;
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Period: return 190;
    default: return 0;   // a key with no code of its own; its release still counts
    }
}

qint64 TForm::physicalKey(const QKeyEvent* event)
{
    // The window system's scan code names the key itself; an event made up without one
    // (synthetic input) has only its code.
    if (const quint32 scan = event->nativeScanCode())
        return scan;
    return (qint64(1) << 32) | quint32(event->key());
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_previewedWindow)
        followMouse(event);
    if (watched == m_previewedWindow && m_keyPreview) {
        if (event->type() == QEvent::KeyPress)
            return previewKey(static_cast<QKeyEvent*>(event), true);
        if (event->type() == QEvent::KeyRelease)
            return previewKey(static_cast<QKeyEvent*>(event), false);
    }
    return QWidget::eventFilter(watched, event);
}

void TForm::followMouse(QEvent* event)
{
    // Qt hands a release to the widget where the press began. A right or middle release
    // goes to the label under the pointer; a label that was pressed passes it on itself,
    // a press that began off every label leaves that to us.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return;
    auto* me = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
        if (me->buttons() == me->button())  // the first button down: Qt's receiver until all are up
            m_pressBeganOnLabel = qobject_cast<TLabel*>(childAt(me->position().toPoint())) != nullptr;
        return;
    }
    if ((me->button() == Qt::RightButton || me->button() == Qt::MiddleButton) && !m_pressBeganOnLabel)
        TLabel::releaseUnderPointer(me->button(), me->modifiers(), me->globalPosition().toPoint());
}

bool TForm::previewKey(QKeyEvent* event, bool press)
{
    quint16 key = virtualKey(event);
    const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
    if (!press) {
        // A held key repeats its press only; its one release comes at the end.
        if (event->isAutoRepeat())
            return false;
        m_keysDown.removeAll(physicalKey(event));
        if (!OnKeyUp)
            return false;
        const quint16 before = key;
        const bool ok = Application::dispatch(this, [&] { OnKeyUp(this, key, shift); });
        // As for presses: an error or a handler that clears the key consumes it; a key
        // without a code of its own still reaches the focused control.
        return !ok || (before != 0 && key == 0);
    }
    if (!event->isAutoRepeat() && !m_keysDown.contains(physicalKey(event))) {
        m_keysDown.append(physicalKey(event));
        m_lastKeyDown = key;
    }
    const bool cursor = key >= 37 && key <= 40;
    if (cursor && !(shift & Qt::AltModifier) && qobject_cast<QAbstractButton*>(focusWidget()))
        return false;   // focus navigation takes it
    if (!OnKeyDown)
        return false;
    const quint16 before = key;
    const bool ok = Application::dispatch(this, [&] { OnKeyDown(this, key, shift); });
    // An error ends the key's handling; a handler that clears the key consumes it.
    return !ok || (before != 0 && key == 0);
}

void TForm::closeEvent(QCloseEvent* event)
{
    CloseAction action = CloseAction::Free;
    const bool ok = !OnClose || Application::dispatch(this, [&] { OnClose(this, action); });
    if (ok && action != CloseAction::None)
        event->accept();
    else
        event->ignore();
}

} // namespace toolkit
