#pragma once
// The two WinEvent callbacks of the host, and the class name of a window.
#include <windows.h>

#include <string>

namespace grazeling::win::host {

// The global hooks' callback: queues desktop switches and whole-window notifications.
void CALLBACK global_win_event_proc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                    LONG child, DWORD thread, DWORD time);
// The desktop hooks' callback: queues notifications of the watched desktop window only.
void CALLBACK desktop_win_event_proc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                     LONG child, DWORD thread, DWORD time);

// The window's class name (at most 63 UTF-16 units, unpaired surrogates replaced); empty when
// it cannot be read.
std::string window_class_name(HWND window);

}  // namespace grazeling::win::host
