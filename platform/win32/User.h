#pragma once

// The user and shell part of the platform on Qt 6, one header per facility:
// windows and their procedure chains, the message queue and loop, timers,
// metrics, colours and the cursor, icon images, the notification area and the
// end of a session.

#include "platform/win32/Colors.h"
#include "platform/win32/Cursor.h"
#include "platform/win32/DispatchGuard.h"
#include "platform/win32/Icons.h"
#include "platform/win32/MessageLoop.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Metrics.h"
#include "platform/win32/Session.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Timers.h"
#include "platform/win32/WindowProcedures.h"
#include "platform/win32/Windows.h"
