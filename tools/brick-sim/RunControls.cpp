/*
 * Builds the recording menu for the simulator's toolbar and puts the seed in its status bar.
 * Saving asks the hooks for the log so far and writes it, opening hands a chosen file to a
 * ReplayWindow, and the repeated-run check gives the current scene and stored programs to a
 * BatchDialog.
 */
#include "RunControls.h"

#include "BatchDialog.h"
#include "ReplayWindow.h"
#include "SimParts.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace brickSim {

namespace {
const char* const kLogFilter = QT_TRANSLATE_NOOP("RunControls", "Aufnahmen (*.jsonl);;Alle Dateien (*)");
}

// The handlers run long after this returns. They keep references to the window and to *parts.run,
// so both must live as long as the menu is used.
void addRunControls(QMainWindow& window, QToolBar& bar, const SimParts& parts)
{
    RunHooks& hooks = *parts.run;
    auto* button = new QToolButton;
    button->setText(QObject::tr("Aufnahme"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->addAction(QObject::tr("Aufnahme speichern..."), &window, [&window, &hooks] {
        const run::RunLog log = hooks.log();  // this moment, not the one the dialog closes at
        const QString path = QFileDialog::getSaveFileName(&window, QObject::tr("Aufnahme speichern"), QStringLiteral("lauf.jsonl"),
                                                          QObject::tr(kLogFilter));
        if (path.isEmpty())
            return;
        // A full log is still written; the note about its end comes only after a successful save.
        if (const dravik::Result<> saved = run::saveRunLog(log, path); !saved.ok())
            QMessageBox::warning(&window, QObject::tr("Aufnahme speichern"), saved.description);
        else if (log.full)
            QMessageBox::information(&window, QObject::tr("Aufnahme speichern"),
                                     QObject::tr("Die Aufnahme war voll: sie reicht bis %1 s; was danach geschah, fehlt.")
                                         .arg(QLocale(QLocale::German).toString(double(log.end) * brick::kUnitMs / 1000.0, 'f', 2)));
    });
    menu->addAction(QObject::tr("Aufnahme öffnen..."), &window, [&window] {
        const QString path = QFileDialog::getOpenFileName(&window, QObject::tr("Aufnahme öffnen"), {}, QObject::tr(kLogFilter));
        if (!path.isEmpty())
            ReplayWindow::open(path, &window);
    });
    menu->addSeparator();
    // parts is copied into the handler, as the caller's object may be gone by the click. Scene and
    // programs are asked for at the click, so the dialog gets them as they are then.
    menu->addAction(QObject::tr("Klappt es immer?"), &window, [&window, parts] {
        auto* dialog = new BatchDialog(parts.world.scene(), parts.brick.storedPrograms(), &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
    button->setMenu(menu);
    bar.addWidget(button);
    bar.addSeparator();
    window.statusBar()->addPermanentWidget(new QLabel(QObject::tr("Seed %1").arg(hooks.seed)));
}

} // namespace brickSim
