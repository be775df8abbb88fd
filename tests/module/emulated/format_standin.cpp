// msvcrt's printf formatting over guest memory: the conversions the
// programs here use (c d i u x X o s p %, flags, width, precision, the h, l
// and I64 sizes). Any other conversion stops the run rather than print
// something msvcrt would not.
#include <cstdio>

#include "windows_process.h"

namespace emu {

// Reads each argument as one 4-byte slot from guest memory, starting at the address `va_list`. It
// rebuilds every directive so the host's `snprintf` can print it, and appends literal text as it
// is.
std::string FormatGuest(Process& p, const std::string& format, std::uint32_t va_list)
{
    std::string out;
    const auto next = [&]() {
        const std::uint32_t v = p.Read32(va_list);
        va_list += 4;
        return v;
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        std::string directive = "%";
        ++i;
        while (i < format.size() && std::string("-+ #0").find(format[i]) != std::string::npos) directive += format[i++];
        if (i < format.size() && format[i] == '*') {
            directive += std::to_string(static_cast<std::int32_t>(next()));
            ++i;
        }
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) directive += format[i++];
        if (i < format.size() && format[i] == '.') {
            directive += format[i++];
            if (i < format.size() && format[i] == '*') {
                directive += std::to_string(static_cast<std::int32_t>(next()));
                ++i;
            }
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) directive += format[i++];
        }
        bool wide64 = false;
        // I64 and ll take two slots, low word first. The h and l sizes are skipped, since every
        // other integer here fills one 32-bit slot.
        if (format.compare(i, 3, "I64") == 0 || format.compare(i, 2, "ll") == 0) {
            wide64 = true;
            i += format[i] == 'I' ? 3 : 2;
        } else if (i < format.size() && (format[i] == 'l' || format[i] == 'h')) {
            ++i;
        }
        // A format ending right after '%' or inside the directive stops the run.
        if (i >= format.size()) throw RunStopped("printf format ends inside a conversion: " + format);
        const char conversion = format[i];
        char buffer[512];
        switch (conversion) {
        case '%': out += '%'; break;
        case 'c': std::snprintf(buffer, sizeof buffer, (directive + "c").c_str(), static_cast<int>(next())); out += buffer; break;
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            if (wide64) {
                const std::uint64_t low = next(), high = next();
                std::snprintf(buffer, sizeof buffer, (directive + "ll" + conversion).c_str(), (high << 32) | low);
            } else if (conversion == 'd' || conversion == 'i') {
                // d and i are read as signed, so 0xFFFFFFFD prints -3, while u, x, X and o print
                // the slot as unsigned.
                std::snprintf(buffer, sizeof buffer, (directive + conversion).c_str(), static_cast<std::int32_t>(next()));
            } else {
                std::snprintf(buffer, sizeof buffer, (directive + conversion).c_str(), next());
            }
            out += buffer;
            break;
        // `%p` ignores flags and width and always prints eight uppercase hex digits.
        case 'p': std::snprintf(buffer, sizeof buffer, "%08X", next()); out += buffer; break;
        case 's': {
            const std::uint32_t address = next();
            // A null string argument prints "(null)".
            const std::string text = address ? p.ReadText(address) : "(null)";
            // The buffer holds the text plus 512 bytes of padding room, and the length `snprintf`
            // returns trims it.
            std::string formatted(text.size() + 512, '\0');
            formatted.resize(static_cast<std::size_t>(
                std::snprintf(formatted.data(), formatted.size(), (directive + "s").c_str(), text.c_str())));
            out += formatted;
            break;
        }
        default: throw RunStopped(std::string("printf conversion %") + conversion + " has no stand-in");
        }
    }
    return out;
}

}  // namespace emu
