/*
 * Answers dispatch calls without a brick: invoke records the call, runs onCall, then takes the
 * answer from the stored properties, a script or a default that fits the operation's result kind.
 * Scripts and call counts are keyed by the name nameOf gives, so a script under any other spelling
 * is never found. The installer registers a factory for the Spirit class, which configures each
 * control before handing it out.
 */
#include "RecordingControl.h"

#include "wrapper/SPIRITLib_TLB.h"
#include "controls/spirit/CallFailure.h"

#include <QWidget>

namespace testctl {

using dravik::Value;

Response Response::result(Value v) { return {dravik::CallResult::of(std::move(v)), false}; }
// The flag stored here is only a placeholder; asFalse lets invoke replace it with Int16 0 where
// the operation returns a number.
Response Response::falseResult() { return {dravik::CallResult::of(Value::flag(false)), true}; }
Response Response::fail(QString description, std::uint32_t status)
{
    return {dravik::CallResult::fault(status, std::move(description)), false};
}

QString RecordedCall::text() const
{
    QStringList parts;
    for (const Value& v : args)
        parts << v.debugString();
    return name + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

namespace {
QString nameOf(int dispId)
{
    switch (dispId) {
    case SpiritDispId::ComPortNo: return QStringLiteral("ComPortNo");
    case SpiritDispId::LinkType: return QStringLiteral("LinkType");
    case SpiritDispId::PBrick: return QStringLiteral("PBrick");
    default: break;
    }
    // An ID without an entry still gets a name of its own, such as "#99", and can be scripted
    // under it.
    if (const auto* info = dravik::findOperation(dispId))
        return QString::fromLatin1(info->name);
    return u'#' + QString::number(dispId);
}
} // namespace

QStringList RecordingControl::callTexts() const
{
    QStringList texts;
    for (const auto& call : m_calls)
        texts << call.text();
    return texts;
}

void RecordingControl::clear()
{
    // Emptying the list also restarts the overall index, so a failure set with failAtCall(0, ...)
    // strikes again at the next call. Stored properties, loaded bytes and the load and init
    // counters stay.
    m_calls.clear();
    m_callsPerOperation.clear();
}

void RecordingControl::script(const QString& operation, Response r) { m_scripts[operation] = std::move(r); }

void RecordingControl::scriptNth(const QString& operation, int n, Response r) { m_nthScripts[{operation, n}] = std::move(r); }

void RecordingControl::failAtCall(int index, QString description) { m_failAt[index] = std::move(description); }

void* RecordingControl::queryInterface(const ole::Guid& iid)
{
    // Each interface is a separate base with its own address inside the object. The cast to that
    // base must come before the conversion to void*, or the caller would use the wrong part of the
    // object.
    if (iid == ole::IUnknown::IID)
        return static_cast<ole::IUnknown*>(this);
    if (iid == ole::IDispatch::IID || iid == IID__DSpirit)
        return withoutDispatch ? nullptr : static_cast<ole::IDispatch*>(this);
    if (iid == ole::IPersistStreamInit::IID)
        return static_cast<ole::IPersistStreamInit*>(this);
    if (iid == ole::IControlView::IID)
        return static_cast<ole::IControlView*>(this);
    return nullptr;
}

std::uint32_t RecordingControl::invoke(int dispId, dravik::CallKind kind, const std::vector<Value>& args, Value* result,
                                       ole::ExcepInfo* excep)
{
    // Both counts are taken before this call is added, so they start at 0: the third call of an
    // operation has nth 2.
    const int index = static_cast<int>(m_calls.size());
    RecordedCall call{dispId, nameOf(dispId), kind, args};
    const int nth = m_callsPerOperation[call.name]++;
    // Recorded before onCall runs, so the callback already finds the call in calls(). It is given
    // the local copy, which stays valid even if it clears the record.
    m_calls.push_back(call);
    if (onCall)
        onCall(call);

    // Properties keep what was put; LinkType and PBrick start at 1 as in the stored bytes.
    if (dispId >= SpiritDispId::ComPortNo && dispId <= SpiritDispId::PBrick) {
        // Stored as Int32 whatever was put: a true flag becomes 1, a text 0. A put without
        // arguments changes nothing.
        if (kind == dravik::CallKind::PropertyPut && !args.empty())
            m_properties[dispId] = Value::int32(args.front().toInt());
        if (result) {
            auto it = m_properties.find(dispId);
            *result = it != m_properties.end() ? it->second : Value::int32(dispId == SpiritDispId::ComPortNo ? 0 : 1);
        }
        // Properties end here, so scripts and failAtCall do not affect them, although they do use
        // up an overall index.
        return dravik::status::Ok;
    }

    // The first match decides: the overall index, the n-th call, the operation's script, then the
    // default. With script("MotorsOn", a) and scriptNth("MotorsOn", 1, b), three calls are
    // answered a, b, a. The lookup follows onCall, so a script set there already counts for this
    // call.
    Response response;
    const auto* info = dravik::findOperation(dispId);
    if (auto f = m_failAt.find(index); f != m_failAt.end())
        response = Response::fail(f->second);
    else if (auto s = m_nthScripts.find({call.name, nth}); s != m_nthScripts.end())
        response = s->second;
    else if (auto s2 = m_scripts.find(call.name); s2 != m_scripts.end())
        response = s2->second;
    else if (!info)
        response = Response::fail({}, dravik::status::MemberNotFound);
    else
        response = Response::result(info->result == dravik::ResultKind::Number ? Value::int16(0) : Value::flag(true));

    // On a failure `result` is left untouched.
    if (!response.answer.ok())
        return spirit::reportFailure(response.answer, excep);
    if (result)
        *result = !response.asFalse ? response.answer.value
                  : info && info->result == dravik::ResultKind::Number ? Value::int16(0)
                                                                       : Value::flag(false);
    return dravik::status::Ok;
}

std::uint32_t RecordingControl::initNew()
{
    ++m_initNewCount;
    return dravik::status::Ok;
}

std::uint32_t RecordingControl::load(const QByteArray& stream)
{
    m_loaded = stream;
    ++m_loadCount;
    return dravik::status::Ok;
}

std::uint32_t RecordingControl::save(QByteArray* out)
{
    if (!out)
        return dravik::status::Pointer;
    *out = m_loaded;
    return dravik::status::Ok;
}

QWidget* RecordingControl::createView(QWidget* site)
{
    auto* view = new QWidget(site);
    view->setAccessibleName(QStringLiteral("Baustein"));
    return view;
}

// The factory holds `this`, so the installer must stay at its address for as long as the factory
// can be called.
RecordingControlInstaller::RecordingControlInstaller()
    : m_registration(ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [this] {
          auto control = std::make_unique<RecordingControl>();
          if (configure)
              configure(*control);
          // Taken before the move below, which leaves `control` empty.
          m_last = control.get();
          return std::unique_ptr<ole::IUnknown>(std::move(control));
      }))
{
}

} // namespace testctl
