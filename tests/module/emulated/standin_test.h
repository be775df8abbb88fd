// What the stand-ins' own tests share: a process and a call of a stand-in
// through its import thunk, as guest code calls it.
#pragma once

#include <gtest/gtest.h>

#include "fixtures.h"
#include "windows_process.h"

namespace emu {

class StandinTest : public testing::Test {
protected:
    TempDir dir;
    WindowsProcess w{dir.path};
    Process& p = w.process;

    CallResult CallStandin(const char* library, const char* name, const std::vector<std::uint32_t>& args)
    {
        const std::uint32_t routine = ExportAddress(w, w.Library(library).base, name);
        if (!routine) throw std::runtime_error(std::string("no stand-in ") + library + "!" + name);
        return p.Call(routine, args);
    }
    std::uint32_t Kernel32(const char* name, const std::vector<std::uint32_t>& args)
    {
        const CallResult r = CallStandin("kernel32.dll", name, args);
        EXPECT_EQ(r.stack_removed, 4 * args.size()) << name << " removes its arguments";
        return r.eax;
    }
    std::uint32_t Msvcrt(const char* name, const std::vector<std::uint32_t>& args)
    {
        const CallResult r = CallStandin("msvcrt.dll", name, args);
        EXPECT_EQ(r.stack_removed, 0u) << name << " leaves its arguments to the caller";
        return r.eax;
    }
};

}  // namespace emu
