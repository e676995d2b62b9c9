#pragma once
// A serial line to the brick (8N1, no flow control): a QSerialPort, which
// belongs to the thread that opens it.

#include "link/Transport.h"

#include <memory>

class QSerialPort;

namespace dravik::link {

constexpr int kDefaultBaud = 115200;

struct SerialOptions {
    QString device;
    qint32 baud = kDefaultBaud;  // 8N1, no flow control
};

class SerialTransport final : public Transport {
public:
    explicit SerialTransport(SerialOptions options);
    ~SerialTransport() override;
    bool open(int timeoutMs) override;
    void close() override;
    bool isOpen() const override;
    QIODevice* device() const override;
    QString describe() const override;

private:
    bool broken() const override;
    SerialOptions m_options;
    std::unique_ptr<QSerialPort> m_port;
};

// The German text for an access-denied serial device: names the group that owns it.
QString serialAccessDeniedText(const QString& device);

} // namespace dravik::link
