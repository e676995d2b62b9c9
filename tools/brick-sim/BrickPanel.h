#pragma once
// The brick's state beside the scene: motors, both sensors (an input no program
// set up shown as unused), the selected slot, the programs in the five slots,
// the running tasks with the statement each is at, as text, the battery and the
// tone that sounds. Shows what display() is given; the window decides when.

#include "brick/StoredPrograms.h"
#include "brick/VirtualBrick.h"
#include "world/World.h"

#include <QWidget>
#include <array>

class QLabel;
class QProgressBar;

namespace brickSim {

class BrickPanel final : public QWidget {
    Q_OBJECT
public:
    explicit BrickPanel(QWidget* parent = nullptr);

    void display(const brick::BrickSnapshot& brick, const world::WorldSnapshot& world,
                 const brick::StoredPrograms& store = {});

    // The texts, apart from the widgets, for the labels and their tests.
    static QString motorText(const brick::MotorState& motor);
    static QString slotText(const std::vector<brick::ProgramInfo>& programs);
    static QString runningText(const std::vector<brick::RunningTask>& running, const brick::StoredPrograms& store = {});
    static QString sensorText(const brick::SensorSnapshot& sensor);  // the value a program reads, or unused
    static QString toneText(int hz, int queued, bool deviceMissing = false);

private:
    std::array<QLabel*, brick::kMotorCount> m_motors{};
    QLabel* m_bumper = nullptr;
    QLabel* m_light = nullptr;
    std::array<QLabel*, brick::kSlotCount> m_slots{};
    QLabel* m_running = nullptr;
    QProgressBar* m_battery = nullptr;
    QLabel* m_tone = nullptr;
    QLabel* m_time = nullptr;
};

} // namespace brickSim
