#pragma once
// Proof of the shared TCP key without sending it: each side answers the other's
// fresh nonce with an HMAC-SHA256 under the key, the brick first, over both
// nonces. A peer that holds the port without the key learns only a nonce it can
// never use again; a recorded exchange does not replay, since the other side's
// nonce is new each time. The two proofs carry different labels, so one side's
// proof is never the other's. Nothing here logs or keeps the key.

#include <QByteArray>
#include <QByteArrayView>

namespace dravik::link {

constexpr int kNonceBytes = 32;
constexpr int kProofBytes = 32;

// kNonceBytes from the system's random source.
QByteArray makeNonce();
// What the brick sends: HMAC-SHA256(key, "DRAVIK-BRICK" | client nonce | brick nonce).
QByteArray brickProof(const QByteArray& key, QByteArrayView clientNonce, QByteArrayView brickNonce);
// What the client answers: HMAC-SHA256(key, "DRAVIK-CLIENT" | brick nonce | client nonce).
QByteArray clientProof(const QByteArray& key, QByteArrayView brickNonce, QByteArrayView clientNonce);
// Equal bytes, compared without an early exit (the time says nothing of where they differ).
bool sameProof(QByteArrayView a, QByteArrayView b);

} // namespace dravik::link
