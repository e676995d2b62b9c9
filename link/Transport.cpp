/*
 * Gives the transports their shared blocking read and write, built on the device and the broken()
 * test of the derived class.
 */
#include "link/Transport.h"

#include <QElapsedTimer>

#include <algorithm>

namespace dravik::link {

// Returns false so that open() can record the reason, close and return in one statement.
bool Transport::fail(Failure f, QString text)
{
    m_failure = f;
    m_error = std::move(text);
    close();
    return false;
}

bool Transport::write(const QByteArray& bytes, int timeoutMs)
{
    QIODevice* dev = device();
    if (!isOpen() || !dev)
        return false;
    if (dev->write(bytes) != bytes.size()) {
        close();
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (dev->bytesToWrite() > 0) {
        // All waits share one budget: with 500 ms given and 180 gone, the next lasts at most 320.
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        if (left <= 0 || !dev->waitForBytesWritten(left)) {
            if (broken())
                close();
            return false;
        }
    }
    return true;
}

QByteArray Transport::read(int timeoutMs)
{
    QIODevice* dev = device();
    if (!isOpen() || !dev)
        return {};
    // Without an event loop the device fills only inside a wait; a zero wait polls.
    if (dev->bytesAvailable() == 0)
        dev->waitForReadyRead(std::max(timeoutMs, 0));
    QByteArray got = dev->readAll();
    // Bytes in hand are delivered first; a broken link closes on a later, empty read.
    if (got.isEmpty() && broken())
        close();
    return got;
}

} // namespace dravik::link
