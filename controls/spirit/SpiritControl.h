#pragma once
// The Spirit brick control: checks each call against the operation table, then
// hands it to a brick, the virtual brick in this process or one reached over the
// link, as its persisted link settings choose. The link is made on first use and
// made again, after CloseLink, when the settings changed meanwhile.

#include "PersistedState.h"
#include "common/Link.h"
#include "ole/Interfaces.h"

#include <QPointer>
#include <memory>
#include <mutex>

namespace spirit {

class SpiritFace;

class SpiritControl final : public ole::IUnknown,
                            public ole::IDispatch,
                            public ole::IPersistStreamInit,
                            public ole::IControlView,
                            public ole::IEventSource,
                            public ole::IErrorInfo {
public:
    SpiritControl();
    // Talks to that brick, as in process, whatever the settings say (for tests that
    // step a virtual brick of their own).
    explicit SpiritControl(std::unique_ptr<dravik::BrickHost> brick);
    ~SpiritControl() override;
    Q_DISABLE_COPY_MOVE(SpiritControl)

    void* queryInterface(const ole::Guid& iid) override;
    std::uint32_t invoke(int dispId, dravik::CallKind kind, const std::vector<ole::Variant>& args, ole::Variant* result,
                         ole::ExcepInfo* excep) override;
    std::uint32_t initNew() override;
    std::uint32_t load(const QByteArray& stream) override;
    std::uint32_t save(QByteArray* out) override;
    QWidget* createView(QWidget* site) override;
    void advise(std::function<void(int eventId, const std::vector<ole::Variant>&)> sink) override;
    ole::ExcepInfo lastErrorInfo() const override { return m_lastError; }

    const PersistedState& state() const { return m_state; }
    bool linkOpen() const { return m_linkOpen; }

private:
    std::uint32_t invokeProperty(int dispId, dravik::CallKind kind, const std::vector<ole::Variant>& args,
                                 ole::Variant* result, ole::ExcepInfo* excep);
    std::uint32_t invokeOperation(int dispId, dravik::CallKind kind, const std::vector<ole::Variant>& args,
                                  ole::Variant* result, ole::ExcepInfo* excep);
    dravik::Link& link();
    void attachLink(std::unique_ptr<dravik::Link> link);
    void settingsChanged();
    void showLink();
    std::uint32_t fail(ole::ExcepInfo* excep, const dravik::Result<>& failed);  // kept for lastErrorInfo, too

    PersistedState m_state;
    std::unique_ptr<dravik::Link> m_link;
    bool m_injected = false;
    bool m_linkStale = false;  // settings changed while the link was open
    bool m_linkOpen = false;
    QString m_linkError;  // why the link last failed, for the face
    QPointer<SpiritFace> m_face;
    ole::ExcepInfo m_lastError;

    std::mutex m_sinkMutex;  // events come from the brick's thread
    std::function<void(int, const std::vector<ole::Variant>&)> m_sink;
};

} // namespace spirit
