#pragma once
// The program's exceptions carry their message as the text the user may see; each area has its
// own class so callers can tell programming errors of one part from those of another.

#include <QString>
#include <stdexcept>

namespace w5 {

class EError : public std::runtime_error {
public:
    explicit EError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

#define W5_DECLARE_ERROR(NAME)                                                                                 \
    class NAME : public EError {                                                                               \
    public:                                                                                                    \
        using EError::EError;                                                                                  \
    };

W5_DECLARE_ERROR(EVariableError)
W5_DECLARE_ERROR(EComPortError)
W5_DECLARE_ERROR(EModuleError)
#undef W5_DECLARE_ERROR

} // namespace w5
