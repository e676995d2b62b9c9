/*
 * Takes a scene from the print dialog to the last printed page. The user first picks printer,
 * paper and range; only then is the scene cut into pages for the paper chosen, since the cut
 * depends on its printable area. A second question names the page count, and nothing is painted
 * unless its print button is pressed. A scene that cannot be cut, or a print that fails, ends in a
 * warning box.
 */
#include "PrintSceneDialog.h"

#include "ScenePdf.h"
#include "ScenePrinter.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace brickSim::print {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("PrintSceneDialog", text);
}

// Reads the printable area the printer has at this moment, so a result no longer holds once the
// dialog has changed paper, orientation or margins.
dravik::Result<ScenePrintLayout> layoutFor(const world::Scene& scene, const QPrinter& printer)
{
    return ScenePrintLayout::make(scene.width, scene.height, printer.pageLayout().paintRect(QPageLayout::Millimeter).size());
}
} // namespace

void printSceneWithDialog(const world::Scene& scene, QWidget* parent)
{
    const QString title = tr("Szene drucken");
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout(Paper::A4));
    printer.setDocName(tr("Szene %1").arg(scene.name));
    // Keeps the painter's origin at the printable area's corner, from which the layout measures
    // its millimetres.
    printer.setFullPage(false);

    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // A spoilt sheet can be printed again alone; the range is counted on A4 and clipped to the paper chosen.
    if (const auto a4 = layoutFor(scene, printer); a4.ok())
        dialog.setMinMax(1, a4.value.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;

    const auto layout = layoutFor(scene, printer);
    if (!layout.ok()) {
        QMessageBox::warning(parent, title, layout.description);
        return;
    }
    QMessageBox ask(QMessageBox::Question, title,
                    pageCountText(scene.name, layout.value, printer.pageLayout().pageSize().name()), QMessageBox::NoButton,
                    parent);
    ask.setInformativeText(tr("Jede Seite trägt ihre Bezeichnung und einen Balken von 10\u00a0cm: misst er auf dem Papier "
                              "10\u00a0cm, stimmt der Maßstab. Die Ränder links und oben bis an die Schnittmarken "
                              "abschneiden und die Seite über den schraffierten Streifen des Nachbarn kleben."));
    QPushButton* go = ask.addButton(tr("Drucken"), QMessageBox::AcceptRole);
    ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(go);
    ask.exec();
    if (ask.clickedButton() != go)
        return;

    // 0 to -1 means all pages to ScenePrinter. The dialog counts from 1, so pages 2 to 3 become 1
    // to 2.
    int first = 0, last = -1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = printer.toPage() - 1;
    }
    QString error;
    if (!ScenePrinter(scene, layout.value).print(printer, &error, first, last))
        QMessageBox::warning(parent, title, error);
}

} // namespace brickSim::print
