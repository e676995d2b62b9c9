// The start-up anchor: a minimal Qt Widgets window with one label, ended on its
// first paint by the same harness as dravik.

#include "toolkit/FirstPaint.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Verbindung?"));
    label.setWindowTitle(QStringLiteral("anchor"));
    toolkit::quitAfterFirstPaint(label);
    label.show();
    return app.exec();
}
