// How a stand-in file adds its routines: by library, name and calling
// convention (KERNEL32's are stdcall and remove their arguments, msvcrt's
// are cdecl).
#pragma once

#include <algorithm>
#include <string>

#include "windows_process.h"

namespace emu {

inline void Stdcall(WindowsProcess& w, const char* library, const std::string& name, unsigned args,
                    StandinRoutine routine)
{
    w.Library(library).routines[name] = Standin{std::move(routine), 4 * args, true};
}

inline void Cdecl(WindowsProcess& w, const char* library, const std::string& name, StandinRoutine routine)
{
    w.Library(library).routines[name] = Standin{std::move(routine), 0, false};
}

inline void SetLastError(WindowsProcess& w, std::uint32_t code)
{
    w.process.Write32(w.process.CurrentThread().teb + TebLastError, code);
}

std::string GuestApplicationPath(const std::string& file);

}  // namespace emu
