#pragma once
// What a control plugin offers: controls by class ID. Its metadata JSON names the
// class IDs it serves, so that the registry finds it without loading it:
//   {"classIds": ["{F1018E83-...}"], "name": "..."}

#include "ole/Interfaces.h"

#include <QtPlugin>
#include <memory>

namespace ole {

class ControlPlugin {
public:
    virtual ~ControlPlugin();
    // A new control of that class, or nullptr when the plugin does not serve it.
    virtual std::unique_ptr<IUnknown> createControl(const Guid& clsid) = 0;
};

} // namespace ole

#define DRAVIK_CONTROL_PLUGIN_IID "org.dravik.ControlPlugin/1"
Q_DECLARE_INTERFACE(ole::ControlPlugin, DRAVIK_CONTROL_PLUGIN_IID)
