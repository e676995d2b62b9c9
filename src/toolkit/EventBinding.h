#pragma once
// Binds a component's event, named in the design (e.g. "Button1Click"), to the
// form's method of that name. The call goes straight to the form's generated
// meta-call function, so an exception from the handler crosses only our frames.

#include "common/Exception.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace toolkit {

struct ResolvedMethod {
    QObject* owner = nullptr;
    void (*call)(QObject*, QMetaObject::Call, int, void**) = nullptr;
    int localIndex = -1;
};

// Throws when the owner has no method of that name with the parameters of signature, e.g. "(QObject*)".
ResolvedMethod resolveMethod(QObject* owner, const QString& name, const char* signature);

template <typename... Args>
std::function<void(Args...)> bindHandler(QObject* owner, const QString& name, const char* signature)
{
    if (name.isEmpty())
        return {};
    const ResolvedMethod m = resolveMethod(owner, name, signature);
    return [m](Args... args) {
        void* argv[] = {nullptr, const_cast<void*>(static_cast<const void*>(std::addressof(args)))...};
        m.call(m.owner, QMetaObject::InvokeMetaMethod, m.localIndex, argv);
    };
}

// Every toolkit component with events binds them from its names through this.
class EventBound {
public:
    virtual ~EventBound() = default;
    virtual void bindEvents(QObject* owner) = 0;
};

} // namespace toolkit
