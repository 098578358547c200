// WebView2.h includes "EventToken.h"; mingw-w64 ships the header as
// eventtoken.h, which a case-sensitive file system does not find by the
// other spelling. The build puts this directory on the include path.
#pragma once
#include <eventtoken.h>
