#pragma once
// Where the protocol reports what went wrong during a session: the device manager counts repeats
// and checksum errors and keeps the error texts for the end-of-session report. The protocol only
// knows this interface, so it can be used without the manager (tests, a command-line tool).

#include <QString>

namespace w5 {

class ISessionErrors {
public:
    virtual ~ISessionErrors() = default;
    // A request failed in a way worth reporting (an error frame, an answer too short to decode).
    virtual void RegisterSessionCommandError(const QString& error) = 0;
    // A failed exchange was repeated.
    virtual void RegisterSessionCommandRepeat() = 0;
    // An answer had a wrong checksum.
    virtual void RegisterSessionCommandCrcError() = 0;
    // The device refused a request with an error frame (counted besides any text registered).
    virtual void RegisterSessionErrorFrame() {}
    // Bytes that were not an answer's start came before it (line noise, what is left of an
    // earlier answer) and were skipped: counted once per answer read, however many bytes.
    virtual void RegisterSessionNoise() {}
    // An answer began but stopped before its end within the time-out (a byte lost on the line).
    virtual void RegisterSessionIncompleteAnswer() {}
    // Nothing at all came back within the time-out.
    virtual void RegisterSessionNoAnswer() {}
};

} // namespace w5
