/*
 * Renders the snapshot as JSON from its first byte for every piece, while a PieceOut counts the
 * position and stores just the bytes inside the wanted window. render() walks the fields in sorted
 * key order and returns between sections once the window is full. Pieces join into one text only
 * if the snapshot is unchanged between the calls, since an offset is a position in the text it
 * gives. stateLength() runs the same walk with a window that stores nothing, so both agree on the
 * text.
 */
#include "StateJson.h"

#include "Flash.h"

namespace fw {

namespace {

// Counts every byte of the text and keeps those of the piece asked for.
class PieceOut {
public:
    // 16-bit positions (the protocol's offsets are 16-bit; the text is a few KB): a byte
    // costs a few cycles, not the dozens of 32-bit compares.
    PieceOut(uint16_t offset, uint8_t* out, uint16_t capacity)
        : m_offset(offset), m_end(capacity > 0xFFFFu - offset ? 0xFFFFu : static_cast<uint16_t>(offset + capacity)), m_out(out)
    {
    }

    // m_pos advances for bytes outside the window too; it is the position in the whole text, not
    // in out.
    void put(char c)
    {
        if (m_pos >= m_offset && m_pos < m_end)
            m_out[m_pos - m_offset] = static_cast<uint8_t>(c);
        ++m_pos;
    }
    void flash(const char* s)
    {
        // Outside the piece a text is only counted, which is most of the work of a piece.
        const uint16_t n = static_cast<uint16_t>(FW_FLASH_STRLEN(s));
        // At position 480 with offset 500, a text of 9 ends at 489 and is skipped in one step; one
        // of 25 ends at 505 and goes through put(), which counts 20 bytes and stores 5.
        if (m_pos >= m_end || static_cast<uint16_t>(m_pos + n) <= m_offset) {
            m_pos = static_cast<uint16_t>(m_pos + n);
            return;
        }
        for (;; ++s) {
            const char c = static_cast<char>(FW_FLASH_BYTE(s));
            if (!c)
                return;
            put(c);
        }
    }
    // Digits by subtracting powers of ten: the AVR has no divider. Most numbers here are
    // single digits, which take the short way.
    void number(int32_t v)
    {
        if (v >= 0 && v < 10) {
            put(static_cast<char>('0' + v));
            return;
        }
        // Negating as unsigned keeps the lowest value right: -2147483648 becomes 2147483648, which
        // int32_t cannot hold.
        uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        if (v < 0)
            put('-');
        bool started = false;
        // Below 65536 the first power that can be needed is 10000, at index 5. For 407 the 10000
        // and 1000 are skipped, 100 gives 4, 10 gives a 0 that is written because a digit came
        // before, and 7 remains for the last put().
        for (uint8_t i = u < 65536ul ? kPowers - 4 : 0; i < kPowers; ++i) {
            const uint32_t p = FW_FLASH_DWORD(&kPowerOfTen[i]);
            if (!started && u < p)
                continue;
            char d = '0';
            while (u >= p) {
                u -= p;
                ++d;
            }
            put(d);
            started = true;
        }
        put(static_cast<char>('0' + u));
    }
    void flag(bool b) { flash(b ? kTrue : kFalse); }
    // The piece asked for is complete: what follows is only counted, so a piece may stop here.
    bool full() const { return m_pos >= m_end; }
    uint16_t length() const { return m_pos; }
    // Bytes stored in out: with offset 500 and capacity 500, a text of 700 gives 200, and one of
    // 500 or less gives 0.
    uint16_t taken() const
    {
        if (m_pos <= m_offset)
            return 0;
        return static_cast<uint16_t>((m_pos < m_end ? m_pos : m_end) - m_offset);
    }

private:
    static constexpr uint8_t kPowers = 9;
    static const uint32_t kPowerOfTen[kPowers];
    static const char kTrue[];
    static const char kFalse[];
    uint16_t m_pos = 0;
    uint16_t m_offset;
    uint16_t m_end;
    uint8_t* m_out;
};

const uint32_t PieceOut::kPowerOfTen[kPowers] FW_FLASH = {1000000000, 100000000, 10000000, 1000000, 100000,
                                                           10000, 1000, 100, 10};
const char PieceOut::kTrue[] FW_FLASH = "true";
const char PieceOut::kFalse[] FW_FLASH = "false";

// Each key with its quotes, colon and the comma before it where one belongs.
const char kAuxOpen[] FW_FLASH = "{\"aux\":[";
// The bracket closing the array before belongs to the next key's text, so changing the order of
// sections means changing these texts too.
const char kBattery[] FW_FLASH = "],\"battery\":";
const char kMotorsOpen[] FW_FLASH = ",\"motors\":[";
const char kBrake[] FW_FLASH = "{\"brake\":";
const char kForward[] FW_FLASH = ",\"forward\":";
const char kOn[] FW_FLASH = ",\"on\":";
const char kPower[] FW_FLASH = ",\"power\":";
const char kTaskFlag[] FW_FLASH = ",\"task\":";
const char kPrograms[] FW_FLASH = "],\"programs\":[";
const char kBytes[] FW_FLASH = "{\"bytes\":";
const char kSteps[] FW_FLASH = ",\"steps\":";
const char kTask[] FW_FLASH = ",\"task\":";
const char kRecording[] FW_FLASH = "],\"recording\":";
const char kNull[] FW_FLASH = "null";
const char kSlotFirst[] FW_FLASH = "{\"slot\":";
const char kRunning[] FW_FLASH = ",\"running\":[";
const char kStep[] FW_FLASH = ",\"step\":";
const char kSensorsKey[] FW_FLASH = "],\"sensors\":[";
const char kMode[] FW_FLASH = "{\"mode\":";
const char kRaw[] FW_FLASH = ",\"raw\":";
const char kSlope[] FW_FLASH = ",\"slope\":";
const char kType[] FW_FLASH = ",\"type\":";
const char kValue[] FW_FLASH = ",\"value\":";
const char kSlot[] FW_FLASH = "],\"slot\":";
const char kSounds[] FW_FLASH = ",\"sounds\":";
const char kTime[] FW_FLASH = ",\"time\":";
const char kVariablesKey[] FW_FLASH = ",\"variables\":[";
const char kEnd[] FW_FLASH = "]}";

void comma(PieceOut& o, int i)
{
    if (i)
        o.put(',');
}

// Returning early loses nothing, because put() would drop the remaining bytes anyway. The checks
// for full() stand between sections and between program slots, where a long stretch may be left
// out.
void render(const StateSnapshot& s, PieceOut& o)
{
    o.flash(kAuxOpen);
    for (int i = 0; i < kAux; ++i) {
        comma(o, i);
        o.number(s.aux[i]);
    }
    o.flash(kBattery);
    o.number(s.battery);
    o.flash(kMotorsOpen);
    for (int i = 0; i < kMotors; ++i) {
        const auto& m = s.motors[i];
        comma(o, i);
        o.flash(kBrake); o.flag(m.brake);
        o.flash(kForward); o.flag(m.forward);
        o.flash(kOn); o.flag(m.on);
        o.flash(kPower); o.number(m.power);
        o.flash(kTaskFlag); o.flag(m.byTask);
        o.put('}');
    }
    o.flash(kPrograms);
    for (int slot = 0; slot < kSlots; ++slot) {
        if (o.full())
            return;
        comma(o, slot);
        o.put('[');
        int listed = 0;
        for (int t = 0; t < kTasks; ++t) {
            if (!(s.present[slot] & (1u << t)))
                continue;
            // The comma depends on tasks listed, not on the task number: with tasks 2 and 5
            // present, task 2 has none before it and task 5 has one.
            comma(o, listed++);
            o.flash(kBytes); o.number(s.programs[slot][t].bytes);
            o.flash(kSteps); o.number(s.programs[slot][t].steps);
            o.flash(kTask); o.number(t);
            o.put('}');
        }
        o.put(']');
    }
    if (o.full())
        return;
    o.flash(kRecording);
    if (s.recording) {
        o.flash(kSlotFirst); o.number(s.recordingAt.slot);
        o.flash(kSteps); o.number(s.recordingAt.step);
        o.flash(kTask); o.number(s.recordingAt.task);
        o.put('}');
    } else {
        o.flash(kNull);
    }
    o.flash(kRunning);
    // The second bound keeps reads inside running[] should runningCount exceed its kTasks entries.
    for (int i = 0; i < s.runningCount && i < kTasks; ++i) {
        comma(o, i);
        o.flash(kSlotFirst); o.number(s.running[i].slot);
        o.flash(kStep); o.number(s.running[i].step);
        o.flash(kTask); o.number(s.running[i].task);
        o.put('}');
    }
    if (o.full())
        return;
    o.flash(kSensorsKey);
    for (int i = 0; i < kSensors; ++i) {
        const auto& x = s.sensors[i];
        comma(o, i);
        o.flash(kMode); o.number(x.mode);
        o.flash(kRaw); o.number(x.raw);
        o.flash(kSlope); o.number(x.slope);
        o.flash(kType); o.number(x.type);
        o.flash(kValue); o.number(x.value);
        o.put('}');
    }
    if (o.full())
        return;
    o.flash(kSlot);
    o.number(s.slot);
    o.flash(kSounds);
    o.number(s.sounds);
    o.flash(kTime);
    o.number(static_cast<int32_t>(s.time));
    o.flash(kVariablesKey);
    for (int i = 0; i < kVariables; ++i) {
        comma(o, i);
        o.number(s.variables[i]);
    }
    o.flash(kEnd);
}

} // namespace

uint16_t renderStatePiece(const StateSnapshot& s, uint16_t offset, uint8_t* out, uint16_t capacity)
{
    PieceOut o(offset, out, capacity);
    render(s, o);
    return o.taken();
}

uint32_t stateLength(const StateSnapshot& s)
{
    // Offset 0xFFFF lies beyond the text, so no byte reaches the null buffer, and the end is
    // 0xFFFF as well.
    PieceOut o(0xFFFF, nullptr, 0);  // never full: every byte is counted
    render(s, o);
    return o.length();
}

} // namespace fw
