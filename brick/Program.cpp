/*
 * Translates between the Qt-based types and the plain structs of core, which does the decoding and
 * checking. CoreArguments flattens a value list, core::decodeStatement() reads it, and decoded()
 * turns the outcome into a value or an error text. Whole programs go the same way, statement by
 * statement through toCore(), before core::checkProgram() judges them.
 */
#include "brick/Program.h"

#include "common/CallRules.h"

#include <algorithm>
#include <array>

namespace brick {

namespace {

// The value is built by the caller even when decoding failed; it is then discarded and only the
// error text is passed on.
template <typename T>
dravik::Result<T> decoded(const core::Error& e, T value)
{
    if (e.code == core::ErrorCode::None)
        return dravik::Result<T>::of(std::move(value));
    return dravik::Result<T>::failure(errorText(e));
}

} // namespace

QString errorText(const core::Error& error)
{
    // the longest text, a motor list cut to 16 characters of four bytes, is far shorter
    char text[512];
    const std::size_t n = core::formatError(error, text, sizeof(text));
    return QString::fromUtf8(text, static_cast<qsizetype>(n));
}

CoreArguments::CoreArguments(const std::vector<dravik::Value>& args)
{
    m_texts.reserve(args.size());
    m_args.reserve(args.size());
    for (const dravik::Value& v : args) {
        core::Arg a{static_cast<std::uint8_t>(v.kind()), v.toInt(), nullptr, 0};
        if (v.kind() == dravik::ValueKind::Text) {
            // a text too long for the core is only ever quoted by its first 16 characters
            QByteArray utf8 = v.toText().toUtf8();
            if (utf8.size() > 0xFFFF)
                utf8 = v.toText().left(16).toUtf8();
            m_texts.push_back(std::move(utf8));
            // The core argument merely points at the bytes kept in m_texts, so this object must
            // live as long as its arguments are in use.
            a.text = m_texts.back().constData();
            a.length = static_cast<std::uint16_t>(m_texts.back().size());
        }
        m_args.push_back(a);
    }
}

std::uint16_t CoreArguments::count() const
{
    // Held at the limit because a plain cast would wrap: 65536 arguments would look like none.
    return static_cast<std::uint16_t>(std::min<std::size_t>(m_args.size(), 0xFFFF));
}

core::Statement toCore(const Statement& st)
{
    core::Statement c{static_cast<std::uint8_t>(st.op), st.motors, {}};
    // The source's whole array is copied, here and in fromCore(), so both n arrays must have the
    // same length.
    std::copy(std::begin(st.n), std::end(st.n), std::begin(c.n));
    return c;
}

Statement fromCore(const core::Statement& c)
{
    Statement st{static_cast<dravik::Op>(c.op), c.motors};
    std::copy(std::begin(c.n), std::end(c.n), std::begin(st.n));
    return st;
}

dravik::Result<std::uint8_t> parseMotorList(const QString& text)
{
    const CoreArguments args({dravik::Value::text(text)});
    core::Statement st{};
    // Decoding the text as the argument of a MotorsOn statement gives a lone motor list the same
    // rules as one inside a statement.
    const core::Error e = core::decodeStatement(static_cast<std::uint8_t>(dravik::Op::MotorsOn), args.data(), args.count(), st);
    return decoded(e, st.motors);
}

std::vector<dravik::Value> statementArguments(const Statement& st)
{
    const dravik::OperationInfo* info = dravik::findOperation(static_cast<int>(st.op));
    if (!info)
        return {};
    QString motors;
    // Turns the mask back into digits in ascending order: 0b101 becomes "02".
    for (int m = 0; m < 3; ++m)
        if (st.motors & (1u << m))
            motors += QChar(u'0' + m);
    return dravik::argumentsInOrder(*info, motors, st.n);
}

dravik::Result<Statement> decodeStatement(const dravik::OperationInfo& info, const std::vector<dravik::Value>& args)
{
    const CoreArguments values(args);
    core::Statement st{};
    const core::Error e = core::decodeStatement(info.dispId, values.data(), values.count(), st);
    return decoded(e, fromCore(st));
}

int checkProgram(const std::vector<Statement>& statements)
{
    // Tested on the full size, before the copy and before the count is narrowed to 16 bits, where
    // 65537 would pass for 1.
    if (statements.size() > static_cast<std::size_t>(kMaxStatements))
        return download_error::TooLarge;
    std::vector<core::Statement> cs;
    cs.reserve(statements.size());
    for (const Statement& st : statements)
        cs.push_back(toCore(st));
    return core::checkProgram(cs.data(), static_cast<std::uint16_t>(cs.size()));
}

} // namespace brick
