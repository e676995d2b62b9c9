#pragma once
// A form: the program's window. After its design is loaded (loaded()), it
// holds the designed components in a scrolling client area, binds their
// events by name to its own methods, and gives them these behaviours:
// - key preview: key presses and releases reach OnKeyDown/OnKeyUp before the
//   focused control, except cursor keys that move the focus away from a push button;
// - focus: on activation with no active control, the first control in tab order
//   that can take the focus gets it; a focused control that is disabled hands
//   the focus to the form itself;
// - OnClose on every close request; an error in it keeps the window open;
// - a key still held when the window loses the focus counts as released then,
//   since its real release goes to the window that took the focus (for the
//   program's own error box, which comes from inside a handler, only after the box
//   has closed and the handler has ended);
// - a right or middle release over a label reaches it also when the press began
//   off every label (Qt would give it to the widget pressed);
// - placement: the designed place and outer size, fitted into the screen's
//   available area; the outer size is reached once the window manager has
//   framed the window, since only then is the frame known; a further window of
//   the program is cascaded by a title bar's height for each before it;
// - a form that is a window lends its designed font to the whole program, as
//   the design's toolkit drew its boxes in the same face: text fields and the
//   program's own boxes then start in that face instead of loading the desktop's.

#include "toolkit/Colors.h"
#include "toolkit/EventBinding.h"
#include "toolkit/Events.h"

#include <QWidget>

class QScrollArea;

namespace toolkit {

class TForm : public QWidget, public EventBound {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName)
    Q_PROPERTY(int fontHeight READ fontHeight WRITE setFontHeight)
    Q_PROPERTY(QString fontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(bool keyPreview READ keyPreview WRITE setKeyPreview)
    Q_PROPERTY(QPoint designedPlace READ designedPlace WRITE setDesignedPlace)
    Q_PROPERTY(QString onClose READ onClose WRITE setOnClose)
    Q_PROPERTY(QString onKeyDown READ onKeyDown WRITE setOnKeyDown)
    Q_PROPERTY(QString onKeyUp READ onKeyUp WRITE setOnKeyUp)
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

    QString color() const { return m_look.color(); }
    void setColor(const QString& name) { m_look.setColor(name); }
    QString fontName() const { return m_look.fontName(); }
    void setFontName(const QString& name);
    int fontHeight() const { return m_look.fontHeight(); }
    void setFontHeight(int pixels);
    QString fontColor() const { return m_look.fontColor(); }
    void setFontColor(const QString& name) { m_look.setFontColor(name); }
    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }
    QPoint designedPlace() const { return m_place; }
    void setDesignedPlace(const QPoint& p) { m_place = p; }
    QString onClose() const { return m_onClose; }
    void setOnClose(const QString& h) { m_onClose = h; }
    QString onKeyDown() const { return m_onKeyDown; }
    void setOnKeyDown(const QString& h) { m_onKeyDown = h; }
    QString onKeyUp() const { return m_onKeyUp; }
    void setOnKeyUp(const QString& h) { m_onKeyUp = h; }
    void bindEvents(QObject* owner) override;

    QScrollArea* scrollArea() const { return m_scroll; }

    // Shows the form at its designed place with its designed outer size, both
    // fitted into the screen's available area (the scroll bars show the rest),
    // as the window the program's boxes belong to.
    void showDesigned();
    QRect wantedFrame() const { return m_wantedFrame; }  // the outer frame showDesigned() aims at
    // Places the window that many frames down and right of its designed place (a title
    // bar's height each), for a second window of the program; before showDesigned().
    void setCascade(int steps) { m_cascade = steps; }

    // The virtual-key code of a key event: 37 to 40 for the cursor keys.
    static quint16 virtualKey(const QKeyEvent* event);
    // The key pressed, whatever it means now: a key's code changes with the modifiers
    // ("1" pressed with Shift is "!"), so its release may carry another code than its press.
    static qint64 physicalKey(const QKeyEvent* event);

protected:
    // Call at the end of the derived constructor, after setupUi().
    void loaded();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void lendFontToProgram();
    bool previewKey(QKeyEvent* event, bool press);
    void followMouse(QEvent* event);
    void releaseHeldKeys();
    void releaseKeysAfterErrorBox();
    void focusFirstControl();
    void fitOuterFrame();
    QRect placeFor(int titleHeight) const;

    DesignedLook m_look{this};
    bool m_keyPreview = false;
    QPoint m_place;
    int m_cascade = 0;
    QSize m_outerSize;
    QRect m_wantedFrame;          // the outer frame to reach once the frame is known
    bool m_framePending = false;
    QString m_onClose, m_onKeyDown, m_onKeyUp;
    QScrollArea* m_scroll = nullptr;
    QObject* m_previewedWindow = nullptr;
    QList<qint64> m_keysDown;     // physical keys pressed through key preview, release not seen yet
    quint16 m_lastKeyDown = 0;
    bool m_pressBeganOnLabel = false;     // where the first button of the current press went down
    bool m_releaseAfterErrorBox = false;  // our error box took the focus while a key was down
};

} // namespace toolkit
