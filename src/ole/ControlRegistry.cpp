/*
 * Finds a maker for a class ID and returns a new control from it. create searches the factories
 * registered in process first and turns to the plugin folders only when none matches; there the
 * metadata decides before a library's code is loaded. The factory list is shared state under one
 * mutex, and an entry leaves it through the id held by its Registration handle.
 */
#include "ole/ControlRegistry.h"

#include "common/Status.h"
#include "desktop/InstallLayout.h"
#include "ole/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

namespace ole {

ControlPlugin::~ControlPlugin() = default;

ControlRegistry::Registration::Registration(Registration&& other) noexcept
    : m_registry(std::exchange(other.m_registry, nullptr)), m_id(std::exchange(other.m_id, 0))
{
}

ControlRegistry::Registration& ControlRegistry::Registration::operator=(Registration&& other) noexcept
{
    // Without this check a self-move would unregister the handle's own entry and leave it empty.
    if (this != &other) {
        release();
        m_registry = std::exchange(other.m_registry, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ControlRegistry::Registration::~Registration() { release(); }

void ControlRegistry::Registration::release()
{
    // A default or moved-from handle has a null registry and skips the call; clearing the pointer
    // below lets the destructor run after an explicit release without a second unregister.
    if (m_registry)
        m_registry->unregister(m_id);
    m_registry = nullptr;
}

ControlRegistry& ControlRegistry::instance()
{
    static ControlRegistry registry;
    return registry;
}

ControlRegistry::Registration ControlRegistry::registerFactory(const Guid& clsid, Factory factory)
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t id = m_nextId++;
    m_factories.push_back({id, clsid, std::move(factory)});
    return Registration(this, id);
}

void ControlRegistry::unregister(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_factories, [id](const Entry& e) { return e.id == id; });
}

std::unique_ptr<IUnknown> ControlRegistry::create(const Guid& clsid)
{
    Factory factory;
    {
        std::lock_guard lock(m_mutex);
        // Runs backwards so that the newest entry wins: with ids 1 and 3 for one class, 3 is used,
        // and 1 takes effect again once 3 is unregistered.
        for (auto it = m_factories.rbegin(); it != m_factories.rend(); ++it) {
            if (it->clsid == clsid) {
                factory = it->factory;
                break;
            }
        }
    }
    // Called outside the lock: a factory may register or create in turn.
    if (factory) {
        // A matching factory that yields nullptr ends the search with an error; the plugins are
        // not asked in its place.
        if (auto control = factory())
            return control;
        throw EOleSysError(dravik::status::ClassNotRegistered);
    }
    return createFromPlugin(clsid);
}

QStringList ControlRegistry::pluginFolders()
{
    QStringList folders = dravik::install::controlFolders();
    for (const QString& path : QCoreApplication::libraryPaths())
        folders << path + QStringLiteral("/dravik-controls");
    // Keeps the first occurrence of each folder, so the search order stands.
    folders.removeDuplicates();
    return folders;
}

namespace {
bool metadataNames(const QJsonObject& metaData, const Guid& clsid)
{
    // Qt puts the interface ID at the top level and the plugin's own JSON under "MetaData". A
    // library that is no Qt plugin gives an empty object and fails here.
    if (metaData.value(QStringLiteral("IID")).toString() != QLatin1String(DRAVIK_CONTROL_PLUGIN_IID))
        return false;
    const QJsonArray ids = metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("classIds")).toArray();
    for (const auto& id : ids)
        if (Guid::fromString(id.toString()) == clsid)
            return true;
    return false;
}
} // namespace

std::unique_ptr<IUnknown> ControlRegistry::createFromPlugin(const Guid& clsid)
{
    for (const QString& folder : pluginFolders()) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            const QString file = dir.absoluteFilePath(name);
            if (!QLibrary::isLibrary(file))
                continue;
            QPluginLoader loader(file);
            // Reads the metadata without loading the library.
            if (!metadataNames(loader.metaData(), clsid))
                continue;
            // A plugin that names the class but does not load, or lacks the interface, stops the
            // search by throwing, while one whose createControl returns nullptr lets it go on to
            // the next file.
            auto* plugin = qobject_cast<ControlPlugin*>(loader.instance());
            if (!plugin)
                throw EOleError(QStringLiteral("Das Steuerelement %1 in %2 lässt sich nicht laden: %3")
                                    .arg(clsid.toString(), file, loader.errorString()));
            // The loader is not unloaded: the control's code must stay mapped while it lives.
            if (auto control = plugin->createControl(clsid))
                return control;
        }
    }
    throw EOleSysError(dravik::status::ClassNotRegistered);
}

} // namespace ole
