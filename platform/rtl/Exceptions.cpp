/*
 * Builds the base exception, moving the given text into FMessage.
 */
#include "platform/rtl/Exceptions.h"

#include <utility>

namespace rtl {

Exception::Exception(std::string message) : FMessage(std::move(message)) {}

} // namespace rtl
