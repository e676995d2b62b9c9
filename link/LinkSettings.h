#pragma once
// How the control reaches its brick. Starts from the ten settings bytes of the
// control's persisted data (bytes 12..21 of the 22):
//   12-13 ComPortNo (u16 LE)   14-15 reserved   16-17 LinkType (u16 LE)
//   18-19 PBrick (u16 LE)      20-21 reserved
// LinkType 0 serial, 1 local socket, 2 virtual brick in the control, 3 TCP.
// The control's settings file Dravik/brick.conf under the user's config
// directory (group [link]: kind, socket, device, baud, host, port, key, scene)
// overrides them. A bad value never throws here: it lands in error(), which
// the client reports when the link is to be opened.

#include "common/PersistedLayout.h"
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"

#include <QByteArray>
#include <QString>

namespace dravik::link {

using dravik::LinkKind;

class LinkSettings final {
public:
    LinkKind kind = LinkKind::Local;
    quint16 comPortNo = 0;
    quint16 pBrick = 1;          // the brick model the control expects
    QString socketPath;          // empty: the default place
    QString device;              // empty: /dev/ttyS<ComPortNo>
    qint32 baud = kDefaultBaud;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultTcpPort;
    QByteArray key;              // shared key for TCP; never logged or shown
    QString scene;               // kind virtual: the world's scene, a built-in name or a file; empty: the default
    QString sceneBaseDir;        // where a relative scene path starts: the settings file's folder

    // The ten settings bytes, or the whole 22 bytes of persisted data; empty gives the defaults.
    static LinkSettings fromBytes(const QByteArray& bytes);
    // fromBytes(), then the settings file.
    static LinkSettings load(const QByteArray& settingsBytes);
    // Applies one settings file on top (for tests: any path).
    void applyFile(const QString& path);
    static QString settingsFilePath();
    // Why a settings file is not strict UTF-8 text (bytes that are not UTF-8, or
    // a byte-order mark anywhere), or empty. The reader would otherwise change
    // such bytes, and a key so changed is another key.
    // Also says what fileProblem() says.
    static QString textProblem(const QString& path);
    // Why the file at path is not read at all (a FIFO, a device, a folder, over 64 KiB),
    // or empty: such a file is refused at once, before any reader waits on it.
    static QString fileProblem(const QString& path);

    // The key HELLO carries: the configured one, else for TCP on loopback the one
    // this user's server left in the runtime folder (read when asked: the server
    // may have started since).
    QByteArray helloKey() const;
    QString serialDevice() const;
    QString localSocketPath() const;
    const QString& error() const { return m_error; }
    bool valid() const { return m_error.isEmpty(); }

    static QByteArray toBytes(quint16 comPortNo, quint16 linkType, quint16 pBrick);
    void addError(const QString& text);  // also for what only the link's maker can check (the scene)

private:
    QString m_error;
};

} // namespace dravik::link
