// The link module's one entry point: the control resolves it by name when it
// first needs a link (see LinkModule.h).

#include "BrickLink.h"
#include "LinkModule.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT dravik::Link* dravik_spirit_make_link(const QByteArray* settingsBytes)
{
    // Nothing may leave a module boundary by throwing.
    try {
        return spirit::makeBrickLink(settingsBytes ? *settingsBytes : QByteArray()).release();
    } catch (...) {
        return nullptr;
    }
}

// The entry's type is the one the control casts to.
static_assert(std::is_same_v<decltype(&dravik_spirit_make_link), spirit::MakeLinkEntry>);
