#include "toolkit/Application.h"

#include "common/Exception.h"
#include "common/QtTranslations.h"
#include "toolkit/Colors.h"
#include "toolkit/MouseHold.h"
#include "toolkit/ScreenFit.h"
#include "toolkit/X11KeyRepeat.h"

#include <QMessageBox>
#include <QScreen>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QThread>

namespace toolkit {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    dravik::installQtGermanTranslations(*this);
    installFontSubstitutes();
    useDetectableKeyRepeat();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        setStyle(fusion);
    m_presenter = messageBoxPresenter();
}

Application::~Application() = default;

namespace {

// The error box, centred on the window it belongs to, frame on frame. Qt centres a
// dialog before it knows its final size, and guesses the frame where no window manager
// has told one: off by half a title bar. Its size is final once its own show event has run;
// its frame is taken to be as its window's.
class ErrorBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        const QWidget* owner = parentWidget();
        if (!owner)
            return;
        const QRect ownerFrame = owner->frameGeometry();
        const QSize frame = size() + (ownerFrame.size() - owner->size());   // decorated as its window is
        QRect wanted(QPoint(), frame);
        wanted.moveCenter(ownerFrame.center());
        if (const QScreen* screen = owner->screen())
            wanted = fitIntoArea(wanted, screen->availableGeometry());
        // Not framed yet, the box is placed by its client area; the frame then goes around it.
        move(wanted.topLeft() + (owner->geometry().topLeft() - ownerFrame.topLeft()));
    }
};

} // namespace

Application::ErrorPresenter Application::messageBoxPresenter()
{
    return [](const QString& title, const QString& message) {
        // Without a parent the box would belong to a hidden window of Qt's and open anywhere.
        const Application* app = instance();
        QWidget* owner = app ? app->mainWindow() : nullptr;
        ErrorBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, owner);
        box.exec();
    };
}

void Application::setMainWindow(QWidget* window) { m_mainWindow = window; }

QWidget* Application::mainWindow() const
{
    return m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow.data() : nullptr;
}

Application* Application::instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

QString Application::title() const { return applicationDisplayName(); }

bool Application::dispatch(QObject* sender, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        if (Application* app = instance())
            app->handleException(sender, std::current_exception());
        return false;
    }
}

void Application::handleException(QObject* sender, std::exception_ptr error)
{
    Q_UNUSED(sender)
    if (m_inStartup) {
        if (!m_startupError)
            m_startupError = error;
        return;
    }
    const QString message = messageOf(error);
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, message] { showError(message); }, Qt::QueuedConnection);
        return;
    }
    // A label that holds the mouse gets its release first; its own error is shown before ours.
    if (std::exception_ptr releaseError = mouseHold::releaseEarly())
        showError(messageOf(releaseError));
    showError(message);
}

void Application::showError(const QString& message)
{
    ++m_showingError;
    const auto done = qScopeGuard([this] {
        --m_showingError;
        emit errorBoxClosed();
    });
    m_presenter(title(), message);
}

void Application::beginStartup()
{
    m_inStartup = true;
    m_startupError = nullptr;
}

void Application::endStartup() { m_inStartup = false; }

void Application::showStartupError()
{
    if (!m_startupError)
        return;
    const QString text = kindOf(m_startupError) + QStringLiteral(": ") + messageOf(m_startupError);
    m_presenter(title(), text);
}

void Application::setErrorPresenter(ErrorPresenter presenter) { m_presenter = std::move(presenter); }

QString Application::messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const dravik::Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler.");
    }
}

QString Application::kindOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const dravik::Exception& e) {
        return e.kind();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("EOutOfMemory");
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(receiver, std::current_exception());
        return true;
    }
}

} // namespace toolkit
