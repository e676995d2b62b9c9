/*
 * Turns the control's state into stored bytes and back, leaving the byte layout to
 * dravik::PersistedWords in both directions. toBytes() writes the size and the link settings,
 * settingsBytes() the link settings alone; both go through settingsWords(), so the two cannot
 * disagree. fromBytes() checks length, header and link kind in that order and hands out a state
 * only when all three pass.
 */
#include "PersistedState.h"

namespace spirit {

namespace {
dravik::LinkSettingsWords settingsWords(const PersistedState& s)
{
    // The values are matched by position, so this order must follow the members of
    // LinkSettingsWords.
    return {s.comPortNo, s.reserved1, s.linkType, s.pBrick, s.reserved2};
}
} // namespace

QByteArray PersistedState::toBytes() const
{
    dravik::PersistedWords words;
    words.width = width;
    words.height = height;
    words.settings = settingsWords(*this);
    return words.toBytes();
}

QByteArray PersistedState::settingsBytes() const
{
    return settingsWords(*this).toBytes();
}

dravik::Result<PersistedState> PersistedState::fromBytes(const QByteArray& bytes)
{
    const auto fail = [](QString text) { return dravik::Result<PersistedState>::failure(std::move(text)); };
    // Both length checks come before read(), which therefore gets exactly kSize bytes.
    if (bytes.size() < kSize)
        return fail(QStringLiteral("Die gespeicherten Daten des Bausteins sind zu kurz: %1 statt %2 Bytes.").arg(bytes.size()).arg(kSize));
    if (bytes.size() > kSize)
        return fail(QStringLiteral("Die gespeicherten Daten des Bausteins sind zu lang: %1 statt %2 Bytes.").arg(bytes.size()).arg(kSize));
    const auto words = dravik::PersistedWords::read(bytes);
    if (words.header != dravik::PersistedWords::kHeader)
        return fail(QStringLiteral("Die gespeicherten Daten des Bausteins haben eine unbekannte Kennung (%1).")
                        .arg(QString::fromLatin1(bytes.left(4).toHex(' '))));
    PersistedState s;
    s.width = words.width;
    s.height = words.height;
    s.comPortNo = words.settings.comPortNo;
    s.reserved1 = words.settings.reserved1;
    s.linkType = words.settings.linkType;
    s.pBrick = words.settings.pBrick;
    s.reserved2 = words.settings.reserved2;
    // 3 still passes and 4 is refused; the other words are taken as stored.
    if (s.linkType > std::uint16_t(LinkKind::Tcp))
        return fail(QStringLiteral("Die gespeicherte Verbindungsart %1 gibt es nicht (erlaubt: 0 bis 3).").arg(s.linkType));
    return dravik::Result<PersistedState>::of(s);
}

} // namespace spirit
