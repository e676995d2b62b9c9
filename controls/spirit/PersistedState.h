#pragma once
// The control's persisted state and what its 22 bytes may hold (their layout:
// common/PersistedLayout.h). Reserved words are kept as read and written back unchanged.

#include "common/PersistedLayout.h"
#include "common/Result.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace spirit {

using dravik::LinkKind;

struct PersistedState {
    static constexpr int kSize = dravik::PersistedWords::kSize;

    std::uint32_t width = 1508;
    std::uint32_t height = 661;
    std::uint16_t comPortNo = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t linkType = 1;
    std::uint16_t pBrick = 1;
    std::uint16_t reserved2 = 0;

    QByteArray toBytes() const;
    QByteArray settingsBytes() const;  // bytes 12..21
    // The state, or why not (German) when the bytes are not a stream of this control.
    static dravik::Result<PersistedState> fromBytes(const QByteArray& bytes);

    bool operator==(const PersistedState&) const = default;
};

} // namespace spirit
