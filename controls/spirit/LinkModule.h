#pragma once
// The control's brick link comes from a module of its own (spirit_link.so
// beside the plugin), loaded at the first call that needs a link: the brick,
// the transports and the libraries they bring (sound, network, serial ports)
// stay out of the program's start.

#include "common/Link.h"

#include <QByteArray>
#include <memory>

namespace spirit {

// The link the settings bytes ask for, made by the link module. When the module
// cannot be loaded, a link whose every call fails with the reason (CloseLink
// answers false, so the window can still be closed).
std::unique_ptr<dravik::Link> loadBrickLink(const QByteArray& settingsBytes);

// The module's entry point, by name and type.
constexpr const char* kLinkModuleEntry = "dravik_spirit_make_link";
using MakeLinkEntry = dravik::Link* (*)(const QByteArray* settingsBytes);

} // namespace spirit
