#pragma once
// The errors the hosting layer raises. Their kind names the class for the start-up
// error report; their message is what the default error display shows.

#include "common/Exception.h"

#include <cstdint>

namespace ole {

// Our German text for a failure status; unknown codes are named by their number.
QString messageFor(std::uint32_t status);

class EOleError : public dravik::Exception {
public:
    explicit EOleError(QString message) : EOleError(QStringLiteral("EOleError"), std::move(message)) {}
protected:
    EOleError(QString kind, QString message) : dravik::Exception(std::move(kind), std::move(message)) {}
};

class EOleSysError : public EOleError {
public:
    explicit EOleSysError(std::uint32_t status) : EOleSysError(QStringLiteral("EOleSysError"), messageFor(status), status) {}
    std::uint32_t status() const { return m_status; }
protected:
    EOleSysError(QString kind, QString message, std::uint32_t status)
        : EOleError(std::move(kind), std::move(message)), m_status(status) {}
private:
    std::uint32_t m_status;
};

// A failure the control described itself; the message is its description.
class EOleException : public EOleSysError {
public:
    EOleException(QString description, QString source, std::uint32_t status)
        : EOleSysError(QStringLiteral("EOleException"), description, status),
          m_description(std::move(description)), m_source(std::move(source)) {}
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
private:
    QString m_description;
    QString m_source;
};

class EIntfCastError : public dravik::Exception {
public:
    EIntfCastError() : dravik::Exception(QStringLiteral("EIntfCastError"), QStringLiteral("Interface not supported")) {}
};

} // namespace ole
