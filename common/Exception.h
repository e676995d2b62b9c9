#pragma once
// The error that our own code raises: a kind (the class of the error, shown by the
// start-up error report) and a message (shown by the default error display).

#include <QString>
#include <exception>
#include <string>

namespace dravik {

class Exception : public std::exception {
public:
    Exception(QString kind, QString message)
        : m_kind(std::move(kind)), m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const QString& kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_kind;
    QString m_message;
    std::string m_what;
};

} // namespace dravik
