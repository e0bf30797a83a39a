/* What mingw-w64 10's headers lack of Windows 8's thread power throttling, which ggml's
   processor backend uses to keep its worker threads off parked cores. Force-included into
   ggml's processor sources by the Windows build; newer headers define it themselves. */
#pragma once
#include <windows.h>
#ifndef THREAD_POWER_THROTTLING_CURRENT_VERSION
typedef struct _THREAD_POWER_THROTTLING_STATE {
  ULONG Version;
  ULONG ControlMask;
  ULONG StateMask;
} THREAD_POWER_THROTTLING_STATE;
#define THREAD_POWER_THROTTLING_CURRENT_VERSION 1
#define THREAD_POWER_THROTTLING_EXECUTION_SPEED 0x1
#endif
