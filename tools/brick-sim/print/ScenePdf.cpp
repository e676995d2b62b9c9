/*
 * Turns a scene into a PDF by way of memory: the page layout fixes the printable area, the scene
 * is cut to fit it, ScenePrinter paints the pages into a buffer, and the finished bytes go to the
 * file in one step. A failure at any of these stages is returned as the result, and the file is
 * not touched before the last one. The print dialog shares the page setup and the page count
 * sentence.
 */
#include "ScenePdf.h"

#include "FileOut.h"
#include "ScenePrinter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPdfWriter>

namespace brickSim::print {

QPageLayout pageLayout(Paper paper)
{
    QPageSize::PageSizeId id = QPageSize::A4;
    switch (paper) {
    case Paper::A4: id = QPageSize::A4; break;
    case Paper::A3: id = QPageSize::A3; break;
    case Paper::Letter: id = QPageSize::Letter; break;
    }
    const double m = kPaperMargin;
    return QPageLayout(QPageSize(id), QPageLayout::Portrait, QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

QString pageCountText(const QString& sceneName, const ScenePrintLayout& layout, const QString& paperName)
{
    const char* text = layout.pageCount() == 1 ? "Die Szene „%1“ braucht %2 Seite %3 (%4 × %5)."
                                               : "Die Szene „%1“ braucht %2 Seiten %3 (%4 × %5).";
    return QCoreApplication::translate("ScenePdf", text)
        .arg(sceneName)
        .arg(layout.pageCount())
        .arg(paperName)
        .arg(layout.columns())
        .arg(layout.rows());
}

dravik::Result<ScenePrintLayout> writeScenePdf(const world::Scene& scene, const QString& path, Paper paper)
{
    using R = dravik::Result<ScenePrintLayout>;
    // Into memory first: a path that cannot be written gets no file, not half of one.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    dravik::Result<ScenePrintLayout> layout;
    {
        // The writer lives only in this block, so it is gone before the bytes are handed on.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(pageLayout(paper));
        writer.setTitle(QCoreApplication::translate("ScenePdf", "Szene „%1“ im Maßstab 1:1").arg(scene.name));
        writer.setCreator(QStringLiteral("brick-sim"));
        // A4 with its 5 mm margins leaves 200 x 287 mm here, from which the layout takes its own
        // margin for the marks.
        layout = ScenePrintLayout::make(scene.width, scene.height, writer.pageLayout().paintRect(QPageLayout::Millimeter).size());
        if (!layout.ok())
            return layout;
        if (!ScenePrinter(scene, layout.value).print(writer, &error))
            return R::failure(error);
    }
    if (const dravik::Result<> written = run::writeWhole(path, bytes, QCoreApplication::translate("ScenePdf", "Die PDF-Datei"));
        !written.ok())
        return written.as<ScenePrintLayout>();
    return layout;
}

} // namespace brickSim::print
