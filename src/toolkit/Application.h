#pragma once
// The application object: catches every exception that leaves an event handler
// and shows the default error display, and reports errors of the start.
//
// Handlers run through dispatch(), which catches in our own frames; notify() is
// the backstop for anything else. Exceptions never unwind through Qt's frames
// on purpose: Debian's Qt is built without exception support.

#include <QApplication>
#include <QPointer>
#include <exception>
#include <functional>

namespace toolkit {

class Application final : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance();

    // The title of the message boxes: the program's name as users see it (its display name).
    QString title() const;

    // The window the program's boxes belong to: modal to it and centred on it, while it is shown.
    void setMainWindow(QWidget* window);
    QWidget* mainWindow() const;

    // Runs a handler; an exception from it goes to handleException(). True when it returned normally.
    static bool dispatch(QObject* sender, const std::function<void()>& handler);

    // The default error display, or during the start the start-up error report's record.
    void handleException(QObject* sender, std::exception_ptr error);

    // Start phase: errors are kept for the start-up error report instead of shown.
    void beginStartup();
    void endStartup();
    bool inStartup() const { return m_inStartup; }
    // True while the program's own error box is up (it takes the focus from the window).
    bool showingError() const { return m_showingError > 0; }
    std::exception_ptr startupError() const { return m_startupError; }
    void showStartupError();   // the start-up error report for startupError()

    // Where error texts go: a message box by default; tests put a recorder here.
    using ErrorPresenter = std::function<void(const QString& title, const QString& message)>;
    void setErrorPresenter(ErrorPresenter presenter);   // also used by the start-up error report
    static ErrorPresenter messageBoxPresenter();   // the default: a modal box, stop icon, one OK button

    static QString messageOf(std::exception_ptr error);
    static QString kindOf(std::exception_ptr error);

    bool notify(QObject* receiver, QEvent* event) override;

signals:
    void errorBoxClosed();  // after each error box of the default error display

private:
    void showError(const QString& message);

    bool m_inStartup = false;
    int m_showingError = 0;
    std::exception_ptr m_startupError;
    ErrorPresenter m_presenter;
    QPointer<QWidget> m_mainWindow;
};

} // namespace toolkit
