#pragma once
// What the EEPROM should hold, byte by byte, and how it is read back at boot.
//
//   0..3   boot counter (u32 LE), one more at every start: the WELCOME's boot id
//   16, 17 'D', 'K'    magic
//   18     layout version (1)
//   19, 20 size of the core's store blob (u16 LE)
//   21..   the blob (the core's: its own version, the selected slot, the pool, a checksum)
//
// EepromSync brings the EEPROM to that image from the main loop: it compares a
// few bytes per poll and starts a write only where a byte differs, one at a
// time (3.3 ms each), never waiting for one.

#include "brick/core/Core.h"

#include <stdint.h>

namespace fw {

class Eeprom {
public:
    virtual uint8_t read(uint16_t address) = 0;
    virtual bool busy() = 0;                                 // a write is under way
    virtual void write(uint16_t address, uint8_t value) = 0;  // only when not busy

protected:
    ~Eeprom() = default;
};

namespace image {
constexpr uint16_t kBootCounterAt = 0;
constexpr uint16_t kStoreAt = 16;
constexpr uint8_t kMagic0 = 'D', kMagic1 = 'K', kLayoutVersion = 1;
constexpr uint16_t kBlobAt = kStoreAt + 5;
}

class StoreImage {
public:
    StoreImage(const brick::core::State& state, const uint32_t& bootCounter) : m_s(state), m_boot(bootCounter) {}
    uint16_t size() const;
    uint8_t byteAt(uint16_t address) const;

private:
    const brick::core::State& m_s;
    const uint32_t& m_boot;  // known only once the EEPROM was read
};

// The counter kept before this start.
uint32_t readBootCounter(Eeprom& eeprom);
// Puts the kept store back into the core; false (and an empty store) for an image that
// is not ours, not this layout, or not whole.
bool restoreStore(Eeprom& eeprom, uint16_t capacity, brick::core::State& s, brick::core::Ports& ports);

class EepromSync {
public:
    static constexpr uint8_t kComparesPerPoll = 16;

    void markDirty() { m_dirty = true; m_at = 0; }
    void poll(Eeprom& eeprom, const StoreImage& image);
    bool dirty() const { return m_dirty; }
    uint16_t writes() const { return m_writes; }

private:
    bool m_dirty = true;  // the boot counter is always written
    uint16_t m_at = 0;
    uint16_t m_writes = 0;
};

} // namespace fw
