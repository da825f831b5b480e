#pragma once
// The core library's failures: halvo::Exception with its fixed message buffer,
// the chain of error details (halvo::ErrorInfo) formatted into it, and the
// failure report written to the "exception" log channel before a throw.
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>
#include <typeinfo>

namespace halvo {

// Where a failure was raised; built at the throw site.
struct SourceLocation {
  const char* file;
  int32_t line;
  const char* function;
};

#define HALVO_SOURCE_LOCATION (::halvo::SourceLocation{__FILE__, __LINE__, __PRETTY_FUNCTION__})

// One link of a chain of details. Links are locals at the throw site that
// point at each other; none owns another.
class ErrorInfo {
 public:
  explicit ErrorInfo(const char* context = nullptr, ErrorInfo* next = nullptr);
  virtual ~ErrorInfo();
  // Writes the inner links, then " ('<context>')" when the context is set and
  // not empty. Returns the number of characters written (the terminator not
  // counted); a null buffer or size 0 writes nothing and gives 0.
  virtual int format(char* buffer, int size) const;

  const char* context;
  ErrorInfo* next;
};

// A fixed text, followed by the inner links and the own context.
class TextualErrorInfo : public ErrorInfo {
 public:
  explicit TextualErrorInfo(const char* text, const char* context = nullptr,
                            ErrorInfo* next = nullptr);
  int format(char* buffer, int size) const override;

  const char* text;
};

// A system error code (the calling thread's last error when given 0), written
// as the system's sentence for it.
class SystemErrorInfo : public ErrorInfo {
 public:
  explicit SystemErrorInfo(uint32_t code = 0, const char* context = nullptr,
                           ErrorInfo* next = nullptr);
  // 0 reads the calling thread's last error at this moment.
  void set_code(uint32_t code);
  uint32_t code() const { return code_; }
  int format(char* buffer, int size) const override;

 private:
  uint32_t code_;
};

// Formats the chain into a local buffer of 4096 characters and writes it.
std::ostream& operator<<(std::ostream& out, const ErrorInfo& chain);
// The location text of a failure report: "<file>(<line>) : " when the file is
// set and not empty, then "<function> : " when the function is set and not empty.
std::ostream& operator<<(std::ostream& out, const SourceLocation& location);

// The readable name of a type as the run-time type information presents it:
// classes as "class <qualified name>", other types by their plain name.
std::string readable_type_name(const std::type_info& type);
// The same into a buffer: at most size - 1 characters and a terminator.
// Returns the characters written.
int readable_type_name(const std::type_info& type, char* buffer, int size);

class Exception : public std::exception {
 public:
  static constexpr int message_size = 2048;

  // An empty message: what() reports the dynamic type's readable name.
  Exception();
  // A null or empty text leaves the message empty; longer texts are cut to
  // 2047 characters.
  explicit Exception(const char* message);
  // The chain is formatted into the message now, so it need not outlive this.
  explicit Exception(const ErrorInfo& chain);
  Exception(const Exception& other);
  Exception& operator=(const Exception& other);
  ~Exception() override;

  const char* what() const noexcept override;

 protected:
  // Fills an empty message on the first what(); the buffer holds message_size
  // characters. The default writes the readable name of the dynamic type.
  virtual void fill_message(char* buffer) const;

 private:
  mutable char message_[message_size];
};

// Logs the failure's type, location and message on the "exception" channel.
// Always false: the caller goes on and throws.
bool report_failure(const SourceLocation& location, const std::exception& failure);

// Throws halvo::Exception with the message; reports nothing.
[[noreturn]] void throw_exception(const char* message);

// Reports and throws in the documented order: report_failure(location, e),
// then throw a copy of e.
#define HALVO_THROW(exception_expr)                             \
  do {                                                          \
    auto halvo_exc_ = (exception_expr);                         \
    ::halvo::report_failure(HALVO_SOURCE_LOCATION, halvo_exc_); \
    throw halvo_exc_;                                           \
  } while (0)

}  // namespace halvo
