#pragma once
// The serial line as a brick server's peer: the port opened once, at the
// start, and watched. A far end that does not read leaves the line full: what
// it could not take is dropped, as a frame lost on the line (its client
// resends). A line that hung up or a device that went away reports failed(),
// from inside the port's own signal: the owner must not destroy the port there.

#include "common/Result.h"
#include "link/SerialTransport.h"

#include <QObject>
#include <memory>

namespace dravik::link {

class SerialPeer final : public QObject {
    Q_OBJECT
public:
    explicit SerialPeer(QObject* parent = nullptr);
    ~SerialPeer() override;
    Q_DISABLE_COPY_MOVE(SerialPeer)

    dravik::Result<> open(const SerialOptions& options);  // the German reason when it cannot be opened
    void close();
    QIODevice* device() const;  // the port; nullptr when closed

signals:
    void failed(const QString& why);

private:
    std::unique_ptr<SerialTransport> m_transport;
};

} // namespace dravik::link
