// A program's start and end: msvcrt's start-up calls (arguments, modes,
// initialiser tables), exit and its handlers, abort; KERNEL32's and
// SHELL32's command line, and the user's display language. abort() and _amsg_exit() end the host's process:
// here they stop the run and say so.
#include "cp1251.h"
#include "standin_registry.h"

namespace emu {

namespace {

// The command line split as Windows splits it for argv.
std::vector<std::u16string> SplitCommandLine(const std::u16string& line)
{
    // Splits in two passes: the program name is taken up to the first blank, or between quotes
    // with backslashes kept as they are, and each later argument follows the backslash and quote
    // rules below. A line that ends in blanks adds no empty argument.
    std::vector<std::u16string> args;
    std::size_t i = 0;
    // The program name: up to a blank, or between quotes; no escapes.
    std::u16string program;
    if (i < line.size() && line[i] == u'"') {
        for (++i; i < line.size() && line[i] != u'"'; ++i) program += line[i];
        if (i < line.size()) ++i;
    } else {
        for (; i < line.size() && line[i] != u' ' && line[i] != u'\t'; ++i) program += line[i];
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        for (; i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t')); ++i) {
            // A run of backslashes before a quote is halved, and an odd run also yields a literal
            // quote. For example, two backslashes and a quote give one backslash and open a quoted
            // part, so a\\"b c" d splits into a\b c and d.
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == u'"') {
                arg.append(backslashes / 2, u'\\');
                if (backslashes % 2) arg += u'"';
                else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') arg += u'"', ++i;
                else quoted = !quoted;
            } else {
                // Backslashes that are not before a quote are kept as they are, so a\\b stays
                // a\\b.
                arg.append(backslashes, u'\\');
                if (i >= line.size()) break;
                if (!quoted && (line[i] == u' ' || line[i] == u'\t')) break;
                arg += line[i];
            }
        }
        // An argument written only as "" still reaches this point and is pushed as an empty
        // string.
        args.push_back(arg);
    }
    return args;
}

// Each UTF-16 unit is converted to CP1251 on its own, through UTF-8, and any unit that fails
// becomes "?".
std::string Ansi(const std::u16string& text)
{
    std::string out;
    for (char16_t ch : text) {
        std::string one;
        out += Cp1251FromUtf8(Utf8(std::u16string(1, ch)), one).ok ? one : "?";
    }
    return out;
}

}  // namespace

void AddStartupStandins(WindowsProcess& w)
{
    constexpr char m[] = "msvcrt.dll", k[] = "kernel32.dll";
    Process& p = w.process;

    // abort and _amsg_exit never return: the RunStopped they throw ends the whole run.
    Cdecl(w, m, "abort", [](StandinCall&) -> std::uint64_t {
        throw RunStopped("abort() was called: the host's process ends");
    });
    Cdecl(w, m, "_amsg_exit", [](StandinCall& c) -> std::uint64_t {
        throw RunStopped("_amsg_exit(" + std::to_string(c.arg(0)) + ") was called: the host's process ends");
    });
    // Handlers run newest first. Each one is popped before it is called, so it runs only once even
    // if it calls exit itself.
    const auto run_exit_handlers = [&w] {
        while (!w.exit_handlers.empty()) {
            const std::uint32_t handler = w.exit_handlers.back();
            w.exit_handlers.pop_back();
            w.process.Call(handler, {});
        }
    };
    // exit runs the handlers and then throws ProgramExited with its code, so the guest never gets
    // control back.
    Cdecl(w, m, "exit", [run_exit_handlers](StandinCall& c) -> std::uint64_t {
        run_exit_handlers();
        throw ProgramExited{static_cast<int>(c.arg(0))};
    });
    Cdecl(w, m, "_cexit", [run_exit_handlers](StandinCall&) -> std::uint64_t {
        run_exit_handlers();
        return 0;
    });
    Cdecl(w, m, "_onexit", [&w](StandinCall& c) -> std::uint64_t {
        w.exit_handlers.push_back(c.arg(0));
        return c.arg(0);
    });
    // Walks the pointer table from arg 0 up to arg 1, which is not included, 4 bytes at a time,
    // and skips null entries. For example, 0x1000 to 0x100C gives three entries.
    Cdecl(w, m, "_initterm", [&p](StandinCall& c) -> std::uint64_t {
        for (std::uint32_t at = c.arg(0); at < c.arg(1); at += 4)
            if (const std::uint32_t routine = p.Read32(at)) p.Call(routine, {});
        return 0;
    });
    // These are accepted and do nothing; each returns 0.
    for (const char* name : {"_lock", "_unlock", "__set_app_type", "__setusermatherr", "signal"})
        Cdecl(w, m, name, [](StandinCall&) -> std::uint64_t { return 0; });

    const std::uint32_t mode_cells = p.Reserve(8);  // _fmode, _commode: text, no commit
    Cdecl(w, m, "__p__fmode", [mode_cells](StandinCall&) -> std::uint64_t { return mode_cells; });
    Cdecl(w, m, "__p__commode", [mode_cells](StandinCall&) -> std::uint64_t { return mode_cells + 4; });
    const std::uint32_t environment = p.Reserve(8);  // an empty environment
    const std::uint32_t environment_cell = p.Reserve(4);
    p.Write32(environment_cell, environment);
    // The __initenv export is a cell that holds the same empty environment that __getmainargs
    // hands out as envp.
    w.Library(m).data["__initenv"] = environment_cell;
    const std::uint32_t command_line_cell = p.Reserve(4);
    Cdecl(w, m, "__p__acmdln", [&w, &p, command_line_cell](StandinCall&) -> std::uint64_t {
        // The ANSI copy is built on the first call only, and later calls return the same cell.
        if (!p.Read32(command_line_cell)) p.Write32(command_line_cell, p.PutText(Ansi(w.command_line)));
        return command_line_cell;
    });
    // Writes argc, argv and envp through the three pointers in args 0 to 2. argv gets one slot
    // more than there are arguments.
    Cdecl(w, m, "__getmainargs", [&w, &p, environment](StandinCall& c) -> std::uint64_t {
        const auto args = SplitCommandLine(w.command_line);
        const std::uint32_t argv = p.Reserve(4 * static_cast<std::uint32_t>(args.size() + 1));
        for (std::size_t i = 0; i < args.size(); ++i) p.Write32(argv + 4 * static_cast<std::uint32_t>(i), p.PutText(Ansi(args[i])));
        p.Write32(c.arg(0), static_cast<std::uint32_t>(args.size()));
        p.Write32(c.arg(1), argv);
        p.Write32(c.arg(2), environment);
        return 0;
    });

    Stdcall(w, k, "SetUnhandledExceptionFilter", 1, [](StandinCall&) -> std::uint64_t { return 0; });
    // Zeroes the 68-byte structure and then sets its first field, the size, to 68.
    Stdcall(w, k, "GetStartupInfoA", 1, [&p](StandinCall& c) -> std::uint64_t {
        const std::vector<std::uint8_t> zeros(68, 0);
        p.Write(c.arg(0), zeros.data(), zeros.size());
        p.Write32(c.arg(0), 68);
        return 0;
    });
    Stdcall(w, k, "GetCommandLineW", 0, [&w, &p](StandinCall&) -> std::uint64_t { return p.PutWide(w.command_line); });
    Stdcall(w, k, "GetUserDefaultUILanguage", 0, [&w](StandinCall&) -> std::uint64_t { return w.ui_language; });
    Stdcall(w, k, "LocalFree", 1, [](StandinCall&) -> std::uint64_t { return 0; });
    // Writes the count through arg 1 and returns the array. LocalFree does nothing, so the array
    // stays readable after the guest frees it.
    Stdcall(w, "shell32.dll", "CommandLineToArgvW", 2, [&p](StandinCall& c) -> std::uint64_t {
        const auto args = SplitCommandLine(c.wide(0));
        const std::uint32_t argv = p.Reserve(4 * static_cast<std::uint32_t>(args.size() + 1));
        for (std::size_t i = 0; i < args.size(); ++i) p.Write32(argv + 4 * static_cast<std::uint32_t>(i), p.PutWide(args[i]));
        p.Write32(c.arg(1), static_cast<std::uint32_t>(args.size()));
        return argv;
    });
}

}  // namespace emu
