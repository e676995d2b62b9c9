/*
 * Computes the wanted EEPROM contents from live state instead of keeping a copy in RAM. At boot
 * the counter and the store are read back; afterwards EepromSync walks the same addresses,
 * comparing and writing where they differ.
 */
#include "StoreImage.h"

namespace fw {

namespace core = brick::core;

uint16_t StoreImage::size() const
{
    return static_cast<uint16_t>(image::kBlobAt + core::storeSize(m_s));
}

uint8_t StoreImage::byteAt(uint16_t a) const
{
    // Low byte first: a counter of 0x0102 gives 0x02 at address 0 and 0x01 at address 1.
    if (a < image::kBootCounterAt + 4)
        return static_cast<uint8_t>(m_boot >> (8 * (a - image::kBootCounterAt)));
    if (a < image::kStoreAt)
        return 0xFF;  // unused: left as erased
    const uint16_t blob = static_cast<uint16_t>(core::storeSize(m_s));
    switch (a - image::kStoreAt) {
    case 0: return image::kMagic0;
    case 1: return image::kMagic1;
    case 2: return image::kLayoutVersion;
    case 3: return static_cast<uint8_t>(blob);
    case 4: return static_cast<uint8_t>(blob >> 8);
    default: return core::storeByte(m_s, static_cast<core::PoolSize>(a - image::kBlobAt));
    }
}

uint32_t readBootCounter(Eeprom& e)
{
    uint32_t n = 0;
    for (uint8_t i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(e.read(static_cast<uint16_t>(image::kBootCounterAt + i))) << (8 * i);
    return n;
}

namespace {
struct BlobReader {
    Eeprom& eeprom;
};
uint8_t readBlob(void* context, core::PoolSize index)
{
    return static_cast<BlobReader*>(context)->eeprom.read(static_cast<uint16_t>(image::kBlobAt + index));
}
} // namespace

bool restoreStore(Eeprom& e, uint16_t capacity, core::State& s, core::Ports& ports)
{
    if (e.read(image::kStoreAt) != image::kMagic0 || e.read(image::kStoreAt + 1) != image::kMagic1 ||
        e.read(image::kStoreAt + 2) != image::kLayoutVersion)
        return false;
    const uint16_t size = static_cast<uint16_t>(e.read(image::kStoreAt + 3) | (e.read(image::kStoreAt + 4) << 8));
    // The size comes from the EEPROM itself, so it is bounded before any blob byte is read; an
    // early return leaves the core's state untouched.
    if (size > capacity - image::kBlobAt)
        return false;
    BlobReader r{e};
    return core::restoreStoreFrom(s, ports, readBlob, &r, size);
}

void EepromSync::poll(Eeprom& e, const StoreImage& image)
{
    if (!m_dirty || e.busy())
        return;
    const uint16_t end = image.size();
    for (uint8_t n = 0; n < kComparesPerPoll && m_at < end; ++n, ++m_at) {
        const uint8_t want = image.byteAt(m_at);
        if (e.read(m_at) != want) {
            e.write(m_at, want);
            ++m_writes;
            // The return skips the loop's own increment, so the address moves on here.
            ++m_at;
            return;
        }
    }
    // The loop may also stop at its quota; then m_at keeps the place for the next poll.
    if (m_at >= end)
        m_dirty = false;
}

} // namespace fw
