/*
 * Connects the window's controls to the brick: its handlers turn clicks, held mouse buttons and
 * keys into calls on the dravik control. Button1Click() comes first in use, since it enables the
 * panels once the link answers. Driving works in pairs, a press that starts the motors and a
 * release that stops them. The program labels all go through Download(), which fills task 0; other
 * handlers start and stop that same task.
 */
#include "form/Unit1.h"

#include "programs/Programs.h"
#include "steps/SendStep.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : toolkit::TForm(parent)
{
    setupUi(this);
    loaded();
}

// ---- Connection, emergency stop, close ----------------------------------

void TForm1::Button1Click(QObject*)
{
    dravik->OpenLink();
    // The result of the first OpenLink() is not used; this chain decides. It stops at the first
    // call that fails, so a later probe runs only if the earlier ones succeeded. On failure the
    // button stays enabled for another try.
    if (dravik->Probe79() && dravik->Probe77() && dravik->Probe37() && dravik->OpenLink()) {
        Button1->setText(QStringLiteral("OK"));
        Panel1->setEnabled(true);
        Panel2->setEnabled(true);
        GroupBox1->setEnabled(true);
        dravik->SoundSystem(5);
        Button1->setEnabled(false);
    } else {
        Button1->setText(QStringLiteral("Verbindungsfehler"));
    }
}

void TForm1::Label9Click(QObject*) { dravik->EmergencyStop(); }

void TForm1::FormClose(QObject*, toolkit::CloseAction&) { dravik->CloseLink(); }

// ---- Manual driving -------------------------------------------------------

void TForm1::Label1MouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    // Direction comes before MotorsOn, so the motors do not start the old way round.
    dravik->MotorsForward(QStringLiteral("02"));
    dravik->MotorsOn(QStringLiteral("02"));
}

void TForm1::Label2MouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    dravik->MotorsBackward(QStringLiteral("02"));
    dravik->MotorsOn(QStringLiteral("02"));
}

void TForm1::Label3MouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    // Turns by running motors 0 and 2 against each other, as the left arrow key does;
    // Label4MouseDown() is the mirror image.
    dravik->MotorsBackward(QStringLiteral("0"));
    dravik->MotorsForward(QStringLiteral("2"));
    dravik->MotorsOn(QStringLiteral("02"));
}

void TForm1::Label4MouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    dravik->MotorsBackward(QStringLiteral("2"));
    dravik->MotorsForward(QStringLiteral("0"));
    dravik->MotorsOn(QStringLiteral("02"));
}

void TForm1::Label1MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    dravik->MotorsOff(QStringLiteral("02"));
}

void TForm1::FormKeyDown(QObject* Sender, quint16& Key, Qt::KeyboardModifiers)
{
    switch (Key) {
    case 38:   // up
        dravik->MotorsForward(QStringLiteral("02"));
        dravik->MotorsOn(QStringLiteral("02"));
        break;
    case 40:   // down
        dravik->MotorsBackward(QStringLiteral("02"));
        dravik->MotorsOn(QStringLiteral("02"));
        break;
    case 37:   // left
        dravik->MotorsBackward(QStringLiteral("0"));
        dravik->MotorsForward(QStringLiteral("2"));
        dravik->MotorsOn(QStringLiteral("02"));
        break;
    case 39:   // right
        dravik->MotorsForward(QStringLiteral("0"));
        dravik->MotorsBackward(QStringLiteral("2"));
        dravik->MotorsOn(QStringLiteral("02"));
        break;
    case 27:   // escape: the emergency stop from the keyboard
        // Goes through the label's handler, so key and click share one way to stop.
        Label9Click(Sender);
        break;
    default:
        break;
    }
}

// The key is not looked at: releasing any key stops all three motors, even while another arrow is
// still held.
void TForm1::FormKeyUp(QObject*, quint16&, Qt::KeyboardModifiers) { dravik->MotorsOff(QStringLiteral("012")); }

// ---- Sound, battery and power ---------------------------------------------

void TForm1::Label5Click(QObject*)
{
    dravik->SoundTone(880, 20);    // A5
    dravik->SoundTone(988, 20);    // B5
    dravik->SoundTone(1047, 20);   // C6
    dravik->SoundTone(1175, 20);   // D6
    dravik->SoundTone(1319, 40);   // E6
    dravik->SoundTone(1319, 40);   // E6
    dravik->SoundTone(1397, 20);   // F6
    dravik->SoundTone(1397, 20);   // F6
    dravik->SoundTone(1397, 20);   // F6
    dravik->SoundTone(1397, 20);   // F6
    dravik->SoundTone(1319, 40);   // E6
}

void TForm1::Label6Click(QObject*) { dravik->SoundSystem(static_cast<std::int16_t>(SpinEdit1->value())); }

void TForm1::Label8Click(QObject*)
{
    SpinEdit2->setValue(dravik->BatteryLevel());
    dravik->SoundSystem(5);
}

void TForm1::Label10Click(QObject*)
{
    dravik->MotorsPower(QStringLiteral("012"), 2, static_cast<std::int16_t>(SpinEdit3->value()));
    dravik->SoundSystem(5);
}

// ---- Programs ---------------------------------------------------------------

void TForm1::Download(const programs::Program& program)
{
    // The slot is selected before TaskBegin() so that the task is written there. If TaskBegin()
    // refuses, no step, TaskEnd() or sound follows.
    dravik->OpenLink();
    dravik->SelectSlot(program.slot);
    if (!dravik->TaskBegin(0))
        return;
    // ZweiMalVor, for example, makes seven calls here between TaskBegin and TaskEnd. sendStep()
    // returns nothing, so the closing sound means that the steps were sent, not that each was
    // accepted.
    for (const programs::Step& step : program.body)
        sendStep(*dravik, step);
    dravik->TaskEnd();
    dravik->SoundSystem(5);
}

// Task 0 is the one Download() writes; the slot is not chosen here, so the current selection
// counts.
void TForm1::Label12Click(QObject*) { dravik->TaskStart(0); }

void TForm1::Label17Click(QObject*)
{
    // The task stops first, since a running program could switch the motors on again after
    // MotorsOff.
    dravik->TaskStop(0);
    dravik->MotorsOff(QStringLiteral("012"));
}

void TForm1::Label7Click(QObject*) { Download(programs::ZweiMalVor); }
void TForm1::Label13Click(QObject*) { Download(programs::Quadrat); }
void TForm1::Label14Click(QObject*) { Download(programs::BisHindernis); }
void TForm1::Label15Click(QObject*) { Download(programs::AufBlatt); }
void TForm1::Label11Click(QObject*) { Download(programs::SpurRechtsHerum); }
void TForm1::Label18Click(QObject*) { Download(programs::SpurEgalWieRum); }
