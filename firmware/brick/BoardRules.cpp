#include "BoardRules.h"

#include "../link/Flash.h"

namespace fw {

namespace {
const uint8_t kDuty[8] FW_FLASH = {31, 63, 95, 127, 159, 191, 223, 255};

// Battery level by the pack's voltage: the first row it reaches.
struct BatteryStep {
    uint16_t fromMv;
    uint8_t level;
};
const BatteryStep kBattery[] FW_FLASH = {
    {8400, 5}, {7800, 4}, {7200, 3}, {6600, 2}, {6000, 1},
};
} // namespace

uint8_t dutyOf(uint8_t power)
{
    return FW_FLASH_BYTE(&kDuty[power > 7 ? 7 : power]);
}

Drive driveOf(bool on, bool forward, uint8_t power)
{
    if (!on)
        return {255, true, true};
    return {dutyOf(power), forward, !forward};
}

uint8_t lightLevelOf(uint16_t raw)
{
    if (raw > 1023)
        raw = 1023;
    return static_cast<uint8_t>(100 - (static_cast<uint32_t>(raw) * 100 + 511) / 1023);
}

uint16_t batteryMvOf(uint16_t raw)
{
    // 5000 mV full scale at the pin, twice that at the pack.
    return static_cast<uint16_t>((static_cast<uint32_t>(raw) * 10000 + 511) / 1023);
}

uint8_t batteryLevelOf(uint16_t batteryMv)
{
    for (const auto& step : kBattery)
        if (batteryMv >= FW_FLASH_WORD(&step.fromMv))
            return FW_FLASH_BYTE(&step.level);
    return 0;
}

ToneTimer toneTimerOf(uint16_t hz, uint32_t cpuHz)
{
    if (hz == 0)
        return {0, 0};
    // Rounded to the nearest divisor; /1 where it fits in 16 bits (above about 122 Hz), else /8.
    const uint32_t halfPeriods = 2ul * hz;
    uint32_t top = (cpuHz + hz) / halfPeriods;
    if (top <= 65536ul)
        return {1, static_cast<uint16_t>(top - 1)};
    top = (cpuHz / 8 + hz) / halfPeriods;
    return {2, static_cast<uint16_t>(top > 65536ul ? 65535 : top - 1)};
}

} // namespace fw
