#include "brick/Program.h"

#include "common/CallRules.h"

#include <array>

namespace brick {

using dravik::Op;

namespace {

struct OpcodeRow {
    const char* name;
    int operandBytes;
};
constexpr std::array kOpcodes{
#define BRICK_OPCODE_ROW(name, bytes, what) OpcodeRow{#name, bytes},
    BRICK_OPCODES(BRICK_OPCODE_ROW)
#undef BRICK_OPCODE_ROW
};

QString range(const char* what, int v, int lo, int hi)
{
    return QStringLiteral("%1 %2 liegt nicht in %3 bis %4.").arg(QLatin1String(what)).arg(v).arg(lo).arg(hi);
}

std::optional<QString> checkRange(const char* what, int v, int lo, int hi)
{
    if (v < lo || v > hi)
        return range(what, v, lo, hi);
    return std::nullopt;
}

// A source code with its paired value; `literal` checks a literal value.
template <typename LiteralCheck>
std::optional<QString> checkSource(int src, int value, LiteralCheck literal)
{
    switch (src) {
    case source::Variable: return checkRange("Variable", value, 0, 31);
    case source::Literal: return literal(value);
    case source::Random:
        if (value < 0)
            return QStringLiteral("Die Obergrenze %1 einer Zufallszahl ist negativ.").arg(value);
        return std::nullopt;
    case source::Light:
    case source::Contact: return checkRange("Sensor", value, 0, 2);
    default:
        return QStringLiteral("Quelle %1 ist unbekannt (erlaubt sind 0, 2, 4, 9 und 13).").arg(src);
    }
}

auto anyLiteral = [](int) -> std::optional<QString> { return std::nullopt; };

std::optional<QString> checkCondition(const std::int16_t* n)
{
    if (auto e = checkSource(n[0], n[1], anyLiteral))
        return e;
    if (n[2] < relation::Greater || n[2] > relation::NotEqual)
        return QStringLiteral("Vergleich %1 ist unbekannt (0 größer, 1 kleiner, 2 gleich, 3 ungleich).").arg(n[2]);
    return checkSource(n[3], n[4], anyLiteral);
}

} // namespace

const char* opcodeName(Opcode op) { return kOpcodes[static_cast<std::size_t>(op)].name; }
int opcodeSize(Opcode op) { return 1 + kOpcodes[static_cast<std::size_t>(op)].operandBytes; }

std::variant<std::uint8_t, QString> parseMotorList(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("Die Motorliste ist leer.");
    if (text.size() > 3)
        return QStringLiteral("Die Motorliste „%1“ ist zu lang (höchstens „012“).").arg(text.left(16));
    std::uint8_t mask = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('2'))
            return QStringLiteral("Die Motorliste „%1“ enthält „%2“; erlaubt sind die Ziffern 0, 1 und 2.").arg(text, c);
        const auto bit = static_cast<std::uint8_t>(1u << (c.unicode() - '0'));
        if (mask & bit)
            return QStringLiteral("Die Motorliste „%1“ nennt Motor %2 doppelt.").arg(text, c);
        mask |= bit;
    }
    return mask;
}

std::vector<dravik::Value> statementArguments(const Statement& st)
{
    const dravik::OperationInfo* info = dravik::findOperation(static_cast<int>(st.op));
    if (!info)
        return {};
    QString motors;
    for (int m = 0; m < 3; ++m)
        if (st.motors & (1u << m))
            motors += QChar(u'0' + m);
    return dravik::argumentsInOrder(*info, motors, st.n);
}

std::optional<QString> decodeStatement(const dravik::OperationInfo& info, const std::vector<dravik::Value>& args,
                                       Statement& out)
{
    Statement st{info.op};
    int numbers = 0;
    for (int i = 0; i < info.argCount(); ++i) {
        const auto& v = args[static_cast<std::size_t>(i)];
        if (info.args[i] == 'M') {
            auto parsed = parseMotorList(v.toText());
            if (auto* why = std::get_if<QString>(&parsed))
                return *why;
            st.motors = std::get<std::uint8_t>(parsed);
        } else {
            st.n[numbers++] = static_cast<std::int16_t>(v.toInt());
        }
    }
    const std::int16_t* n = st.n;
    std::optional<QString> error;
    switch (info.op) {
    case Op::MotorsPower:
        error = checkSource(n[0], n[1], [](int v) { return checkRange("Leistung", v, 0, 7); });
        break;
    case Op::SoundTone:
        error = checkRange("Frequenz", n[0], 20, 20000);
        if (!error)
            error = checkRange("Tondauer", n[1], 1, 2000);
        break;
    case Op::SoundSystem: error = checkRange("Klang", n[0], 0, 5); break;
    case Op::VariableSet:
        error = checkRange("Variable", n[0], 0, 31);
        if (!error)
            error = checkSource(n[1], n[2], anyLiteral);
        break;
    case Op::Command32: error = checkRange("Register", n[0], 0, 7); break;
    case Op::SensorType:
        error = checkRange("Sensor", n[0], 0, 2);
        if (!error && n[1] != sensor_type::None && n[1] != sensor_type::Contact && n[1] != sensor_type::Light)
            error = QStringLiteral("Sensortyp %1 ist unbekannt (erlaubt sind 0, 1 und 3).").arg(n[1]);
        break;
    case Op::SensorMode:
        error = checkRange("Sensor", n[0], 0, 2);
        if (!error && n[1] != sensor_mode::Raw && n[1] != sensor_mode::Boolean && n[1] != sensor_mode::Percent)
            error = QStringLiteral("Sensormodus %1 ist unbekannt (erlaubt sind 0, 1 und 4).").arg(n[1]);
        if (!error)
            error = checkRange("Steigung", n[2], 0, 31);
        break;
    case Op::WaitFor:
        error = checkSource(n[0], n[1], [](int v) -> std::optional<QString> {
            if (v < 0)
                return QStringLiteral("Die Wartezeit %1 ist negativ.").arg(v);
            return std::nullopt;
        });
        break;
    case Op::LoopBegin:
        error = checkSource(n[0], n[1], [](int v) -> std::optional<QString> {
            if (v < 0)
                return QStringLiteral("Die Anzahl %1 ist negativ.").arg(v);
            return std::nullopt;
        });
        break;
    case Op::IfBegin:
    case Op::WhileBegin: error = checkCondition(n); break;
    default: break;
    }
    if (error)
        return error;
    out = st;
    return std::nullopt;
}

namespace {

Opcode opcodeOf(Op op)
{
    switch (op) {
    case Op::MotorsOn: return Opcode::On;
    case Op::MotorsOff: return Opcode::Off;
    case Op::MotorsForward: return Opcode::Forward;
    case Op::MotorsBackward: return Opcode::Backward;
    case Op::MotorsToggle: return Opcode::Toggle;
    case Op::MotorsPower: return Opcode::Power;
    case Op::SoundTone: return Opcode::Tone;
    case Op::SoundSystem: return Opcode::Sound;
    case Op::VariableSet: return Opcode::Set;
    case Op::SensorType: return Opcode::SensType;
    case Op::SensorMode: return Opcode::SensMode;
    case Op::Command32: return Opcode::Aux;
    case Op::WaitFor: return Opcode::Wait;
    case Op::LoopBegin: return Opcode::Loop;
    case Op::LoopEnd: return Opcode::EndLoop;
    case Op::WhileBegin: return Opcode::While;
    case Op::WhileEnd: return Opcode::EndWhile;
    case Op::IfBegin: return Opcode::If;
    case Op::IfElse: return Opcode::Jump;
    case Op::IfEnd: return Opcode::EndIf;
    default: return Opcode::EndIf;  // not a statement; never recorded
    }
}

struct OpenBlock {
    Op opener;
    int at;            // step of the opener
    int elseAt = -1;   // step of IfElse, if any
};

} // namespace

std::variant<Program, int> compile(const std::vector<Statement>& statements)
{
    if (statements.size() > static_cast<std::size_t>(kMaxStatements))
        return download_error::TooLarge;
    Program p;
    p.code.reserve(statements.size());
    std::vector<OpenBlock> open;
    for (const Statement& st : statements) {
        const int at = static_cast<int>(p.code.size());
        Instr in{opcodeOf(st.op), st.motors, st.n[0], st.n[1], st.n[2], st.n[3], st.n[4], 0};
        switch (st.op) {
        case Op::LoopBegin:
        case Op::WhileBegin:
        case Op::IfBegin:
            if (open.size() >= static_cast<std::size_t>(kMaxNesting))
                return download_error::TooDeep;
            open.push_back({st.op, at});
            break;
        case Op::IfElse:
            if (open.empty() || open.back().opener != Op::IfBegin || open.back().elseAt >= 0)
                return download_error::MisplacedElse;
            open.back().elseAt = at;
            break;
        case Op::LoopEnd:
        case Op::WhileEnd:
        case Op::IfEnd: {
            if (open.empty())
                return download_error::StrayCloser;
            const Op want = st.op == Op::LoopEnd ? Op::LoopBegin : st.op == Op::WhileEnd ? Op::WhileBegin : Op::IfBegin;
            const OpenBlock block = open.back();
            if (block.opener != want)
                return download_error::WrongCloser;
            open.pop_back();
            if (st.op == Op::IfEnd) {
                // false condition goes to the else part, or past the end; the else jump skips to the end
                p.code[static_cast<std::size_t>(block.at)].target = block.elseAt >= 0 ? block.elseAt + 1 : at + 1;
                if (block.elseAt >= 0)
                    p.code[static_cast<std::size_t>(block.elseAt)].target = at + 1;
            } else {
                p.code[static_cast<std::size_t>(block.at)].target = at + 1;  // exit
                in.target = st.op == Op::LoopEnd ? block.at + 1 : block.at;  // body or condition
            }
            break;
        }
        default: break;
        }
        p.code.push_back(in);
        p.bytes += opcodeSize(in.op);
    }
    if (!open.empty())
        return download_error::Unclosed;
    p.source = statements;
    return p;
}

} // namespace brick
