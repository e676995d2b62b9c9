/*
 * Runs the batch on a background thread and shows its progress, success rate and picture. start()
 * copies the settings and launches the thread, which reports back by calls queued to the dialog's
 * own thread, so widgets are touched only there. The last of these calls is runsEnded, which
 * disposes of the thread, stores the result and hands it to BatchPicture. m_thread doubles as the
 * sign that a batch is running, and the atomic m_stop is the one member that both threads use
 * directly.
 */
#include "BatchDialog.h"

#include "TrailPicture.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brickSim {

// The scene with every run's trail, and beside it the histogram of the measure.
class BatchPicture final : public QWidget {
public:
    BatchPicture(const world::Scene& scene, QWidget* parent) : QWidget(parent), m_scene(scene) { setMinimumSize(480, 240); }
    // Hides QWidget::show() for callers that hold a BatchPicture. The result is copied, since
    // paintEvent needs it again at each repaint.
    void show(const run::BatchResult& r)
    {
        m_result = r;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF sceneArea(0, 0, width() * 0.6, height());
        // One scale for both axes keeps the scene's proportions; the smaller ratio makes it fit in
        // the left 60 percent of the widget.
        const double scale = std::min(sceneArea.width() / m_scene.width, sceneArea.height() / m_scene.height);
        // Scene y grows upwards and widget y downwards, hence the flip.
        const auto at = [&](const world::Point& pt) { return QPointF(pt.x * scale, (m_scene.height - pt.y) * scale); };
        // pictureShapes wants a world state, so it gets one with the vehicle at its start. The
        // vehicle's own shape is then skipped, which leaves the bare scene under the trails.
        world::WorldSnapshot still;
        still.vehicle = m_scene.start;
        for (const run::Shape& s : run::pictureShapes(m_scene, still)) {
            if (QLatin1String(s.id) == QLatin1String("fahrzeug"))
                continue;
            QPolygonF poly;
            for (const auto& pt : s.points)
                poly << at(pt);
            if (s.kind == run::Shape::Kind::Filled) {
                p.setPen(Qt::NoPen);
                p.setBrush(s.colour);
                p.drawPolygon(poly);
            } else {
                p.setPen(QPen(s.colour, s.width * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                s.closed ? p.drawPolygon(poly) : p.drawPolyline(poly);
            }
        }
        for (const run::RunResult& r : m_result.runs) {
            QPolygonF line;
            for (const auto& pt : r.trail)
                line << at(pt);
            // The colours are partly transparent, so places where many trails overlap look denser.
            p.setPen(QPen(r.outcome.success ? QColor(0, 160, 0, 110) : QColor(210, 0, 0, 110), 1.5));
            p.drawPolyline(line);
        }
        // The histogram: ten bins over the measure's range, succeeded runs green, the rest red.
        if (m_result.runs.empty())
            return;
        const QRectF hist(width() * 0.63, 10, width() * 0.35, height() - 30);
        double lo = m_result.runs.front().outcome.value, hi = lo;
        for (const auto& r : m_result.runs) {
            lo = std::min(lo, r.outcome.value);
            hi = std::max(hi, r.outcome.value);
        }
        constexpr int kBins = 10;
        std::array<int, kBins> good{}, bad{};
        for (const auto& r : m_result.runs) {
            // The largest value would land in bin 10, so it is pulled back into bin 9. With lo 2
            // and hi 12, the value 7 goes to bin 5 and 12 to bin 9. If the values are all equal,
            // the range is zero and bin 0 takes them without a division.
            const int b = hi > lo ? std::min(kBins - 1, int((r.outcome.value - lo) / (hi - lo) * kBins)) : 0;
            (r.outcome.success ? good : bad)[std::size_t(b)]++;
        }
        // The fullest bin, good and bad together, sets the height of the histogram. Starting at 1
        // keeps the divisor below from being zero.
        int most = 1;
        for (int b = 0; b < kBins; ++b)
            most = std::max(most, good[std::size_t(b)] + bad[std::size_t(b)]);
        const double w = hist.width() / kBins;
        for (int b = 0; b < kBins; ++b) {
            const double hg = hist.height() * good[std::size_t(b)] / most, hb = hist.height() * bad[std::size_t(b)] / most;
            p.fillRect(QRectF(hist.left() + b * w, hist.bottom() - hg, w - 2, hg), QColor(0, 160, 0));
            // The red part stands on top of the green one, so the whole bar shows the bin's total.
            p.fillRect(QRectF(hist.left() + b * w, hist.bottom() - hg - hb, w - 2, hb), QColor(210, 0, 0));
        }
        p.setPen(palette().text().color());
        const QLocale de(QLocale::German);
        const QString unit = run::criterionUnit(m_result.criterion);
        // The histogram ends 20 pixels above the widget's bottom edge, which is the room these two
        // labels use.
        p.drawText(QRectF(hist.left(), hist.bottom(), hist.width(), 20), Qt::AlignLeft,
                   de.toString(lo, 'f', 1) + QLatin1Char(' ') + unit);
        p.drawText(QRectF(hist.left(), hist.bottom(), hist.width(), 20), Qt::AlignRight,
                   de.toString(hi, 'f', 1) + QLatin1Char(' ') + unit);
    }

private:
    world::Scene m_scene;
    run::BatchResult m_result;
};

BatchDialog::BatchDialog(world::Scene scene, brick::StoredPrograms programs, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Klappt es immer?"));
    // Both parameters are moved from here on, so the code below reads m_settings instead.
    m_settings.scene = std::move(scene);
    m_settings.programs = std::move(programs);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The start button is enabled only if the selected slot holds a task 0.
    const bool hasProgram = std::any_of(m_settings.programs.tasks.begin(), m_settings.programs.tasks.end(),
                                        [&](const brick::StoredTask& t) { return t.slot == m_settings.programs.slot && t.task == 0; });
    form->addRow(tr("Programm:"), new QLabel(hasProgram ? tr("Platz %1").arg(m_settings.programs.slot)
                                                       : tr("auf dem gewählten Platz liegt keins")));
    form->addRow(tr("Szene:"), new QLabel(tr("%1 (%2)").arg(m_settings.scene.name, run::criterionName(run::criterionFor(m_settings.scene)))));
    m_runs = new QSpinBox;
    m_runs->setRange(1, 1000);
    m_runs->setValue(50);
    form->addRow(tr("Läufe:"), m_runs);
    m_powers = new QCheckBox(tr("jede Leistung 0 bis 7"));
    m_both = new QCheckBox(tr("auch umgedreht starten"));
    form->addRow(QString(), m_powers);
    form->addRow(QString(), m_both);
    column->addLayout(form);
    m_progress = new QProgressBar;
    column->addWidget(m_progress);
    m_picture = new BatchPicture(m_settings.scene, this);
    column->addWidget(m_picture, 1);
    m_summary = new QLabel;
    column->addWidget(m_summary);
    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton(tr("Starten"));
    m_cancel = new QPushButton(tr("Abbrechen"));
    m_cancel->setEnabled(false);
    m_start->setEnabled(hasProgram);
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, &BatchDialog::start);
    connect(m_cancel, &QPushButton::clicked, this, &BatchDialog::cancel);
}

// Cancelling first keeps the wait short. The wait itself is needed because the thread uses this
// object and m_stop, and a QThread must not be deleted while it runs. Calls still queued to the
// dialog are dropped with it.
BatchDialog::~BatchDialog()
{
    cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BatchDialog::start()
{
    // A second start during a batch does nothing; m_thread is null again once runsEnded has run.
    if (m_thread)
        return;
    m_settings.runs = m_runs->value();
    m_settings.everyPower = m_powers->isChecked();
    m_settings.bothWays = m_both->isChecked();
    // Clears the flag a previous cancel left behind, which would otherwise stop the new batch. It
    // must happen before the thread starts.
    m_stop = false;
    m_start->setEnabled(false);
    m_cancel->setEnabled(true);
    m_progress->setValue(0);
    m_summary->setText(tr("läuft..."));
    // The thread works on its own copy, so it does not share m_settings with the dialog.
    const run::BatchSettings settings = m_settings;
    m_thread = QThread::create([this, settings] {
        run::BatchResult result = run::runBatch(
            settings,
            [this](int done, int total) {
                // This callback runs off the dialog's thread; with the dialog as context, the
                // inner lambda is queued to the thread that owns the widgets.
                QMetaObject::invokeMethod(this, [this, done, total] {
                    m_progress->setMaximum(total);
                    m_progress->setValue(done);
                });
            },
            &m_stop);
        // The lambda is mutable so that the captured result can be moved on; a const capture would
        // be copied instead.
        QMetaObject::invokeMethod(this, [this, result = std::move(result)]() mutable { runsEnded(std::move(result)); });
    });
    m_thread->start();
}

// Only asks for a stop and returns at once. running() stays true until runsEnded arrives, and with
// no batch running the flag is simply cleared by the next start().
void BatchDialog::cancel()
{
    m_stop = true;
}

void BatchDialog::runsEnded(run::BatchResult result)
{
    // Queuing this call was the thread's last act, so the wait is brief, but the thread must have
    // finished before it is deleted.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_result = std::move(result);
    m_start->setEnabled(true);
    m_cancel->setEnabled(false);
    // May be 0, in which case the percentage below is a fixed 0 rather than a division by zero.
    const int n = static_cast<int>(m_result.runs.size());
    if (m_result.cancelled)
        m_summary->setText(tr("Abgebrochen."));
    else
        m_summary->setText(tr("Geklappt: %1 von %2 (%3 %)")
                               .arg(m_result.succeeded())
                               .arg(n)
                               .arg(n ? QLocale(QLocale::German).toString(100.0 * m_result.succeeded() / n, 'f', 0) : QStringLiteral("0")));
    // A cancelled batch is drawn too, with whatever runs its result holds.
    m_picture->show(m_result);
    // Emitted last, when running() is already false and result() is the new one, so a receiver can
    // read it or start again.
    emit batchDone();
}

} // namespace brickSim
