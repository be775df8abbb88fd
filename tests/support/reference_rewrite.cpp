/*
 * Gives a plain model of the rewriting. The text is wrapped in spaces, and each rule in turn
 * replaces every case-insensitive match, left to right and without overlap. Matches are found in
 * folded copies, while unmatched bytes are copied from the original, so they keep their case.
 */
#include "reference_rewrite.h"

#include "case_fold.h"

std::string ReferenceReplaceAllFolded(std::string_view text, std::string_view folded_text,
                                      std::string_view folded_pattern, std::string_view replacement)
{
    std::string result;
    result.reserve(text.size());
    std::string_view rest = text;
    std::string_view search = folded_text;
    // Empty text gives an empty result.
    while (!search.empty()) {
        // An empty pattern matches nothing, and the text comes through unchanged.
        const std::size_t k = folded_pattern.empty() ? std::string_view::npos : search.find(folded_pattern);
        if (k == std::string_view::npos) {
            result.append(rest);
            break;
        }
        result.append(rest.substr(0, k));
        result.append(replacement);
        // Both views advance by the same amount, which needs the folded text to be as long as the
        // text. Matches never overlap: "aaa" with pattern "aa" and replacement "x" gives "xa".
        rest.remove_prefix(k + folded_pattern.size());
        search.remove_prefix(k + folded_pattern.size());
    }
    return result;
}

std::string ReferenceReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                          std::string_view replacement)
{
    return ReferenceReplaceAllFolded(text, FoldCase(text), FoldCase(pattern), replacement);
}

std::string ReferenceRewrite(const RuleList& list, std::string_view text)
{
    // Every rule sees the wrapped text, so patterns with a space at each end can match the first
    // and last words.
    std::string working = " " + std::string(text) + " ";
    for (const ReplacementRule& rule : list.rules)
        working = ReferenceReplaceAllIgnoreCase(working, rule.pattern, rule.replacement);
    return working;
}
