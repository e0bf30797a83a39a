// mingw-w64 names this header in lower case; the WebView2 header includes it as EventToken.h.
#pragma once
#include <eventtoken.h>
