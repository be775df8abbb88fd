/*
 * Sizes out for the worst case, runs the active built-in pass into it, and trims it to the bytes
 * written.
 */
#include "builtin_rewrite.h"

#include "builtin_pass.h"
#include "search_path.h"

bool WrapAndApplyBuiltinRules(std::string_view text, ByteBuffer& out) noexcept
{
    using namespace builtin_pass;
    const std::size_t size = text.size();
    // Larger texts could need more room than the buffer can hold.
    if (size > (ByteBuffer::MaxSize() - CopySlack - 2) / MaxGrowth) return false;
    if (!out.resize_for_overwrite(Room(size))) return false;
    out.truncate(ActiveSearchPath->apply_builtin_rules(reinterpret_cast<const unsigned char*>(text.data()), size,
                                                       out.data()));
    return true;
}
