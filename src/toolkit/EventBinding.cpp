/*
 * Turns a handler's name and parameter list into the owner, meta-call function and index needed to
 * invoke it directly.
 */
#include "toolkit/EventBinding.h"

namespace toolkit {

ResolvedMethod resolveMethod(QObject* owner, const QString& name, const char* signature)
{
    const QByteArray sig = QMetaObject::normalizedSignature((name.toLatin1() + signature).constData());
    const QMetaObject* mo = owner->metaObject();
    const int index = mo->indexOfMethod(sig.constData());
    if (index < 0)
        throw dravik::Exception(QStringLiteral("EMethodNotFound"),
                                QStringLiteral("Die Methode %1 der Ereignisbindung fehlt.").arg(QString::fromLatin1(sig)));
    // The meta-call counts from its own class's first method: index 7 with offsets 9, then 5,
    // gives the base class and 2.
    while (index < mo->methodOffset())
        mo = mo->superClass();
    return {owner, mo->d.static_metacall, index - mo->methodOffset()};
}

} // namespace toolkit
