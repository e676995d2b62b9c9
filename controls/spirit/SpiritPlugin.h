#pragma once
// The plugin that offers the Spirit control to the hosting layer.

#include "ole/ControlPlugin.h"

#include <QObject>

namespace spirit {

class SpiritPlugin final : public QObject, public ole::ControlPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID DRAVIK_CONTROL_PLUGIN_IID FILE "spirit.json")
    Q_INTERFACES(ole::ControlPlugin)

public:
    std::unique_ptr<ole::IUnknown> createControl(const ole::Guid& clsid) override;
};

} // namespace spirit
