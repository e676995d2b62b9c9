#include "BrickPanel.h"

#include "StatementText.h"
#include "brick/Program.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace brickSim {

namespace {

const char* const kMotorNames[brick::kMotorCount] = {"Ausgang 0 (links):", "Ausgang 1 (Welle):", "Ausgang 2 (rechts):"};

// How the brick scales an input's reading, as the panel names it.
struct ModeName {
    int mode;
    const char* name;
};
constexpr ModeName kModeNames[] = {
    {brick::sensor_mode::Raw, "roh"},
    {brick::sensor_mode::Boolean, "an/aus"},
    {brick::sensor_mode::Percent, "Prozent"},
};

QString readingText(const brick::SensorSnapshot& sensor)
{
    if (sensor.type == 0)
        return BrickPanel::tr("unbenutzt");  // no program set it up: a program would read nothing here
    for (const ModeName& m : kModeNames)
        if (m.mode == sensor.mode)
            return BrickPanel::tr("Wert %1 (%2)").arg(sensor.value).arg(BrickPanel::tr(m.name));
    return BrickPanel::tr("Wert %1").arg(sensor.value);
}

QLabel* valueLabel()
{
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(150);
    return l;
}

QGroupBox* group(const QString& title, QFormLayout** form)
{
    auto* box = new QGroupBox(title);
    *form = new QFormLayout(box);
    (*form)->setLabelAlignment(Qt::AlignLeft);
    return box;
}

void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)  // a label relayouts on every setText
        label->setText(text);
}

} // namespace

BrickPanel::BrickPanel(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QFormLayout* form = nullptr;

    column->addWidget(group(tr("Motoren"), &form));
    for (int i = 0; i < brick::kMotorCount; ++i)
        form->addRow(tr(kMotorNames[i]), m_motors[static_cast<std::size_t>(i)] = valueLabel());

    column->addWidget(group(tr("Sensoren"), &form));
    form->addRow(tr("Eingang 0 (Stoßstange):"), m_bumper = valueLabel());
    form->addRow(tr("Eingang 1 (Licht):"), m_light = valueLabel());
    // The longest reading it shows in raw mode: a narrow window must not cut it off.
    m_light->setMinimumWidth(m_light->fontMetrics().horizontalAdvance(tr("Boden 100, Wert 1023 (roh)")));

    column->addWidget(group(tr("Programme"), &form));
    for (int s = 0; s < brick::kSlotCount; ++s)
        form->addRow(tr("Platz %1:").arg(s), m_slots[static_cast<std::size_t>(s)] = valueLabel());
    form->addRow(tr("Es läuft:"), m_running = valueLabel());

    column->addWidget(group(tr("Baustein"), &form));
    m_battery = new QProgressBar;
    m_battery->setRange(0, 5);
    m_battery->setFormat(tr("%v von 5"));
    form->addRow(tr("Batterie:"), m_battery);
    form->addRow(tr("Ton:"), m_tone = valueLabel());
    form->addRow(tr("Zeit:"), m_time = valueLabel());
    column->addStretch(1);
}

QString BrickPanel::motorText(const brick::MotorState& motor)
{
    if (!motor.on)
        return motor.brake ? tr("aus, gebremst") : tr("aus, läuft frei aus");
    return (motor.forward ? tr("vorwärts, Stufe %1") : tr("rückwärts, Stufe %1")).arg(motor.power);
}

QString BrickPanel::slotText(const std::vector<brick::ProgramInfo>& programs)
{
    if (programs.empty())
        return tr("leer");
    QStringList tasks;
    for (const auto& p : programs)
        tasks << tr("Task %1 (%2 Befehle)").arg(p.task).arg(p.steps);
    return tasks.join(QStringLiteral(", "));
}

QString BrickPanel::runningText(const std::vector<brick::RunningTask>& running, const brick::StoredPrograms& store)
{
    if (running.empty())
        return tr("nichts");
    QStringList tasks;
    for (const auto& r : running) {
        const auto kept = std::find_if(store.tasks.begin(), store.tasks.end(),
                                       [&](const brick::StoredTask& t) { return t.slot == r.slot && t.task == r.task; });
        const QString at = kept == store.tasks.end() ? tr("Befehl %1").arg(r.step)
                                                     : brickSim::runningText(kept->statements, r.step);
        tasks << tr("Platz %1, Task %2:\n  %3").arg(r.slot).arg(r.task).arg(at);  // the statement on a line of its own
    }
    return tasks.join(QLatin1Char('\n'));
}

QString BrickPanel::sensorText(const brick::SensorSnapshot& sensor)
{
    return readingText(sensor);
}

QString BrickPanel::toneText(int hz, int queued, bool deviceMissing)
{
    const QString now = hz > 0 ? tr("%1 Hz").arg(hz) : tr("still");
    const QString tone = queued > 1 ? tr("%1 (noch %2 in der Warteschlange)").arg(now).arg(queued - 1) : now;
    // The brick's tone still sounds on the brick's time, only nobody hears it.
    if (!deviceMissing)
        return tone;
    return hz > 0 || queued > 0 ? tr("%1, kein Ausgabegerät").arg(tone) : tr("kein Ausgabegerät");
}

void BrickPanel::display(const brick::BrickSnapshot& brick, const world::WorldSnapshot& world,
                         const brick::StoredPrograms& store)
{
    // The motors as the world has them: the view's arrows are drawn from the same snapshot.
    for (std::size_t i = 0; i < world.motors.size(); ++i)
        setText(m_motors[i], motorText(world.motors[i]));
    setText(m_bumper, tr("%1, %2").arg(world.bumper ? tr("berührt") : tr("frei"), readingText(brick.sensors[0])));
    setText(m_light, tr("Boden %1, %2").arg(world.floorLight).arg(readingText(brick.sensors[1])));
    for (std::size_t s = 0; s < m_slots.size(); ++s) {
        const bool selected = static_cast<int>(s) == brick.slot;
        setText(m_slots[s], (selected ? tr("▶ ") : QString()) + slotText(brick.programs[s]));
        QFont f = m_slots[s]->font();
        if (f.bold() != selected) {
            f.setBold(selected);
            m_slots[s]->setFont(f);
        }
    }
    setText(m_running, runningText(brick.running, store));
    if (m_battery->value() != brick.battery)
        m_battery->setValue(brick.battery);
    setText(m_tone, toneText(brick.tone, brick.sounds, brick.soundDeviceMissing));
    const QLocale german(QLocale::German);
    // Tenths while something happens; a quiet brick's whole seconds spare the label nine repaints in ten.
    const bool quiet = brick.running.empty() &&
                       std::none_of(brick.motors.begin(), brick.motors.end(), [](const auto& m) { return m.on; });
    const QString time = quiet ? tr("%1 s").arg(brick.time / 100) : tr("%1 s").arg(german.toString(brick.time / 100.0, 'f', 1));
    // A world too heavy for real time runs slower than the clock: say by how much
    // (on a line of its own, so the panel keeps its width).
    setText(m_time, brick.behind > 0 ? tr("%1\ndie Welt kommt nicht nach: %2 s zurück")
                                           .arg(time, german.toString(brick.behind / 100.0, 'f', 1))
                                     : time);
}

} // namespace brickSim
