#pragma once
// Which brick the control talks to, from its ten link settings bytes.

#include "common/Link.h"

#include <QByteArray>
#include <memory>

namespace spirit {

std::unique_ptr<dravik::Link> makeBrickLink(const QByteArray& settingsBytes);

} // namespace spirit
