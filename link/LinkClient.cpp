/*
 * Builds the parts behind a link and passes the caller's requests on to them. The constructor
 * picks a transport by link kind, adds a server launcher if a program was named, and gives both to
 * a ClientSession inside a SessionThread. Afterwards the calls go through that thread object,
 * which runs the given lambda with the session.
 */
#include "link/LinkClient.h"

#include "link/LocalSocketTransport.h"
#include "link/SerialTransport.h"
#include "link/ServerLauncher.h"
#include "link/SessionThread.h"
#include "link/TcpTransport.h"

namespace dravik::link {

namespace {

std::unique_ptr<Transport> makeTransport(const LinkSettings& settings)
{
    switch (settings.kind) {
    case LinkKind::Serial: return std::make_unique<SerialTransport>(SerialOptions{settings.serialDevice(), settings.baud});
    case LinkKind::Local: return std::make_unique<LocalSocketTransport>(settings.localSocketPath());
    case LinkKind::Tcp: return std::make_unique<TcpTransport>(settings.host, settings.port);
    // A virtual brick has no transport, so the session receives a null pointer for this kind.
    case LinkKind::Virtual: break;
    }
    return nullptr;
}

} // namespace

LinkClient::LinkClient(LinkSettings settings, QString serverProgram, ClientTiming timing)
{
    // Not opened yet, so no thread owns the transport so far.
    auto transport = makeTransport(settings);
    std::unique_ptr<ServerLauncher> launcher;
    if (!serverProgram.isEmpty())
        launcher = std::make_unique<DetachedServerLauncher>(std::move(serverProgram), timing.serverIdleExitS);
    // The transport had to be made first, because settings is moved from here.
    m_thread = std::make_unique<SessionThread>(std::make_unique<ClientSession>(
        std::move(settings), timing, std::move(transport), std::move(launcher), m_counters));
}

// Defaulted here and not in the header, where SessionThread is only declared and unique_ptr could
// not delete it.
LinkClient::~LinkClient() = default;

CallResult LinkClient::call(const OperationInfo& op, CallKind kind, const std::vector<Value>& args)
{
    // The row is a constant of the table, so the worker's thread may hold it by reference.
    return m_thread->run<Value>([&op, kind, args](ClientSession& s) { return s.call(op, kind, args); });
}

void LinkClient::setEventSink(EventSink sink) { m_thread->setEventSink(std::move(sink)); }

QByteArray LinkClient::queryState()
{
    return m_thread->run<QByteArray>([](ClientSession& s) { return s.queryState(); }).value;
}

QString LinkClient::lastError() const { return m_thread->lastError(); }
bool LinkClient::sessionOpen() const { return m_thread->sessionOpen(); }

} // namespace dravik::link
