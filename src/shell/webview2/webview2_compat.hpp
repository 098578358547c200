#pragma once
// Lets mingw-w64's g++ use the WebView2 SDK's WebView2.h, which is written
// for MSVC. Include this before <WebView2.h>, with
//  - src/shell/webview2/compat on the include path, for the EventToken.h
//    that WebView2.h names and mingw-w64 spells eventtoken.h;
//  - the SDK's build/native/include as a system directory, so g++ keeps quiet
//    about its "#pragma warning" lines;
//  - -luuid (IID_IUnknown and the other base IIDs) at link time. No loader
//    library is linked: the host loads WebView2Loader.dll at run time
//    (loader.hpp). The SDK's static loader library does not link with
//    mingw-w64 anyway: its IIDs collide with the header's.
// WebView2.h itself supplies the MIDL macros that mingw-w64's headers lack
// (the XFG virtual-call marker and the rest). WebView2EnvironmentOptions.h
// does not build: it needs WRL's wrl/implements.h, which mingw-w64 lacks.
#include <windows.h>

// g++ ignores MSVC's uuid attribute on interfaces, so __uuidof(I) -- and
// with it IID_PPV_ARGS and Microsoft::WRL::ComPtr::As -- works only for
// interfaces given a GUID this way. Use at global scope after <WebView2.h>, once per
// interface: ORLIX_WEBVIEW2_UUIDOF(ICoreWebView2)
#define ORLIX_WEBVIEW2_UUIDOF(type)                                                      \
    template <> inline const GUID& __mingw_uuidof<type>() { return IID_##type; }        \
    template <> inline const GUID& __mingw_uuidof<type*>() { return IID_##type; }
