#pragma once
// Everything of platform/async in one include.
#include "platform/async/DispatcherQueue.h"
#include "platform/async/DispatcherTimer.h"
#include "platform/async/EventToken.h"
#include "platform/async/FireAndForget.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/async/Resume.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/ThreadPoolTimer.h"
#include "platform/async/TimeSpan.h"
#include "platform/async/UnhandledException.h"
#include "platform/async/WeakRef.h"
