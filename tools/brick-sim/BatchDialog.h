#pragma once
// "Klappt es immer?" in the window: the selected slot's program run many times on
// the scene shown (RunBatch.h), on worker threads, with a progress bar and a
// cancel button; then the share that succeeded, the trails overlaid on the scene
// (green: succeeded, red: not) and a histogram of the scene's measure.

#include "RunBatch.h"

#include <QDialog>
#include <QThread>
#include <atomic>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace brickSim {

class BatchPicture;

class BatchDialog final : public QDialog {
    Q_OBJECT
public:
    BatchDialog(world::Scene scene, brick::StoredPrograms programs, QWidget* parent = nullptr);
    ~BatchDialog() override;  // cancels and waits for the runs

    void start();
    void cancel();
    bool running() const { return m_thread != nullptr; }
    const run::BatchResult& result() const { return m_result; }
    QLabel* summary() const { return m_summary; }

signals:
    void batchDone();

private:
    void runsEnded(run::BatchResult result);  // not done(): that is QDialog's

    run::BatchSettings m_settings;
    QSpinBox* m_runs = nullptr;
    QCheckBox* m_powers = nullptr;
    QCheckBox* m_both = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_summary = nullptr;
    BatchPicture* m_picture = nullptr;
    std::atomic<bool> m_stop{false};
    QThread* m_thread = nullptr;
    run::BatchResult m_result;
};

} // namespace brickSim
