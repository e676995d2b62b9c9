#pragma once
// A label that serves as a button: it fills its rectangle with its colour, draws
// its caption, and reports clicks, mouse presses and mouse releases.
//
// Click: left press and release over the label; the second press of a double
// click is a press but arms no click. A left press holds the mouse: the release
// reaches this label wherever it happens. Right and middle presses hold nothing:
// their release goes to the label under the pointer, if any. Side buttons do nothing.

#include "toolkit/Colors.h"
#include "toolkit/EventBinding.h"
#include "toolkit/Events.h"

#include <QLabel>
#include <QPointer>
#include <exception>

namespace toolkit {

class TLabel final : public QLabel, public EventBound {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName)
    Q_PROPERTY(int fontHeight READ fontHeight WRITE setFontHeight)
    Q_PROPERTY(QString fontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(QString onClick READ onClick WRITE setOnClick)
    Q_PROPERTY(QString onMouseDown READ onMouseDown WRITE setOnMouseDown)
    Q_PROPERTY(QString onMouseUp READ onMouseUp WRITE setOnMouseUp)
public:
    explicit TLabel(QWidget* parent = nullptr);

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    QString color() const { return m_look.color(); }
    void setColor(const QString& name) { m_look.setColor(name); }
    QString fontName() const { return m_look.fontName(); }
    void setFontName(const QString& name) { m_look.setFontName(name); }
    int fontHeight() const { return m_look.fontHeight(); }
    void setFontHeight(int pixels) { m_look.setFontHeight(pixels); }
    QString fontColor() const { return m_look.fontColor(); }
    void setFontColor(const QString& name) { m_look.setFontColor(name); }
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    void setText(const QString& text);

    QString onClick() const { return m_onClick; }
    void setOnClick(const QString& handler) { m_onClick = handler; }
    QString onMouseDown() const { return m_onMouseDown; }
    void setOnMouseDown(const QString& handler) { m_onMouseDown = handler; }
    QString onMouseUp() const { return m_onMouseUp; }
    void setOnMouseUp(const QString& handler) { m_onMouseUp = handler; }
    void bindEvents(QObject* owner) override;

    bool reactsToMouse() const { return OnClick || OnMouseDown || OnMouseUp; }
    // For accessibility: a click, a left press and its release as the user makes them.
    void performClick();
    void performPress();
    void performRelease();

    // Gives the held label its release now, without a click; the release later is then ignored.
    // Returns the error of its release handler, if that raised one.
    static std::exception_ptr cancelMouseHold();
    // A right or middle release at that place: the label under it, if any, runs its OnMouseUp.
    static void releaseUnderPointer(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint global);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void press(QMouseEvent* event, bool secondOfDouble);
    void pressWith(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos, bool secondOfDouble);
    void leftRelease(Qt::KeyboardModifiers shift, QPoint pos);
    void fitToCaption();

    DesignedLook m_look{this};
    bool m_autoSize = false;
    bool m_clickArmed = false;
    bool m_releaseCancelled = false;
    QString m_onClick, m_onMouseDown, m_onMouseUp;
    static QPointer<TLabel> s_holder;
};

} // namespace toolkit
