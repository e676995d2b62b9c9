/*
 * Answers the host's calls: invoke() serves the three link settings from m_state and checks other
 * ids against the operation table before they reach the link. The link is made by the first
 * operation that needs it. After a call on it, showLink() caches whether it is open and its last
 * error, which the face displays and settingsChanged() goes by. A changed setting drops a closed
 * link at once but leaves an open one until CloseLink has closed it. Events run the other way,
 * from the link's handler to the host's sink under m_sinkMutex.
 */
#include "SpiritControl.h"

#include "CallFailure.h"
#include "InProcessLink.h"
#include "LinkModule.h"
#include "SpiritFace.h"
#include "SpiritIds.h"
#include "common/CallRules.h"

namespace spirit {

using dravik::CallKind;
using dravik::CallResult;
using Failure = dravik::Result<>;
using dravik::Value;
using dravik::ValueKind;
namespace status = dravik::status;

namespace {
QString propertyName(int dispId)
{
    switch (dispId) {
    case kComPortNo: return QStringLiteral("ComPortNo");
    case kLinkType: return QStringLiteral("LinkType");
    default: return QStringLiteral("PBrick");
    }
}
} // namespace

SpiritControl::SpiritControl() = default;

// m_injected keeps settingsChanged() from ever dropping this link, which loadBrickLink() could not
// make again.
SpiritControl::SpiritControl(std::unique_ptr<dravik::BrickHost> brick) : m_injected(true)
{
    attachLink(std::make_unique<InProcessLink>(std::move(brick)));
}

SpiritControl::~SpiritControl()
{
    {
        // The sink goes first, so an event raised while the link is torn down finds none. The lock
        // ends before the reset: a link that waits for its event thread would otherwise wait for a
        // handler stuck on this mutex.
        std::lock_guard lock(m_sinkMutex);
        m_sink = nullptr;
    }
    m_link.reset();
    // The face may have gone already with its parent widget; the QPointer is then null and the
    // delete does nothing.
    delete m_face;
}

void* SpiritControl::queryInterface(const ole::Guid& iid)
{
    // Each interface base has its own address within the object, and void* forgets the type, so
    // the cast to the exact base must happen here.
    if (iid == ole::IUnknown::IID)
        return static_cast<ole::IUnknown*>(this);
    if (iid == ole::IDispatch::IID || iid == kDispatchIid)
        return static_cast<ole::IDispatch*>(this);
    if (iid == ole::IPersistStreamInit::IID)
        return static_cast<ole::IPersistStreamInit*>(this);
    if (iid == ole::IControlView::IID)
        return static_cast<ole::IControlView*>(this);
    if (iid == ole::IEventSource::IID || iid == kEventsIid)
        return static_cast<ole::IEventSource*>(this);
    if (iid == ole::IErrorInfo::IID)
        return static_cast<ole::IErrorInfo*>(this);
    return nullptr;
}

std::uint32_t SpiritControl::fail(ole::ExcepInfo* excep, const Failure& failed)
{
    // Kept even when the caller passes no excep, as load() does, so that lastErrorInfo() can still
    // tell the reason.
    m_lastError = excepInfoOf(failed);
    return reportFailure(failed, excep);
}

std::uint32_t SpiritControl::invoke(int dispId, CallKind kind, const std::vector<Value>& args, Value* result,
                                    ole::ExcepInfo* excep)
{
    // Nothing may leave the dispatch interface by throwing.
    try {
        if (dispId == kComPortNo || dispId == kLinkType || dispId == kPBrick)
            return invokeProperty(dispId, kind, args, result, excep);
        return invokeOperation(dispId, kind, args, result, excep);
    } catch (const std::exception& e) {
        return fail(excep, Failure::fault(status::Exception, QString::fromUtf8(e.what())));
    } catch (...) {
        return fail(excep, Failure::fault(status::Fail, QStringLiteral("Unbekannter Fehler im Baustein-Steuerelement.")));
    }
}

std::uint32_t SpiritControl::invokeProperty(int dispId, CallKind kind, const std::vector<Value>& args, Value* result,
                                            ole::ExcepInfo* excep)
{
    const QString name = propertyName(dispId);
    // All three properties are 16-bit words of m_state, so one pointer lets reading and writing
    // share the code below.
    std::uint16_t* field = dispId == kComPortNo ? &m_state.comPortNo : dispId == kLinkType ? &m_state.linkType : &m_state.pBrick;
    if (kind == CallKind::PropertyGet || kind == CallKind::MethodOrGet) {
        if (!args.empty())
            return fail(excep,
                        Failure::fault(status::BadParamCount, QStringLiteral("%1 lesen nimmt kein Argument.").arg(name)));
        if (result)
            *result = Value::int32(*field);
        return status::Ok;
    }
    if (kind != CallKind::PropertyPut)
        return fail(excep, Failure::fault(status::MemberNotFound,
                                          QStringLiteral("%1 ist eine Eigenschaft, keine Methode.").arg(name)));
    if (args.size() != 1)
        return fail(excep,
                    Failure::fault(status::BadParamCount, QStringLiteral("%1 setzen nimmt genau ein Argument.").arg(name)));
    const Value& v = args.front();
    if (v.kind() != ValueKind::Int16 && v.kind() != ValueKind::Int32)
        return fail(excep, Failure::fault(status::TypeMismatch, QStringLiteral("%1 muss eine Zahl sein.").arg(name)));
    // The range is checked on the int, before narrowing: 65536 as a port is refused here, where
    // the cast would have made it 0. For the link kind, 3 is the last value accepted.
    const int maximum = dispId == kLinkType ? int(LinkKind::Tcp) : 0xFFFF;
    if (v.toInt() < 0 || v.toInt() > maximum)
        return fail(excep, Failure::fault(status::InvalidArg,
                                          QStringLiteral("%1 %2 liegt nicht in 0 bis %3.").arg(name).arg(v.toInt()).arg(maximum)));
    // Writing the value already held is no change and leaves the link alone.
    if (*field != std::uint16_t(v.toInt())) {
        *field = std::uint16_t(v.toInt());
        settingsChanged();
    }
    return status::Ok;
}

std::uint32_t SpiritControl::invokeOperation(int dispId, CallKind kind, const std::vector<Value>& args, Value* result,
                                             ole::ExcepInfo* excep)
{
    const auto* info = dravik::findOperation(dispId);
    if (!info)
        return fail(excep, dravik::unknownOperation(dispId).as<dravik::NoValue>());
    const QString name = QLatin1String(info->name);
    // An operation without arguments may also be called as a property read, since a caller's
    // syntax may not tell the two apart.
    const bool kindFits = kind == CallKind::Method || kind == CallKind::MethodOrGet ||
                          (kind == CallKind::PropertyGet && info->argCount() == 0);
    if (!kindFits)
        return fail(excep, Failure::fault(status::MemberNotFound, QStringLiteral("%1 ist eine Methode.").arg(name)));
    // Checked before link() is called, so a refused call never loads the link module.
    if (const dravik::Result<> refused = dravik::checkArguments(*info, args); !refused.ok())
        return fail(excep, refused);

    // No link was ever made, so there is none to close: the link stays unloaded.
    if (info->op == dravik::Op::CloseLink && !m_link) {
        if (result)
            *result = Value::flag(false);
        return status::Ok;
    }

    // A brick knows methods and method-or-get only.
    const CallKind sent = kind == CallKind::PropertyGet ? CallKind::MethodOrGet : kind;
    CallResult r = link().call(*info, sent, args);
    // Before the result is looked at, so that a failed call, too, updates the lamp and its error
    // text.
    showLink();

    if (!r.ok())
        return fail(excep, r.as<dravik::NoValue>());
    // Only a CloseLink that really left the link closed drops it; if it is still open, m_linkStale
    // stays set for a later CloseLink. The next operation then makes a link from the current
    // settings.
    if (info->op == dravik::Op::CloseLink && m_linkStale && !m_linkOpen) {
        // New settings take effect with the next link.
        m_link.reset();
        m_linkStale = false;
    }
    // The host gets a 16-bit number or a flag, as the table says, whatever kind of value the link
    // returned.
    if (result)
        *result = info->result == dravik::ResultKind::Number ? Value::int16(std::int16_t(r.value.toInt())) : Value::flag(r.value.toFlag());
    return status::Ok;
}

dravik::Link& SpiritControl::link()
{
    if (!m_link)
        attachLink(loadBrickLink(m_state.settingsBytes()));
    return *m_link;
}

void SpiritControl::attachLink(std::unique_ptr<dravik::Link> link)
{
    m_link = std::move(link);
    // The lock is held while the sink runs, so advise() and the destructor wait for a running
    // event. A sink must not call advise() itself: the mutex is not recursive.
    m_link->setEventSink([this](int eventId, const std::vector<Value>& args) {
        std::lock_guard lock(m_sinkMutex);
        if (m_sink)
            m_sink(eventId, args);
    });
}

void SpiritControl::settingsChanged()
{
    // Without a link there is nothing to drop: link() reads the settings when it makes one.
    if (m_injected || !m_link)
        return;
    if (m_linkOpen)
        m_linkStale = true;
    else
        m_link.reset();
}

void SpiritControl::showLink()
{
    // m_linkOpen changes only here, so between operations it is the state after the last one.
    m_linkOpen = m_link->isOpen();
    m_linkError = m_link->lastError();
    if (m_face)
        m_face->showLink(m_linkOpen, m_linkError);
}

std::uint32_t SpiritControl::initNew()
{
    m_state = PersistedState{};
    // Called even if the state already held the defaults, so a closed link is dropped either way.
    settingsChanged();
    return status::Ok;
}

std::uint32_t SpiritControl::load(const QByteArray& stream)
{
    const dravik::Result<PersistedState> loaded = PersistedState::fromBytes(stream);
    if (!loaded.ok())
        return fail(nullptr, loaded.as<dravik::NoValue>());
    // A failed load has returned by now with m_state untouched; loading an equal state keeps the
    // link.
    if (!(loaded.value == m_state)) {
        m_state = loaded.value;
        settingsChanged();
    }
    return status::Ok;
}

std::uint32_t SpiritControl::save(QByteArray* out)
{
    if (!out)
        return status::Pointer;
    *out = m_state.toBytes();
    return status::Ok;
}

QWidget* SpiritControl::createView(QWidget* site)
{
    auto* face = new SpiritFace(site);
    // A new face starts out closed and without error, so it is given the cached state. The site
    // owns it as its parent; m_face follows the latest face only.
    face->showLink(m_linkOpen, m_linkError);
    m_face = face;
    return face;
}

void SpiritControl::advise(std::function<void(int, const std::vector<Value>&)> sink)
{
    // Swapped under the lock because an event may be reading the sink on another thread; an empty
    // function turns events off.
    std::lock_guard lock(m_sinkMutex);
    m_sink = std::move(sink);
}

} // namespace spirit
