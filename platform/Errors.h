// The error kinds of the program. Every failure that reaches the user is one of
// these; the application object's top-level handler shows its Message.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kelmora {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) { }
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// Run-time library I/O error with its code (see FileIO.h for the table).
class EInOutError : public Exception {
public:
    explicit EInOutError(int code);
    int ErrorCode() const { return m_code; }

private:
    int m_code;
};

// Content that a picture kind cannot read.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// The JPEG decoder's error: "JPEG error #%d" with libjpeg's message code.
class EJPEG : public EInvalidGraphic {
public:
    explicit EJPEG(int code) : EInvalidGraphic(QStringLiteral("JPEG error #%1").arg(code)), m_code(code) { }
    int Code() const { return m_code; }

private:
    int m_code;
};

// A stream that ends before its reader is done.
class EReadError : public Exception {
public:
    EReadError() : Exception(QStringLiteral("Stream read error")) { }
};

// A file that cannot be opened by a stream.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const QString &path) : Exception(QStringLiteral("Cannot open file %1").arg(path)) { }
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(QStringLiteral("Out of memory")) { }
    explicit EOutOfMemory(QString message) : Exception(std::move(message)) { }
};

// Floating-point failures of the print arithmetic.
class EZeroDivide : public Exception {
public:
    EZeroDivide() : Exception(QStringLiteral("Floating point division by zero")) { }
};
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception(QStringLiteral("Invalid floating point operation")) { }
};
class EOverflow : public Exception {
public:
    EOverflow() : Exception(QStringLiteral("Floating point overflow")) { }
};

class EListError : public Exception {
public:
    explicit EListError(int index) : Exception(QStringLiteral("List index out of bounds (%1)").arg(index)) { }
};

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class EPrinter : public Exception {
public:
    using Exception::Exception;
};

} // namespace kelmora
