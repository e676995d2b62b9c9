/*
 * Makes the handshake's nonces and its two keyed proofs, which share one HMAC helper and differ in
 * label and nonce order, and compares a received proof with an expected one.
 */
#include "link/KeyProof.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <array>

namespace dravik::link {

namespace {
QByteArray proof(const QByteArray& key, QByteArrayView label, QByteArrayView first, QByteArrayView second)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    // The parts are joined without separators, so both sides must feed them in the same order to
    // get equal proofs.
    for (QByteArrayView part : {label, first, second})
        mac.addData(part.data(), part.size());
    return mac.result();
}
} // namespace

QByteArray makeNonce()
{
    // Eight 32-bit words make the 32 bytes; kNonceBytes must stay a multiple of 4, or the copy
    // below would read past the array.
    std::array<quint32, kNonceBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), kNonceBytes);
}

QByteArray brickProof(const QByteArray& key, QByteArrayView clientNonce, QByteArrayView brickNonce)
{
    return proof(key, "DRAVIK-BRICK", clientNonce, brickNonce);
}

QByteArray clientProof(const QByteArray& key, QByteArrayView brickNonce, QByteArrayView clientNonce)
{
    return proof(key, "DRAVIK-CLIENT", brickNonce, clientNonce);
}

bool sameProof(QByteArrayView a, QByteArrayView b)
{
    // The loop indexes b by a's length, so unequal sizes must leave first.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace dravik::link
