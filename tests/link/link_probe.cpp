// A Dravik client as some user runs it: opens a TCP link to 127.0.0.1:PORT
// with no key configured and switches motor 0 on. Exit 0 when the brick took
// the command, 1 when it did not; stdout says why, and whether the local key
// file could be read at all.

#include "link/LinkClient.h"
#include "link/LocalKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    namespace dl = dravik::link;
    dl::LinkSettings s;
    s.kind = dl::LinkKind::Tcp;
    s.port = static_cast<quint16>(QByteArray(argv[1]).toUInt());
    QTextStream out(stdout);
    QFile keyFile(dl::localKeyPath());
    out << "key file readable: " << (keyFile.open(QIODevice::ReadOnly) ? "yes" : "no") << "\n";
    dl::LinkClient client(s, {});
    const auto open = client.call(int(dravik::Op::OpenLink), dravik::CallKind::MethodOrGet, {});
    const auto on = client.call(int(dravik::Op::MotorsOn), dravik::CallKind::Method, {dravik::Value::text("0")});
    out << "open: " << open.value.toFlag() << ", motor: " << on.value.toFlag() << ", " << client.lastError() << "\n";
    return open.value.toFlag() && on.value.toFlag() ? 0 : 1;
}
