/*
 * Hosts one control inside a widget and carries calls, events and stored data between the two. The
 * constructor creates the control; the first show or the first call then activates it, which loads
 * the persisted bytes before the face is embedded. Failures of direct calls are thrown, while
 * those met in showEvent or setPersistedData go to a process-wide handler, or to the log when none
 * is set.
 */
#include "ole/OleControl.h"

#include "common/Status.h"
#include "ole/ControlRegistry.h"
#include "ole/Errors.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShowEvent>
#include <QtDebug>
#include <mutex>

namespace ole {

namespace {
std::mutex g_handlerMutex;
std::function<void(std::exception_ptr)> g_activationErrorHandler;

void reportActivationFailure(std::exception_ptr error)
{
    std::function<void(std::exception_ptr)> handler;
    {
        // The handler is copied under the lock and called after it is released, so it may itself
        // call setActivationErrorHandler without a deadlock.
        std::lock_guard lock(g_handlerMutex);
        handler = g_activationErrorHandler;
    }
    // Runs inside Qt's event handling: nothing may leave this function by throwing.
    try {
        // An exception thrown by the handler lands in the same catch clauses as the original error
        // and is logged.
        if (handler) {
            handler(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const dravik::Exception& e) {
        qCritical("%s: %s", qPrintable(e.kind()), qPrintable(e.message()));
    } catch (const std::exception& e) {
        qCritical("%s", e.what());
    } catch (...) {
        qCritical("Das Steuerelement ließ sich nicht aktivieren.");
    }
}

bool isHex(const QString& text)
{
    // Two digits make one byte, so an odd count is refused. Empty text passes and later means that
    // there are no stored bytes.
    if (text.size() % 2 != 0)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}
} // namespace

void setActivationErrorHandler(std::function<void(std::exception_ptr)> handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_activationErrorHandler = std::move(handler);
}

TOleControl::TOleControl(const Guid& clsid, QWidget* parent) : QWidget(parent), m_clsid(clsid)
{
    m_control = ControlRegistry::instance().create(clsid);
    if (auto* source = queryInterface<IEventSource>(*m_control)) {
        // Events may come from a brick's thread: deliver them here, after the current handler.
        source->advise([this](int eventId, const std::vector<Variant>& args) {
            // The arguments are copied into the queued call, since the control's vector may be
            // gone when it runs. With this object as context, Qt drops calls still queued when it
            // is destroyed.
            QMetaObject::invokeMethod(this, [this, eventId, args] { eventFired(eventId, args); }, Qt::QueuedConnection);
        });
    }
}

TOleControl::~TOleControl()
{
    // The control goes first, so that no event can arrive for a half-destroyed site.
    m_dispatch = nullptr;
    m_control.reset();
}

Guid TOleControl::dispatchInterfaceId() const { return IDispatch::IID; }

void TOleControl::eventFired(int, const std::vector<Variant>&) {}

void TOleControl::activate()
{
    if (m_active)
        return;
    // Loading has its own flag: if creating the face throws afterwards, the next attempt does not
    // load the bytes a second time.
    if (!m_loaded)
        loadPersisted();
    if (auto* view = queryInterface<IControlView>(*m_control)) {
        if (!m_view)
            m_view = view->createView(this);
        if (m_view) {
            m_view->setGeometry(rect());
            m_view->show();
        }
    }
    // Set last, so that an exception above leaves the control inactive and a later show or call
    // tries again.
    m_active = true;
}

void TOleControl::loadPersisted()
{
    if (m_persistedBadHex)
        throw EOleError(QStringLiteral("Die gespeicherten Daten des Steuerelements %1 sind keine gültige Hexadezimalfolge.")
                            .arg(m_clsid.toString()));
    auto* persist = queryInterface<IPersistStreamInit>(*m_control);
    std::uint32_t status = dravik::status::Ok;
    if (!m_persisted.isEmpty()) {
        // Stored bytes that the control cannot take are an error, never dropped silently.
        if (!persist)
            throw EOleSysError(dravik::status::NoInterface);
        status = persist->load(m_persisted);
    } else if (persist) {
        status = persist->initNew();
    }
    if (dravik::status::failed(status)) {
        // Stays empty when the control offers no IErrorInfo; throwFailure then falls back on our
        // text for the status.
        ExcepInfo excep;
        if (auto* info = queryInterface<IErrorInfo>(*m_control))
            excep = info->lastErrorInfo();
        throwFailure(status, excep);
    }
    // Reached only on success, so a failed load keeps the bytes for the next attempt.
    m_persisted = QByteArray();
    m_loaded = true;
}

QString TOleControl::persistedData() const
{
    if (!m_loaded)
        return QString::fromLatin1(m_persisted.toHex());
    QByteArray saved;
    if (auto* persist = queryInterface<IPersistStreamInit>(*m_control))
        if (!dravik::status::failed(persist->save(&saved)))
            return QString::fromLatin1(saved.toHex());
    // Empty text stands both for a control that cannot save and for a save that failed.
    return {};
}

void TOleControl::setPersistedData(const QString& hex)
{
    QString compact = hex;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));  // a design file may wrap long data
    // Bad input is remembered as a flag with no bytes kept, and loadPersisted turns the flag into
    // an error.
    m_persistedBadHex = !isHex(compact);
    m_persisted = m_persistedBadHex ? QByteArray() : QByteArray::fromHex(compact.toLatin1());
    // With empty text, loadPersisted calls initNew, which starts a running control afresh if it
    // offers IPersistStreamInit.
    if (m_loaded) {
        // Already running: the new bytes go straight in.
        m_loaded = false;
        try {
            loadPersisted();
        } catch (...) {
            // The control keeps what it had.
            m_loaded = true;
            m_persistedBadHex = false;
            // With m_loaded set again and the refused bytes gone, persistedData goes on reading
            // the control's own state.
            m_persisted.clear();
            reportActivationFailure(std::current_exception());
        }
    }
}

void TOleControl::throwFailure(std::uint32_t status, const ExcepInfo& excep) const
{
    // A described failure may carry its real code in scode.
    const std::uint32_t code = (status == dravik::status::Exception && dravik::status::failed(excep.scode)) ? excep.scode : status;
    if (!excep.description.isEmpty())
        throw EOleException(excep.description, excep.source, code);
    throw EOleSysError(code);
}

Variant TOleControl::invoke(int dispId, dravik::CallKind kind, std::vector<Variant> args)
{
    if (!m_dispatch) {
        activate();
        if (!queryInterface<IDispatch>(*m_control))
            throw EIntfCastError();
        // The automation object first, then the interface the wrapper speaks.
        void* wanted = m_control->queryInterface(dispatchInterfaceId());
        if (!wanted)
            throw EIntfCastError();
        // The void pointer is cast straight to IDispatch, so the control must return an IDispatch
        // pointer for the wrapper's interface ID too. It is stored only after both queries
        // succeed, so a failed first call is checked anew next time.
        m_dispatch = static_cast<IDispatch*>(wanted);
    }
    Variant result;
    ExcepInfo excep;
    const std::uint32_t status = m_dispatch->invoke(dispId, kind, args, &result, &excep);
    if (status != dravik::status::Ok)  // any other status raises, with or without the failure bit
        throwFailure(status, excep);
    return result;
}

TOleEnum TOleControl::getEnumProperty(int dispId)
{
    return invoke(dispId, dravik::CallKind::PropertyGet, {}).toInt();
}

void TOleControl::setEnumProperty(int dispId, TOleEnum value)
{
    invoke(dispId, dravik::CallKind::PropertyPut, {Variant::int32(value)});
}

void TOleControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_active)
        return;
    try {
        activate();
    } catch (...) {
        // An exception must not pass through Qt's event loop. The control stays inactive, so the
        // next show tries again.
        reportActivationFailure(std::current_exception());
    }
}

void TOleControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before activation there is no face to resize; activate gives it the current size when it is
    // created.
    if (m_view)
        m_view->setGeometry(rect());
}

} // namespace ole
