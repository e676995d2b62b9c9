#pragma once
// The interfaces a hosted control offers. A control is one object reached through
// IUnknown; every other interface of it is asked for by interface ID and comes back
// as a pointer into the same object, valid as long as that object lives.

#include "common/Operations.h"
#include "common/Status.h"
#include "common/Value.h"
#include "ole/Guid.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace ole {

using Variant = dravik::Value;

// What a control says about a failed call besides its status.
struct ExcepInfo {
    QString source;
    QString description;
    std::uint32_t scode = 0;
};

class IUnknown {
public:
    static const Guid IID;
    virtual ~IUnknown();
    // That interface of this object, or nullptr when it does not offer it.
    virtual void* queryInterface(const Guid& iid) = 0;
};

class IDispatch {
public:
    static const Guid IID;
    // Positional arguments, first argument first. Returns a status; on failure the
    // control may fill excep. result may be nullptr when the caller wants none.
    virtual std::uint32_t invoke(int dispId, dravik::CallKind kind, const std::vector<Variant>& args,
                                 Variant* result, ExcepInfo* excep) = 0;
protected:
    ~IDispatch() = default;
};

class IPersistStreamInit {
public:
    static const Guid IID;
    virtual std::uint32_t initNew() = 0;
    // A stream the control cannot take fails and leaves the control as it was.
    virtual std::uint32_t load(const QByteArray& stream) = 0;
    virtual std::uint32_t save(QByteArray* out) = 0;
protected:
    ~IPersistStreamInit() = default;
};

class IControlView {
public:
    static const Guid IID;
    // The control's face, a new child of site; the site owns it.
    virtual QWidget* createView(QWidget* site) = 0;
protected:
    ~IControlView() = default;
};

class IEventSource {
public:
    static const Guid IID;
    // The control calls sink for each event, possibly from another thread.
    virtual void advise(std::function<void(int eventId, const std::vector<Variant>&)> sink) = 0;
protected:
    ~IEventSource() = default;
};

// Optional: why the control's last failed call outside invoke (a load, say) failed.
// A plugin has its own copy of any global, so this travels through the object.
class IErrorInfo {
public:
    static const Guid IID;
    virtual ExcepInfo lastErrorInfo() const = 0;
protected:
    ~IErrorInfo() = default;
};

// The typed form of queryInterface.
template <class Interface>
Interface* queryInterface(IUnknown& object)
{
    return static_cast<Interface*>(object.queryInterface(Interface::IID));
}

} // namespace ole
