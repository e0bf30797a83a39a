// What the test servers need of the platform (test code only): sockets, temporary folders,
// the servers' Linux processes and a test certificate, for Linux or for Windows under Wine.
#pragma once

#if defined(_WIN32)
#include "test_platform_windows.h"
#else
#include "test_platform_linux.h"
#endif
