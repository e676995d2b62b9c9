// The rules of a call's arguments: the operation table's rows, the count and
// kind of each argument, motor lists, and one range rule per value.
#include "brick/core/Internal.h"

namespace brick {
namespace core {
namespace detail {

namespace {

// Takes a call's raw arguments to a checked Statement, or to an Error holding a code and the
// numbers its text quotes. decodeStatement shows the order: findOp fetches the operation's row,
// checkArguments compares count and kinds with it, and decodeValues parses motor lists, gathers
// the numbers and passes them to checkValues. The order matters, because decodeValues reads the
// arguments without looking at their count or kind again. The first failure ends the path and
// leaves the caller's Statement as it was. The one thing shared between calls is the constant
// table kRows.
constexpr uint8_t argCountOf(const char* a) { return *a ? static_cast<uint8_t>(1 + argCountOf(a + 1)) : 0; }
// Bit i of the result is set when letter i is 'M': a list whose third letter alone is 'M' gives 4.
// The mask is 8 bits wide, so a motor list can be marked among the first eight arguments at most.
constexpr uint8_t motorArgsOf(const char* a, uint8_t bit = 1)
{
    return *a ? static_cast<uint8_t>((*a == 'M' ? bit : 0) | motorArgsOf(a + 1, static_cast<uint8_t>(bit << 1))) : 0;
}

// The letters of the table's result and placement columns.
constexpr uint8_t Flag = 0, Number = 1;
constexpr uint8_t I = Immediate, S = InProgram, P = ProgramOnly;

// Count and mask are worked out at compile time from the argument letters. The rows keep the order
// of DRAVIK_OPERATIONS, which opAt's index depends on.
const OpRow kRows[] BRICK_FLASH = {
#define BRICK_CORE_OP_ROW(name, id, args, result, where, closed) \
    {id, argCountOf(args), motorArgsOf(args), result, where},
    DRAVIK_OPERATIONS(BRICK_CORE_OP_ROW)
#undef BRICK_CORE_OP_ROW
};

// a, b and c become values[0] to values[2], which the error texts quote as %1 to %3; op and text
// stay zero until a caller fills them in.
Error error(ErrorCode code, int32_t a = 0, int32_t b = 0, int32_t c = 0)
{
    Error e = noError();
    e.code = code;
    e.values[0] = a;
    e.values[1] = b;
    e.values[2] = c;
    return e;
}

// Both bounds are allowed. The refused value comes first and the bounds after it, so a power of 9
// yields the values 9, 0, 7.
Error range(ErrorCode code, int32_t v, int32_t lo, int32_t hi)
{
    return v < lo || v > hi ? error(code, v, lo, hi) : noError();
}

bool failed(const Error& e) { return e.code != ErrorCode::None; }

enum class Literal : uint8_t { Any, Power, Wait, Count };

Error checkLiteral(Literal kind, int32_t v)
{
    switch (kind) {
    // Applies to literals alone; a power drawn from another source has no value yet and is held to
    // its range while the program runs.
    case Literal::Power: return checkPower(v);
    case Literal::Wait: return v < 0 ? error(ErrorCode::WaitNegative, v) : noError();
    case Literal::Count: return v < 0 ? error(ErrorCode::CountNegative, v) : noError();
    case Literal::Any: break;
    }
    return noError();
}

// A source code with its paired value; `literal` checks a literal value.
Error checkSource(int32_t src, int32_t value, Literal literal)
{
    switch (src) {
    case source::Variable: return range(ErrorCode::VariableRange, value, 0, kVariableCount - 1);
    case source::Literal: return checkLiteral(literal, value);
    case source::Random: return value < 0 ? error(ErrorCode::RandomBoundNegative, value) : noError();
    // For both sensor sources the paired value is an input number, not a reading.
    case source::Light:
    case source::Contact: return range(ErrorCode::SensorRange, value, 0, kSensorCount - 1);
    default: return error(ErrorCode::UnknownSource, src);
    }
}

// The five numbers are the left source and its value, the relation, then the right source and its
// value. The left side is checked first, so its error wins when both sides are wrong.
Error checkCondition(const int16_t* n)
{
    Error e = checkSource(n[0], n[1], Literal::Any);
    if (failed(e))
        return e;
    // The relation codes run from 0 to 3 without a gap, so testing the two ends is enough.
    if (n[2] < relation::Greater || n[2] > relation::NotEqual)
        return error(ErrorCode::UnknownRelation, n[2]);
    return checkSource(n[3], n[4], Literal::Any);
}

} // namespace

Error noError()
{
    Error e;
    // Relies on ErrorCode::None being zero, as failed() compares with it.
    memset(&e, 0, sizeof(e));
    return e;
}

bool opAt(uint8_t index, OpRow& out)
{
    if (index >= sizeof(kRows) / sizeof(kRows[0]))
        return false;
    // On AVR the row lies in program memory, where a plain struct copy would read the wrong
    // address space; hence one flash read per field, which also requires every field to be a
    // single byte.
    const OpRow& row = kRows[index];
    out.dispId = BRICK_FLASH_BYTE(&row.dispId);
    out.argCount = BRICK_FLASH_BYTE(&row.argCount);
    out.motorArgs = BRICK_FLASH_BYTE(&row.motorArgs);
    out.number = BRICK_FLASH_BYTE(&row.number);
    out.placement = BRICK_FLASH_BYTE(&row.placement);
    return true;
}

bool findOp(int32_t dispId, OpRow& out)
{
    if (dispId < 0 || dispId > 255)
        return false;
    // The counter has 8 bits, so the table must stay below 256 rows or the loop would not end.
    for (uint8_t i = 0; i < sizeof(kRows) / sizeof(kRows[0]); ++i)
        if (BRICK_FLASH_BYTE(&kRows[i].dispId) == dispId)
            return opAt(i, out);
    return false;
}

Error checkPower(int32_t power) { return range(ErrorCode::PowerRange, power, kMinPower, kMaxPower); }

Error checkArguments(const OpRow& row, const Arg* args, uint16_t count)
{
    // Has to come before the loop, which reads args[i] for as many arguments as the row asks for.
    if (count != row.argCount) {
        Error e = error(ErrorCode::ArgumentCount, row.argCount, count);
        e.op = row.dispId;
        return e;
    }
    for (uint8_t i = 0; i < row.argCount; ++i) {
        const bool motors = (row.motorArgs >> i) & 1;
        if (args[i].kind != (motors ? arg_kind::Text : arg_kind::Int16)) {
            // Positions are reported from 1: a wrong kind in args[0] is argument 1.
            Error e = error(motors ? ErrorCode::ArgumentNotMotorList : ErrorCode::ArgumentNotNumber, i + 1);
            e.op = row.dispId;
            return e;
        }
    }
    return noError();
}

// Turns digits into output bits: "02" gives mask 5. An empty or overlong list leaves `mask`
// untouched, but a bad or repeated digit leaves it partly filled, so use it only after success.
// The Error points into the caller's text, which must live until the message is formatted.
Error parseMotorList(const char* text, uint16_t length, uint8_t& mask)
{
    if (length == 0)
        return error(ErrorCode::MotorListEmpty);
    // The length counts as a 16-bit text does (a character beyond the basic plane counts two),
    // and a list too long is quoted with its first 16 of those.
    uint16_t units = 0, cut = 0;
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        // Continuation bytes of a UTF-8 character add no units; its lead byte has already counted
        // for it.
        if ((b & 0xC0) == 0x80)
            continue;
        units = static_cast<uint16_t>(units + (b >= 0xF0 ? 2 : 1));
        // Twenty ASCII characters give cut 15 and a quote of 16 bytes. With 15 of them before a
        // four-byte character, that one would reach unit 17, so cut stays at 14 and the quote ends
        // before it.
        if (units <= 16)
            cut = i;
    }
    // Three outputs, each named at most once, need no more than three digits.
    if (units > 3) {
        // `cut` is the start of the last character within the first 16 units: keep it whole
        uint16_t end = cut;
        if (end < length) {
            ++end;
            while (end < length && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
                ++end;
        }
        Error e = error(ErrorCode::MotorListTooLong);
        e.text = text;
        e.textLength = end;
        return e;
    }
    mask = 0;
    for (uint16_t i = 0; i < length;) {
        uint16_t n = 1;
        // Gathers a whole character, so that a bad one is quoted complete: in "0é" the error has
        // offset 1 and length 2, which the text's %c uses.
        while (i + n < length && (static_cast<uint8_t>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        const char c = text[i];
        ErrorCode code = ErrorCode::None;
        if (n != 1 || c < '0' || c > '2') {
            code = ErrorCode::MotorListBadDigit;
        } else {
            const uint8_t bit = static_cast<uint8_t>(1u << (c - '0'));
            if (mask & bit)
                code = ErrorCode::MotorListTwice;
            mask = static_cast<uint8_t>(mask | bit);
        }
        if (code != ErrorCode::None) {
            Error e = error(code, i, n);
            e.text = text;
            e.textLength = length;
            return e;
        }
        i = static_cast<uint16_t>(i + n);
    }
    return noError();
}

// Indexes n[] by position among the numeric arguments; motor lists take no place there. Where
// several values are wrong, the first one tested is reported.
Error checkValues(const Statement& st)
{
    const int16_t* n = st.n;
    Error e = noError();
    switch (static_cast<Op>(st.op)) {
    case Op::MotorsPower: return checkSource(n[0], n[1], Literal::Power);
    case Op::SoundTone:
        e = range(ErrorCode::FrequencyRange, n[0], 20, 20000);
        return failed(e) ? e : range(ErrorCode::DurationRange, n[1], 1, 2000);
    case Op::SoundSystem: return range(ErrorCode::SoundRange, n[0], 0, kBuiltInSoundCount - 1);
    case Op::VariableSet:
        e = range(ErrorCode::VariableRange, n[0], 0, kVariableCount - 1);
        return failed(e) ? e : checkSource(n[1], n[2], Literal::Any);
    case Op::Command32: return range(ErrorCode::RegisterRange, n[0], 0, kAuxCount - 1);
    case Op::SensorType:
        e = range(ErrorCode::SensorRange, n[0], 0, kSensorCount - 1);
        // The valid codes are 0, 1 and 3, so a range test would let 2 through.
        if (!failed(e) && n[1] != sensor_type::None && n[1] != sensor_type::Contact && n[1] != sensor_type::Light)
            e = error(ErrorCode::UnknownSensorType, n[1]);
        return e;
    case Op::SensorMode:
        e = range(ErrorCode::SensorRange, n[0], 0, kSensorCount - 1);
        if (!failed(e) && n[1] != sensor_mode::Raw && n[1] != sensor_mode::Boolean && n[1] != sensor_mode::Percent)
            e = error(ErrorCode::UnknownSensorMode, n[1]);
        return failed(e) ? e : range(ErrorCode::SlopeRange, n[2], 0, 31);
    case Op::WaitFor: return checkSource(n[0], n[1], Literal::Wait);
    case Op::LoopBegin: return checkSource(n[0], n[1], Literal::Count);
    case Op::IfBegin:
    case Op::WhileBegin: return checkCondition(n);
    default: return noError();
    }
}

Error decodeValues(const OpRow& row, const Arg* args, Statement& out)
{
    Statement st;
    // Numbers the operation doesn't have stay 0, as does the motor mask without a motor list.
    memset(&st, 0, sizeof(st));
    st.op = row.dispId;
    int numbers = 0;
    for (uint8_t i = 0; i < row.argCount; ++i) {
        if ((row.motorArgs >> i) & 1) {
            const Error e = parseMotorList(args[i].text, args[i].length, st.motors);
            if (failed(e))
                return e;
        } else {
            // `numbers` advances for numeric arguments alone: with a motor list first, args[1]
            // lands in n[0]. Statement has room for five, which bounds what a table row may ask
            // for.
            st.n[numbers++] = static_cast<int16_t>(args[i].number);
        }
    }
    const Error e = checkValues(st);
    // Work is done on the local copy, so a refusal never leaves `out` half written.
    if (!failed(e))
        out = st;
    return e;
}

} // namespace detail

Error decodeStatement(uint8_t dispId, const Arg* args, uint16_t count, Statement& out)
{
    detail::OpRow row;
    // findOp must come first, as it fills the row that the placement test reads. Operations that
    // can't be recorded get the same answer as unknown IDs.
    if (!detail::findOp(dispId, row) || row.placement == detail::Immediate) {
        Error e = detail::noError();
        e.code = ErrorCode::UnknownOperation;
        e.values[0] = dispId;
        return e;
    }
    const Error e = detail::checkArguments(row, args, count);
    if (e.code != ErrorCode::None)
        return e;
    return detail::decodeValues(row, args, out);
}

} // namespace core
} // namespace brick
