#pragma once
// The site of a hosted control on a form. It creates the control from its class ID
// at construction (throwing when that fails), keeps the persisted bytes from the
// form until the control is first activated (shown, or first called), hands them to
// the control then and drops its copy, embeds the control's face, and invokes the
// control's dispatch interface for the typed wrapper above it.

#include "ole/Interfaces.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

namespace ole {

using TOleEnum = std::int32_t;

// Activation failures that surface inside Qt's event handling (showEvent) cannot
// be thrown; they go here. The application routes them to its start-up error report.
void setActivationErrorHandler(std::function<void(std::exception_ptr)> handler);

class TOleControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString persistedData READ persistedData WRITE setPersistedData)

public:
    ~TOleControl() override;

    // Loads the persisted bytes (or starts the control fresh without any) and embeds
    // its face. Does nothing when already active; throws on failure, and a later call
    // tries again with the bytes still kept.
    void activate();
    bool isActive() const { return m_active; }

    // Hex of the control's persisted bytes: the form's copy before activation, the
    // control's own saved state after it.
    QString persistedData() const;
    // Never throws (it may be reached through Qt's property system); bad hex is
    // reported when the control is activated.
    void setPersistedData(const QString& hex);

    const Guid& classId() const { return m_clsid; }

protected:
    TOleControl(const Guid& clsid, QWidget* parent);

    // The control's dispatch interface that the wrapper speaks; IDispatch itself by default.
    virtual Guid dispatchInterfaceId() const;
    // An event of the control, on this object's thread.
    virtual void eventFired(int eventId, const std::vector<Variant>& args);

    // Activates if needed, takes the dispatch interface on the first call (throws
    // EIntfCastError when the control lacks it), invokes, and turns a failure into
    // EOleException (the control's description) or EOleSysError (our text for the code).
    Variant invoke(int dispId, dravik::CallKind kind, std::vector<Variant> args);
    TOleEnum getEnumProperty(int dispId);
    void setEnumProperty(int dispId, TOleEnum value);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadPersisted();
    [[noreturn]] void throwFailure(std::uint32_t status, const ExcepInfo& excep) const;

    Guid m_clsid;
    std::unique_ptr<IUnknown> m_control;
    IDispatch* m_dispatch = nullptr;  // into m_control, taken on the first call
    QByteArray m_persisted;           // the form's copy, until loaded
    bool m_persistedBadHex = false;
    bool m_loaded = false;
    bool m_active = false;
    QPointer<QWidget> m_view;
};

} // namespace ole
