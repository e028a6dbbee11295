#pragma once
// Names the calling thread for debuggers and crash reports (Windows only).

namespace grazeling::win {

// Does nothing where the system lacks SetThreadDescription.
void name_this_thread(const wchar_t* name);

}  // namespace grazeling::win
