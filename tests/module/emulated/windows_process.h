// The emulated Windows process as a whole: the CPU and memory (Process), the
// heap, the loaded images, the stand-in libraries, the current directory and
// the process's files and handles. Loading follows the Windows loader
// (loader.cpp); the stand-ins live in files named for their concern.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "heap.h"
#include "process.h"

namespace emu {

// The loader refused an image, as LoadLibrary fails on Windows.
struct LoadRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Image {
    std::string name;  // file name, lower case
    std::string path;  // where it was read from
    std::uint32_t base = 0, size = 0, preferred_base = 0, entry = 0;
    bool dll = true;
    std::map<std::string, std::uint32_t> exports;
    std::vector<std::uint32_t> tls_callbacks;
    std::uint32_t tls_slot = 0;  // index into each thread's TLS pointer array
    bool has_tls = false;
    std::uint32_t tls_start = 0, tls_end = 0, tls_zero_fill = 0;
    int references = 1;
    bool attached = false;
};

// A library whose routines are written in C++ (KERNEL32, msvcrt, ...) or by a test.
struct StandinLibrary {
    std::map<std::string, Standin> routines;
    std::map<std::string, std::uint32_t> data;  // exported data: its guest address
    // Unknown names still bind (calling one stops the run, naming it) for the
    // system's libraries; for any other, a missing name refuses the load.
    bool binds_any_name = false;
    std::uint32_t base = 0;  // a pseudo-handle, so GetModuleHandle can answer
    int references = 0;
    bool loaded = false;  // in the process; system libraries always are
};

// A file as msvcrt keeps it: a FILE record in guest memory and a descriptor.
struct GuestFile {
    std::FILE* host = nullptr;  // null for the console streams
    int fd = -1;
    std::string name;
    bool text_mode = true;
    bool writable = false;
    bool eof = false, error = false;
    int pushed_back = -1;
};

struct WindowsProcess {
    explicit WindowsProcess(std::string current_directory);
    ~WindowsProcess();

    Process process;
    Heap heap;

    std::string current_directory;      // a real directory: the process's current one
    std::string application_directory;  // where the program's libraries are found
    std::vector<Image> images;
    std::map<std::string, StandinLibrary> libraries;  // by lower-case name
    std::uint32_t next_image_base = ImageArea;
    std::uint32_t exe_base = 0;

    // What the stand-ins saw, in order: "open qorZQUkr.dic", "profile .\qorzq.ini", ...
    std::vector<std::string> events;
    std::vector<std::string> writes;  // every attempt to write a file, create or change one

    // msvcrt's files: FILE record address -> file.
    std::map<std::uint32_t, GuestFile> files;
    std::uint32_t iob = 0;  // _iob: stdin, stdout, stderr
    std::string standard_input;
    std::size_t standard_input_read = 0;
    std::string standard_output, standard_error;
    bool standard_output_is_console = false;
    std::u16string console_output;
    int next_fd = 3;

    // KERNEL32 handles that are open: handle -> what it is.
    std::map<std::uint32_t, std::string> handles;
    std::uint32_t next_handle = 0x1000;
    std::vector<std::uint32_t> tls_in_use;  // dynamic TLS slots (TlsAlloc)
    std::uint32_t implicit_tls_slots = 0;

    // The program's command line (for ukrtts.exe and host.exe).
    std::u16string command_line;
    std::uint16_t ui_language = 0x0409;  // the user's display language: English (United States)
    std::vector<std::uint32_t> exit_handlers;  // _onexit

    // Host path of a name as the guest gives it, against the current directory.
    std::string HostPath(const std::string& guest_name) const;
    std::string HostPath(const std::u16string& guest_name) const;

    StandinLibrary& Library(const std::string& name);
    Image* FindImage(std::uint32_t address_inside);
    Image* FindImageByName(const std::string& name);
};

// Loads a DLL by name or path (the application directory, then the stand-in
// libraries) with its imports, runs its TLS callbacks and entry point.
// Returns its base. Throws LoadRefused.
std::uint32_t LoadLibrary(WindowsProcess& w, const std::string& name);
// The program, mapped and bound but not started; returns its entry point.
std::uint32_t LoadProgram(WindowsProcess& w, const std::string& path);
// Runs a loaded program's entry point to its exit; returns the exit code.
int RunProgram(WindowsProcess& w, std::uint32_t entry);
// Decrements the references; at zero the entry point sees the detach.
bool FreeLibrary(WindowsProcess& w, std::uint32_t base);
// GetProcAddress: 0 when the name is not exported.
std::uint32_t ExportAddress(WindowsProcess& w, std::uint32_t base, const std::string& name);
// The base of a loaded library by name (GetModuleHandle), 0 when not loaded.
std::uint32_t ModuleHandle(WindowsProcess& w, const std::string& name);

// A new thread: its environment and implicit TLS; the libraries see the
// attach when notify is set (a thread started after they loaded).
std::size_t StartThread(WindowsProcess& w, bool notify = true);
void EndThread(WindowsProcess& w, std::size_t thread);

// The stand-in libraries, each set up by the file named for its concern.
void AddThreadStandins(WindowsProcess& w);    // TLS, critical sections, semaphores, errors
void AddModuleStandins(WindowsProcess& w);    // module handles, libraries, virtual memory
void AddProfileStandins(WindowsProcess& w);   // GetPrivateProfileIntA
void AddFileStandins(WindowsProcess& w);      // msvcrt's files and console streams
void AddMemoryStandins(WindowsProcess& w);    // malloc family
void AddStringStandins(WindowsProcess& w);    // mem*, str*, wcs*, locale
void AddStartupStandins(WindowsProcess& w);   // program start-up, exit, command line, abort

// The profile reader's rules, for its own tests.
int ReadProfileInt(const std::string& host_path, const std::string& section, const std::string& key,
                   int default_value, bool* found_file = nullptr);

// printf-family formatting over guest memory (arguments from a va_list address).
std::string FormatGuest(Process& p, const std::string& format, std::uint32_t va_list);

std::string Lower(std::string s);
std::string Utf8(const std::u16string& s);
std::u16string Utf16(const std::string& utf8);

}  // namespace emu
