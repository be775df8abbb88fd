/*
 * Reports which letters of a replacement the engine lacks and offers the replacement as the
 * built-in rows rewrite it, but only when that rewrite is certain to be what was meant. Letters
 * are compared after FoldCase, so each constant matches both cases.
 */
#include "engine_spelling.h"

#include "case_fold.h"
#include "dictionary_fix.h"
#include "effective_rules.h"

namespace {
constexpr unsigned char FoldedI = 0xB2, FoldedYi = 0xAF, FoldedYe = 0xAA, FoldedGhe = 0xA5;
constexpr unsigned char FoldedE = 0xDD, FoldedY = 0xDB, FoldedYo = 0xA8, FoldedHard = 0xDA;  // э ы ё ъ

unsigned char Folded(char c) { return static_cast<unsigned char>(FoldCase(c)); }
}  // namespace

// Returns the byte as written, not its folded form.
char FirstLetterTheEngineCannotRead(std::string_view text)
{
    for (const char c : text)
        if (const unsigned char folded = Folded(c);
            folded == FoldedI || folded == FoldedYi || folded == FoldedYe || folded == FoldedGhe)
            return c;
    return 0;
}

std::optional<std::string> ReplacementInEngineSpelling(std::string_view replacement)
{
    // Without і ї є ґ there is nothing to rewrite. A text whose built-in form depends on the
    // letters beside it is left as it is.
    if (FirstLetterTheEngineCannotRead(replacement) == 0 || !BuiltinFormIsCertain(replacement)) return std::nullopt;
    // Any of э ы ё ъ means the text is partly in the engine's spelling already, so rewriting it
    // could change letters meant as written.
    for (const char c : replacement)
        if (const unsigned char folded = Folded(c);
            folded == FoldedE || folded == FoldedY || folded == FoldedYo || folded == FoldedHard)
            return std::nullopt;
    return BuiltinRewrite(replacement);
}
