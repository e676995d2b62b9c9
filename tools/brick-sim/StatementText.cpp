/*
 * Words a program's statements in German by picking a template per operation and filling in its
 * operands. runningText() first looks for a loop that merely polls an input and words it as a
 * wait, and otherwise falls back on statementText(). thresholdFor() searches a whole task for
 * constants compared with an input. The functions keep no state and depend on the order in which
 * each operation lays its operands out in `n`.
 */
#include "StatementText.h"

#include "common/Operations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cstdlib>

namespace brickSim {

namespace {

using dravik::Op;

QString tr(const char* text)
{
    return QCoreApplication::translate("StatementText", text);
}

// The sources a statement reads (docs/brick.md, "Codes").
constexpr int kVariable = 0, kConstant = 2, kRandom = 4, kInput = 9, kInputToo = 13;
// Indexed by the relation code, so the order is fixed: 1 is "<". comparisonText() checks the range
// first and prints an unlisted code as "?7".
constexpr const char* kRelations[] = {">", "<", "=", "≠"};

bool isInput(int source)
{
    return source == kInput || source == kInputToo;
}

QString sourceText(int source, int value)
{
    switch (source) {
    case kVariable: return tr("Variable %1").arg(value);
    case kConstant: return QString::number(value);
    case kRandom: return tr("Zufall bis %1").arg(value);
    case kInput:
    case kInputToo: return tr("Eingang %1").arg(value);
    default: return tr("Quelle %1 (%2)").arg(source).arg(value);
    }
}

// Bits 0 to 2 stand for motors 0 to 2, and higher bits are ignored: 5 gives "Motoren 0, 2" and 2
// gives "Motor 1". With no bit set the plural is used with an empty list.
QString motorsText(std::uint8_t motors)
{
    QStringList list;
    for (int i = 0; i < 3; ++i)
        if (motors & (1 << i))
            list << QString::number(i);
    return (list.size() == 1 ? tr("Motor %1") : tr("Motoren %1")).arg(list.join(QStringLiteral(", ")));
}

// The operands are left source, left value, relation, right source, right value: 0, 1, 1, 2, 45
// reads "Variable 1 < 45".
QString comparisonText(const brick::Statement& s)
{
    const int relation = s.n[2];
    const QString op = relation >= 0 && relation < 4 ? QString::fromUtf8(kRelations[relation]) : tr("?%1").arg(relation);
    return sourceText(s.n[0], s.n[1]) + QLatin1Char(' ') + op + QLatin1Char(' ') + sourceText(s.n[3], s.n[4]);
}

// Shows the second decimal only when it is needed: 150 gives "1,5 s" and 125 gives "1,25 s".
QString hundredths(int units)
{
    return tr("%1 s").arg(QLocale(QLocale::German).toString(units / 100.0, 'f', units % 10 == 0 ? 1 : 2));
}

// A "while" whose body only reads input i into the variable its condition compares: a wait for that input.
bool isReadLoop(const std::vector<brick::Statement>& task, std::size_t at)
{
    // Written as an addition because size() - 2 is unsigned and would wrap round for a task of
    // fewer than two statements.
    if (at + 2 >= task.size())
        return false;
    const brick::Statement& w = task[at];
    const brick::Statement& body = task[at + 1];
    // The variable may stand on either side of the comparison; runningText() then works out which
    // side to replace.
    return w.op == Op::WhileBegin && body.op == Op::VariableSet && isInput(body.n[1]) && task[at + 2].op == Op::WhileEnd &&
           ((w.n[0] == kVariable && w.n[1] == body.n[0]) || (w.n[3] == kVariable && w.n[4] == body.n[0]));
}

} // namespace

QString statementText(const brick::Statement& s)
{
    switch (s.op) {
    case Op::MotorsOn: return tr("%1 an").arg(motorsText(s.motors));
    case Op::MotorsOff: return tr("%1 aus").arg(motorsText(s.motors));
    case Op::MotorsForward: return tr("%1 vorwärts").arg(motorsText(s.motors));
    case Op::MotorsBackward: return tr("%1 rückwärts").arg(motorsText(s.motors));
    case Op::MotorsToggle: return tr("%1 umkehren").arg(motorsText(s.motors));
    case Op::MotorsPower: return tr("%1 Stufe %2").arg(motorsText(s.motors), sourceText(s.n[0], s.n[1]));
    case Op::SoundTone: return tr("Ton %1 Hz, %2").arg(s.n[0]).arg(hundredths(s.n[1]));
    case Op::SoundSystem: return tr("Klang %1").arg(s.n[0]);
    case Op::VariableSet: return tr("Variable %1 = %2").arg(s.n[0]).arg(sourceText(s.n[1], s.n[2]));
    case Op::Command32: return tr("Register %1 = %2").arg(s.n[0]).arg(s.n[1]);
    case Op::SensorType: {
        const char* types[] = {"keiner", "Schalter", "Typ 2", "Licht"};
        const QString type = s.n[1] >= 0 && s.n[1] < 4 ? tr(types[s.n[1]]) : tr("Typ %1").arg(s.n[1]);
        return tr("Eingang %1 ist %2").arg(s.n[0]).arg(type);
    }
    case Op::SensorMode: {
        const QString mode = s.n[1] == 0 ? tr("roh") : s.n[1] == 1 ? tr("an/aus") : s.n[1] == 4 ? tr("Prozent")
                                                                                           : tr("Art %1").arg(s.n[1]);
        return tr("Eingang %1 liest %2").arg(s.n[0]).arg(mode);
    }
    case Op::WhileBegin: return tr("solange %1").arg(comparisonText(s));
    case Op::WhileEnd: return tr("Ende solange");
    case Op::IfBegin: return tr("wenn %1").arg(comparisonText(s));
    case Op::IfElse: return tr("sonst");
    case Op::IfEnd: return tr("Ende wenn");
    case Op::LoopBegin:
        // Only a constant 0 is said as endless. Any other source is named as the count, since its
        // value is not known from the statement.
        if (s.n[0] == kConstant && s.n[1] == 0)
            return tr("wiederhole immer");
        return tr("wiederhole %1-mal").arg(sourceText(s.n[0], s.n[1]));
    case Op::LoopEnd: return tr("Ende wiederhole");
    case Op::WaitFor:
        // A constant can be given in seconds at once: 250 becomes "2,5 s". Other sources have
        // their value only when the program runs, so the unit is spelled out instead.
        if (s.n[0] == kConstant)
            return tr("warte %1").arg(hundredths(s.n[1]));
        return tr("warte %1 × 10 ms").arg(sourceText(s.n[0], s.n[1]));
    default: break;
    }
    // Operations without a wording above show their table name, and a code the table lacks shows
    // its number.
    const dravik::OperationInfo* info = dravik::findOperation(static_cast<int>(s.op));
    return info ? QString::fromLatin1(info->name) : tr("Befehl %1").arg(static_cast<int>(s.op));
}

QString runningText(const std::vector<brick::Statement>& task, int step)
{
    if (step < 0 || static_cast<std::size_t>(step) >= task.size())
        return tr("Befehl %1").arg(step);
    // Inside a read loop (at its "while", the read or its end): the wait it is.
    for (int back = 0; back <= 2 && step - back >= 0; ++back) {
        // Tries the step itself, then one and two places earlier as the loop's start: for step 5
        // these are 5, 4 and 3.
        const auto at = static_cast<std::size_t>(step - back);
        if (isReadLoop(task, at)) {
            const brick::Statement& w = task[at];
            const brick::Statement& body = task[at + 1];
            // Changed as a copy, so the task itself stays as it is. With "variable 1 < 45" as the
            // condition and "variable 1 = input 0" as the body, the left operands become 9 and 0,
            // which reads "wartet, solange Eingang 0 < 45".
            brick::Statement said = w;
            // The variable read stands for the input it is read from.
            if (w.n[0] == kVariable && w.n[1] == body.n[0]) {
                said.n[0] = body.n[1];
                said.n[1] = body.n[2];
            } else {
                said.n[3] = body.n[1];
                said.n[4] = body.n[2];
            }
            return tr("wartet, solange %1").arg(comparisonText(said));
        }
    }
    return statementText(task[static_cast<std::size_t>(step)]);
}

int thresholdFor(const std::vector<brick::Statement>& task, int step, int input)
{
    // Filled from the whole task before any comparison is looked at, so an assignment counts even
    // when it stands after the comparison. Variables outside 0 to 31 are left out, which keeps the
    // index within the vector.
    std::vector<bool> fromInput(32, false);  // variables the task sets from the input
    for (const brick::Statement& s : task)
        if (s.op == Op::VariableSet && isInput(s.n[1]) && s.n[2] == input && s.n[0] >= 0 && s.n[0] < 32)
            fromInput[static_cast<std::size_t>(s.n[0])] = true;
    const auto reads = [&](int source, int value) {
        return (isInput(source) && value == input) ||
               (source == kVariable && value >= 0 && value < 32 && fromInput[static_cast<std::size_t>(value)]);
    };
    int best = -1;
    long bestDistance = 0;
    for (std::size_t i = 0; i < task.size(); ++i) {
        const brick::Statement& s = task[i];
        if (s.op != Op::WhileBegin && s.op != Op::IfBegin)
            continue;
        // Stays -1 when the comparison does not match. Negative constants are passed over too, so
        // -1 remains free to mean "none" in the result.
        int constant = -1;
        if (reads(s.n[0], s.n[1]) && s.n[3] == kConstant)
            constant = s.n[4];
        else if (reads(s.n[3], s.n[4]) && s.n[0] == kConstant)
            constant = s.n[1];
        if (constant < 0)
            continue;
        // Counts statements in either direction: at step 4, comparisons at 2 and 5 are 2 and 1
        // away, so the one at 5 wins. At equal distance the earlier one stays, because a later one
        // must be strictly nearer.
        const long d = std::labs(static_cast<long>(i) - step);
        if (best < 0 || d < bestDistance) {
            best = constant;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace brickSim
