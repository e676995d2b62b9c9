#pragma once
// The real window over a recording brick control, driven through its QWindow
// as real input arrives: presses, releases, keys.

#include "RecordingControl.h"
#include "form/Unit1.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <memory>

struct ShownError {
    QString message;
    int callsBefore;   // how many brick calls had been made when the box appeared
};

class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    TForm1* form() const { return m_form.get(); }
    testctl::RecordingControl* control() const { return m_installer.control(); }
    QStringList calls() const { return control()->callTexts(); }
    void clearCalls() const { control()->clear(); }
    const QList<ShownError>& errors() const { return m_errors; }

    // Scripts like "Probe79=false", "OpenLink#1=false", "BatteryLevel=7", "SoundSystem=fail:Kein Ton", "CloseLink=fail".
    void script(const QStringList& rules) const;

    // Runs a successful connection check and forgets its calls.
    void connect();

    QPoint at(QWidget* w, QPoint local = {-1, -1}) const;   // window coordinates of a point of w (its centre by default)
    void press(QWidget* w, Qt::MouseButton b = Qt::LeftButton) const;
    void release(QWidget* w, Qt::MouseButton b = Qt::LeftButton) const;
    void releaseAt(QPoint windowPos, Qt::MouseButton b = Qt::LeftButton) const;
    void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) const;
    void doubleClick(QWidget* w) const;
    void keyPress(Qt::Key k, Qt::KeyboardModifiers m = {}, bool autoRepeat = false) const;
    void keyRelease(Qt::Key k, Qt::KeyboardModifiers m = {}) const;
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) const { keyPress(k, m); keyRelease(k, m); }
    void type(const QString& text) const;

    // Runs one action of the command tables: "click:Label5", "press:Label1", "release:Label1",
    // "key:Up", "keydown:Up", "keyup:Up", "dclick:Label2", "rpress:Label1", "rrelease:Label4".
    void perform(const QString& action) const;

private:
    QWindow* window() const;
    testctl::RecordingControlInstaller m_installer;
    std::unique_ptr<TForm1> m_form;
    QList<ShownError> m_errors;
};
