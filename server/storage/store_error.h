#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace vserver {

// A refused or failed table operation, in the shape PostgREST reports it: the HTTP status it
// maps to, a SQLSTATE or PGRST code, and PostgreSQL's message, details and hint.
struct StoreError {
    int httpStatus = 400;
    QString code;
    QString message;
    QJsonValue details = QJsonValue::Null;
    QJsonValue hint = QJsonValue::Null;

    QJsonObject toJson() const;

    static StoreError make(int httpStatus, const QString &code, const QString &message,
                           const QJsonValue &details = QJsonValue::Null);
    // A failure of the database itself: the SQLSTATE (when known) and a message of the server's
    // own; the driver's text is logged, never returned.
    static StoreError database(const QString &text, const QString &sqlState);
};

// A value, or the StoreError that stopped the operation.
template<typename T> class StoreResult {
public:
    StoreResult(T value)
        : m_state(std::move(value))
    {
    }
    StoreResult(StoreError error)
        : m_state(std::move(error))
    {
    }

    bool ok() const { return std::holds_alternative<T>(m_state); }
    const T &value() const { return std::get<T>(m_state); }
    T &value() { return std::get<T>(m_state); }
    const StoreError &error() const { return std::get<StoreError>(m_state); }

private:
    std::variant<T, StoreError> m_state;
};

} // namespace vserver
