#pragma once

#include <functional>
#include <string>

// Exceptions that reach an event from Qt, where none may pass.
namespace vcl {

class TObject;

// Hands the exception being handled (call it inside a catch block) to the
// installed handler: the application object's, while there is one (see
// TApplication::HandleException). Without a handler the report goes to the
// standard error stream.
void HandleEventException(TObject* sender);

// The application object installs its handler while it is the global one;
// an empty handler puts the standard error stream back.
using TEventExceptionHandler = std::function<void(TObject* sender)>;
void SetEventExceptionHandler(TEventExceptionHandler handler);

// The message of the exception being handled (call it inside a catch block).
std::string CurrentExceptionMessage();
// The text of a report: message with a full stop appended when its last
// character sorts after "."; an empty message stays empty.
std::string ExceptionReportText(const std::string& message);

} // namespace vcl
