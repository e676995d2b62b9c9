// Dravik: start, the message loop, the end.

#include "Unit1.h"
#include "ole/Ole.h"
#include "toolkit/Application.h"
#include "toolkit/FirstPaint.h"

#include <memory>

int main(int argc, char* argv[])
{
    toolkit::Application app(argc, argv);
    ole::setActivationErrorHandler([&app](std::exception_ptr e) { app.handleException(nullptr, e); });

    // Errors of creating and showing the window end the start with the start-up error report.
    app.beginStartup();
    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        if (app.arguments().contains(QStringLiteral("--quit-after-first-paint")))  // hidden: for bench/
            toolkit::quitAfterFirstPaint(*form);
        form->showDesigned();
    } catch (...) {
        app.handleException(nullptr, std::current_exception());
    }
    if (app.startupError()) {
        app.endStartup();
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
