#pragma once
// The local socket to a brick server on this machine: a plain descriptor with
// blocking waits of its own, so any thread may drive it, one at a time. A bare
// name lives in the temporary folder; the default place is checked first
// (link/SocketDir), and a server run by another user is refused.

#include "link/Transport.h"

namespace dravik::link {

class LocalSocketTransport final : public Transport {
public:
    explicit LocalSocketTransport(QString path);
    ~LocalSocketTransport() override;
    bool open(int timeoutMs) override;
    void close() override;
    bool isOpen() const override;
    QIODevice* device() const override { return nullptr; }  // a descriptor, no Qt device
    QString describe() const override;
    bool write(const QByteArray& bytes, int timeoutMs) override;
    QByteArray read(int timeoutMs) override;
    bool threadFree() const override { return true; }
    bool writeFindsPeerGone() const override { return true; }  // a local stream knows its peer
    const QString& path() const { return m_path; }

private:
    bool broken() const override { return m_fd < 0; }
    QString m_path;
    int m_fd = -1;
};

} // namespace dravik::link
