#pragma once
// Where controls come from, in place of the system's class registration: factories
// registered in process (tests inject controls this way; they win), else a control
// plugin whose metadata names the class ID. Plugin folders, in this order:
//   <application folder>/controls
//   <each library path>/dravik-controls

#include "ole/ControlPlugin.h"
#include "ole/Interfaces.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ole {

class ControlRegistry {
public:
    using Factory = std::function<std::unique_ptr<IUnknown>()>;

    static ControlRegistry& instance();

    // Keeps a factory registered for as long as it lives.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();
        void release();  // unregisters now

    private:
        friend class ControlRegistry;
        Registration(ControlRegistry* registry, std::uint64_t id) : m_registry(registry), m_id(id) {}
        ControlRegistry* m_registry = nullptr;
        std::uint64_t m_id = 0;
    };

    // The latest registration for a class ID wins.
    [[nodiscard]] Registration registerFactory(const Guid& clsid, Factory factory);

    // Throws EOleSysError(ClassNotRegistered) when nothing serves clsid, EOleError
    // when the plugin that names it cannot be loaded.
    std::unique_ptr<IUnknown> create(const Guid& clsid);

    static QStringList pluginFolders();

private:
    ControlRegistry() = default;
    void unregister(std::uint64_t id);
    std::unique_ptr<IUnknown> createFromPlugin(const Guid& clsid);

    struct Entry {
        std::uint64_t id;
        Guid clsid;
        Factory factory;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_factories;
    std::uint64_t m_nextId = 1;
};

} // namespace ole
