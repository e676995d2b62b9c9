#pragma once
// The emulator harness as a test sees it: the real avr-harness process with a
// firmware ELF, its pty opened raw as the host's end of the serial line, its
// pin timeline parsed line by line, and commands written to its stdin.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace avrtest {

class HarnessProcess final {
public:
    HarnessProcess() = default;
    ~HarnessProcess();
    Q_DISABLE_COPY_MOVE(HarnessProcess)

    // Starts the harness with the firmware and options; false (with the reason in
    // error()) when it does not print its pty.
    bool start(const QString& firmware, const QStringList& options);
    QString ptyPath() const { return m_pty; }
    QString error() const { return m_error; }
    void command(const QString& line);   // one line on its stdin
    void stop();                         // "quit", then waits for the end

    // The timeline's lines so far (each a JSON object), read on demand.
    const std::vector<QJsonObject>& lines();
    // Waits (real time, at most timeoutMs) until some line from index `from` on satisfies pred;
    // returns it, or an empty object.
    QJsonObject waitForLine(const std::function<bool(const QJsonObject&)>& pred, int timeoutMs = 10000,
                            std::size_t from = 0);
    std::size_t mark() { return lines().size(); }  // for waitForLine: only what comes after now
    qint64 nowUs();  // the board's time, asked of the harness (a "say" line)
    QByteArray errors();                 // its stderr so far

private:
    void readOut();

    QProcess m_proc;
    QString m_pty;
    QString m_error;
    QByteArray m_partial;
    QByteArray m_stderr;
    std::vector<QJsonObject> m_lines;
    int m_asked = 0;
};

// The host's end of the line: the pty's slave, raw.
class SerialEnd final {
public:
    SerialEnd() = default;
    ~SerialEnd();
    Q_DISABLE_COPY_MOVE(SerialEnd)
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    void write(const QByteArray& bytes);
    // Reads until `count` bytes have arrived or timeoutMs of real time passed.
    QByteArray read(int count, int timeoutMs = 5000);
    // Reads until the bytes end with `end` (or the time is up).
    QByteArray readUntil(const QByteArray& end, int timeoutMs = 5000);
    // Whatever arrives within timeoutMs.
    QByteArray drain(int timeoutMs);

private:
    int m_fd = -1;
};

} // namespace avrtest
