#pragma once

#include <QString>
#include <optional>
#include <utility>

// The outcome of an operation: its value, or the failure text exactly as the user sees it
// after "Error: " (for a failure the console raises itself: "Exception: <message>").
template<typename T> class Result {
public:
    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(QString text) { return Result(std::nullopt, std::move(text)); }

    bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const QString &error() const { return m_error; }

private:
    explicit Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(std::nullopt_t, QString error)
        : m_error(std::move(error))
    {
    }

    std::optional<T> m_value;
    QString m_error;
};

template<> class Result<void> {
public:
    static Result success() { return Result(true, {}); }
    static Result failure(QString text) { return Result(false, std::move(text)); }

    bool ok() const { return m_ok; }
    const QString &error() const { return m_error; }

private:
    Result(bool ok, QString error)
        : m_ok(ok)
        , m_error(std::move(error))
    {
    }

    bool m_ok;
    QString m_error;
};

// The text of a failure the console raises itself: "Exception: <message>", or "Exception".
inline QString exceptionText(const QString &message)
{
    return message.isEmpty() ? QStringLiteral("Exception") : QStringLiteral("Exception: ") + message;
}
