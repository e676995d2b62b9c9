// Dravik: start, the message loop, the end.

#include "CommandLine.h"
#include "InstanceSlot.h"
#include "desktop/WindowFrame.h"
#include "form/Unit1.h"
#include "ole/Ole.h"
#include "toolkit/Application.h"
#include "toolkit/FirstPaint.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScrollArea>

#include <memory>

namespace {
// The window manager gets every size as pixels; the large ones are the desktop's, from the installed icons.
void setProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
}

// The designed components' places in the window's client area: what a program's window must leave free.
QList<QRect> controlRects(const toolkit::TForm& form)
{
    QList<QRect> rects;
    const QWidget* client = form.scrollArea() ? form.scrollArea()->widget() : nullptr;
    if (!client)
        return rects;
    for (const QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            rects << QRect(w->mapTo(&form, QPoint(0, 0)), w->size());
    return rects;
}
} // namespace

int main(int argc, char* argv[])
{
    // Help, version and usage errors need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    app::CommandLine::Options options;
    if (const auto rc = app::CommandLine::handle(arguments, &options))
        return *rc;

    toolkit::Application app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(DRAVIK_VERSION));
    // The name in the boxes' titles, as on the window (the command's name is lower case).
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Dravik"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.dravik.Dravik"));
    ole::setActivationErrorHandler([&app](std::exception_ptr e) { app.handleException(nullptr, e); });

    // Errors of creating and showing the window end the start with the start-up error report.
    const app::InstanceSlot slot;
    app.beginStartup();
    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        if (options.quitAfterFirstPaint)
            toolkit::quitAfterFirstPaint(*form);
        // Decoding the icons and handing them over as pixels waits until the window shows.
        toolkit::afterFirstPaint(*form, setProgramIcon);
        form->setCascade(slot.index());
        form->showDesigned();
        // The brick server the control may start opens its window beside this one. Set once
        // here, before any link thread exists that could start a program meanwhile.
        qputenv(dravik::kWindowFrameVariable, dravik::formatWindowFrame(form->wantedFrame()));
        qputenv(dravik::kWindowControlsVariable, dravik::formatWindowControls(controlRects(*form)));
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            qputenv(dravik::kWindowIdVariable, QByteArray::number(static_cast<quint64>(form->winId())));
    } catch (...) {
        app.handleException(nullptr, std::current_exception());
    }
    if (app.startupError()) {
        app.endStartup();
        setProgramIcon();
        app.showStartupError();
        Form1 = nullptr;
        form.reset();
        return 1;
    }
    app.endStartup();

    const int rc = app.exec();
    Form1 = nullptr;
    form.reset();
    return rc;
}
