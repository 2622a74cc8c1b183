#pragma once

// The user and shell part of the platform on Qt 6, one header per facility:
// windows and their procedure chains, the message queue and loop, timers,
// metrics, colours and the cursor, icon images, the notification area and the
// end of a session.

#include "platform/win32/user/Colors.h"
#include "platform/win32/user/Cursor.h"
#include "platform/win32/user/DispatchGuard.h"
#include "platform/win32/user/Icons.h"
#include "platform/win32/user/MessageLoop.h"
#include "platform/win32/user/MessageQueue.h"
#include "platform/win32/user/Messages.h"
#include "platform/win32/user/Metrics.h"
#include "platform/win32/user/Session.h"
#include "platform/win32/user/Shell.h"
#include "platform/win32/user/Timers.h"
#include "platform/win32/user/WindowProcedures.h"
#include "platform/win32/user/Windows.h"
