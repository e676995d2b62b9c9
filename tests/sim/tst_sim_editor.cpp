// The scene editor in the simulator window, through its real widgets offscreen:
// a wall selected with a click, dragged and the drag undone and redone by key;
// leaving the mode applies or discards; a save over a read-only file keeps it; closing
// the window over an edited scene no file holds asks first.

#include "SimFixture.h"

#include "edit/FloorCommands.h"
#include "edit/SceneEditor.h"
#include "edit/ScenePropertyPanel.h"
#include "world/SceneFile.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWindow>

using brickSim::edit::Selection;

class SceneEditorTest : public QObject {
    Q_OBJECT
private:
    simTest::SimFixture m_sim;
    brickSim::edit::SceneEditor* m_editor = nullptr;

    // The editor open on the scene, shown and exposed.
    bool edit(const QString& scene)
    {
        QString error;
        if (!m_sim.open(scene, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        m_sim.window->setEditing(true);
        m_editor = m_sim.window->editor();
        return m_editor && QTest::qWaitForWindowExposed(m_sim.window.get()) &&
               QTest::qWaitFor([this] { return m_editor->view()->isVisible() && m_editor->view()->width() >= m_editor->view()->minimumWidth(); });
    }

    static void type(QWindow* window, const char* text)  // through the window, as a user types
    {
        for (; *text; ++text)
            QTest::keyClick(window, *text);
    }

    QPoint onScreen(world::Point p) const  // in the window's coordinates, as QWindow events want
    {
        auto* view = m_editor->view();
        return view->mapTo(view->window(), view->mapping().toWidget(p).toPoint());
    }

private slots:
    void cleanup()
    {
        m_sim.window.reset();
        m_sim.clock.setPaused(false);  // the editor paused it and was not left
        m_editor = nullptr;
    }

    void aWallIsClickedDraggedAndTheDragUndone()
    {
        QVERIFY(edit(QStringLiteral("Hindernisse")));
        QVERIFY(m_sim.clock.paused());  // the world stands while the scene is edited
        QWindow* window = m_sim.window->windowHandle();
        const world::Block wall = m_sim.world->scene().walls[0];  // along the bottom edge
        const world::Point grip{1.0, wall.centre.y};
        const QPoint from = onScreen(grip);
        QTest::mouseClick(window, Qt::LeftButton, {}, from);
        QCOMPARE(m_editor->document().selection(), (Selection{Selection::Kind::Wall, 0}));

        const double perMetre = m_editor->view()->mapping().pixelsPerMetre();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int dy : {10, 25, 40})
            QTest::mouseMove(window, from - QPoint(0, dy));
        QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(0, 40));
        const world::Block moved = m_editor->document().scene().walls[0];
        QCOMPARE(moved.centre.x, wall.centre.x);
        QVERIFY2(std::abs(moved.centre.y - (wall.centre.y + 40 / perMetre)) <= 0.011, qPrintable(QString::number(moved.centre.y)));
        QCOMPARE(std::round(moved.centre.y * 100), moved.centre.y * 100);  // on the centimetre grid
        QCOMPARE(m_editor->document().undoStack().count(), 1);            // one drag, one step

        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(m_editor->document().scene().walls[0] == wall);
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(m_editor->document().scene().walls[0] == moved);

        // Entf deletes what is selected, and is one more step to undo.
        QTest::keyClick(window, Qt::Key_Delete);
        QCOMPARE(m_editor->document().scene().walls.size(), std::size_t(3));
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(m_editor->document().scene().walls[0] == moved);
    }

    // A number typed into the panel is one edit, undone as any other.
    void thePanelsNumbersAreEdits()
    {
        QVERIFY(edit(QStringLiteral("Hindernisse")));
        auto& doc = m_editor->document();
        QWindow* window = m_sim.window->windowHandle();
        doc.select({Selection::Kind::Box, 1});
        auto* angle = m_editor->panel()->findChild<QDoubleSpinBox*>(QStringLiteral("angle"));
        QVERIFY(angle && angle->isVisible());
        angle->setFocus();
        angle->selectAll();
        type(window, "-12,5");
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(doc.scene().boxes[1].angle, world::sceneRadians(-12.5));
        QCOMPARE(doc.undoStack().count(), 1);

        doc.undoStack().undo();
        QVERIFY(doc.scene() == m_sim.world->scene());
    }

    void leavingAppliesOrDiscards_data()
    {
        QTest::addColumn<bool>("apply");
        QTest::newRow("Übernehmen") << true;
        QTest::newRow("Verwerfen") << false;
    }

    void leavingAppliesOrDiscards()
    {
        QFETCH(bool, apply);
        QVERIFY(edit(QStringLiteral("Blatt")));
        const world::Scene before = m_sim.world->scene();
        auto& doc = m_editor->document();
        doc.select({Selection::Kind::Patch, 0});
        QTest::keyClick(m_sim.window->windowHandle(), Qt::Key_Delete);  // the sheet
        QVERIFY(doc.scene().patches.empty());
        const world::Scene edited = doc.scene();
        m_sim.window->leaveEditing(apply);
        QVERIFY(!m_sim.window->editor());
        QVERIFY(m_sim.window->view()->isVisible());
        QVERIFY(!m_sim.clock.paused());  // as it was before
        QVERIFY(m_sim.world->scene() == (apply ? edited : before));
    }

    // The window stays until the user answers; "Abbrechen" keeps it, "Verwerfen" closes it.
    void closingOverAnUnsavedSceneAsksFirst()
    {
        QVERIFY(edit(QStringLiteral("Frei")));
        QVERIFY(!m_editor->document().push(std::make_unique<brickSim::edit::RenameScene>(
            m_editor->document(), QStringLiteral("Meine Matte"), QString())));
        const auto question = [this] {
            for (auto* box : m_sim.window->findChildren<QMessageBox*>())
                if (box->isVisible() && box->text().contains(QStringLiteral("nicht gespeichert")))
                    return box;
            return static_cast<QMessageBox*>(nullptr);
        };
        const auto answer = [&](const QString& button) {
            QMessageBox* box = question();
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button)
                    b->click();
        };
        QVERIFY(!m_sim.window->close());
        QTRY_VERIFY(question());
        answer(QStringLiteral("Abbrechen"));
        QTRY_VERIFY(!question());
        QVERIFY(m_sim.window->isVisible());
        QVERIFY(m_sim.window->editor());

        m_sim.window->close();
        QTRY_VERIFY(question());
        answer(QStringLiteral("Verwerfen"));
        QTRY_VERIFY(!m_sim.window->isVisible());
    }

    void aSaveOverAReadOnlyFileKeepsIt()
    {
        QVERIFY(edit(QStringLiteral("Spur")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("spur.json"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{\"old\": true}");
        old.close();
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));

        QVERIFY(!m_editor->saveTo(path));
        QVERIFY(m_editor->errorBox() && m_editor->errorBox()->isVisible());
        QVERIFY2(m_editor->errorBox()->informativeText().contains(QStringLiteral("schreibgeschützt")),
                 qPrintable(m_editor->errorBox()->informativeText()));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("{\"old\": true}"));
        QVERIFY(m_editor->savedPath().isEmpty());

        // Elsewhere, named without a suffix: saved as .json, and it loads as the scene.
        QVERIFY(m_editor->saveTo(dir.filePath(QStringLiteral("neu"))));
        const world::SceneResult saved = world::loadSceneFile(dir.filePath(QStringLiteral("neu.json")));
        QVERIFY2(saved.ok(), qPrintable(saved.description));
        QVERIFY(saved.value == m_editor->document().scene());
    }
};

QTEST_MAIN(SceneEditorTest)
#include "tst_sim_editor.moc"
