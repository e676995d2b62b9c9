/*
 * Makes a new SpiritControl for its own class id and returns null for others.
 */
#include "SpiritPlugin.h"

#include "SpiritControl.h"
#include "SpiritIds.h"

namespace spirit {

std::unique_ptr<ole::IUnknown> SpiritPlugin::createControl(const ole::Guid& clsid)
{
    if (clsid != kClassId)
        return nullptr;
    return std::make_unique<SpiritControl>();
}

} // namespace spirit
