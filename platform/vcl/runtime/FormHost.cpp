/*
 * Keeps one process-wide, non-owning host pointer, null until set; setting replaces it.
 */
#include "platform/vcl/runtime/FormHost.h"

namespace vcl {

namespace {
TFormHost* InstalledHost = nullptr;
} // namespace

TFormHost* FormHost() { return InstalledHost; }
void SetFormHost(TFormHost* host) { InstalledHost = host; }

} // namespace vcl
