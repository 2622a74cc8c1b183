#include "platform/vcl/runtime/EventExceptions.h"

#include "platform/rtl/Exceptions.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace vcl {

namespace {

TEventExceptionHandler& Handler() {
  static TEventExceptionHandler handler;
  return handler;
}

} // namespace

// The message of the exception being handled.
std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const rtl::Exception& error) {
    return error.Message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unbekannte Ausnahme";
  }
}

std::string ExceptionReportText(const std::string& message) {
  // The last byte decides: a character beyond ASCII ends in a byte above
  // 0x7F, which sorts after "." as the character itself does.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
    return message + ".";
  }
  return message;
}

void SetEventExceptionHandler(TEventExceptionHandler handler) { Handler() = std::move(handler); }

void HandleEventException(TObject* sender) {
  if (Handler()) {
    Handler()(sender);
    return;
  }
  if (std::current_exception()) {
    std::fprintf(stderr, "%s\n", ExceptionReportText(CurrentExceptionMessage()).c_str());
  }
}

} // namespace vcl
