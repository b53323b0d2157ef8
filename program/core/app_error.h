// Exceptions of the main program: each carries a message ready for the user.
#pragma once

#include <QString>
#include <stdexcept>

class EAppError : public std::runtime_error {
 public:
  explicit EAppError(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}

  // The translated message.
  const QString& Message() const noexcept { return FMessage; }

 private:
  QString FMessage;
};

// A text that is not a valid number or value of the expected kind.
class EConvertError : public EAppError {
 public:
  using EAppError::EAppError;
};
