/*
 * Fetches a server's state over a fresh connection, asking each time from the offset reached so
 * far until a piece comes back shorter than a full body. One deadline, set before the open, covers
 * all the pieces.
 */
#include "link/Observer.h"

#include "link/Bodies.h"
#include "link/RequestChannel.h"
#include "link/Transport.h"

namespace dravik::link {

dravik::Result<QByteArray> observeState(Transport& transport, int timeoutMs)
{
    const auto fail = [&](const QString& why) {
        transport.close();
        return dravik::Result<QByteArray>::failure(why);
    };
    const std::int64_t deadline = dravik::realClock().nowMs() + timeoutMs;
    if (!transport.open(timeoutMs))
        return fail(transport.lastError());
    LinkCounters counters;
    RequestChannel channel(transport, {}, counters);
    QByteArray all;
    std::uint16_t seq = 0;
    for (;;) {
        // A new number for each piece, so a late copy of an earlier reply is not taken for this
        // one.
        seq = nextSeq(seq);
        const auto outcome =
            channel.request(Kind::StateQuery, seq, encodeStateQuery(static_cast<std::uint16_t>(all.size())), deadline);
        if (outcome != RequestChannel::Outcome::Reply)
            return fail(QStringLiteral("Der Baustein-Server an %1 antwortet nicht.").arg(transport.describe()));
        if (channel.reply().kind == Kind::Refused) {
            const auto r = parseRefused(channel.reply().body);
            return fail(QStringLiteral("Der Baustein-Server an %1 verweigert den Zustand: %2")
                            .arg(transport.describe(), r ? r->why : QString()));
        }
        all += channel.reply().body;
        // A state of exactly 2 * kMaxBody bytes ends with a third, empty piece.
        if (channel.reply().body.size() < kMaxBody)
            break;
        // The next offset must fit the query's 16 bits; 65536 would wrap to 0.
        if (all.size() > 65535)
            return fail(QStringLiteral("Der Zustand des Bausteins ist zu lang."));
    }
    transport.close();
    return dravik::Result<QByteArray>::of(all);
}

} // namespace dravik::link
