#pragma once
// The last seconds of what the program sees and does, under the floor: the
// light reading with the threshold the running program compares it with, the
// bumper, and each wheel motor's direction and power.
//
// add() takes a sample per view refresh and keeps one per kSampleUnits of the
// brick's time; while the brick is quiet (no task, no motor on, the vehicle
// still) it keeps none, so the plot stands still and costs nothing. The light's
// noise alone is no reason to repaint.

#include "brick/Clock.h"

#include <QWidget>

#include <deque>

namespace brickSim {

class TimePlot final : public QWidget {
    Q_OBJECT
public:
    struct Sample {
        brick::Units time = 0;
        int light = 0;        // 0 to 100
        int threshold = -1;   // what the running program compares the light with; -1: nothing
        bool bumper = false;
        int left = 0;         // the wheel motors: power 1 to 8 (power + 1), negative backward, 0 off
        int right = 0;
        bool quiet = true;    // nothing runs and nothing moves
    };

    explicit TimePlot(QWidget* parent = nullptr);

    bool add(const Sample& sample);  // true when it will repaint
    void clear();
    const std::deque<Sample>& samples() const { return m_samples; }
    int frames() const { return m_frames; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr brick::Units kSpanUnits = 2000;  // 20 s shown
    static constexpr brick::Units kSampleUnits = 5;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::deque<Sample> m_samples;
    int m_frames = 0;
};

} // namespace brickSim
