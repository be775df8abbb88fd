// The worked example of the built-in rules, the building block of the large
// texts: no rule reaches across a space in it, so a text of many copies, each
// followed by a space or a line feed, rewrites to as many rewritten copies.
#pragma once

#include <string>

#include "fixtures.h"

inline const std::string WorkedSentence = W("Цього тижня Олесь читає цікаву книжку про ґанок");
inline const std::string RewrittenWorkedSentence = W("дсёго тыжня Олэсь чытаййе дсикаву кныжку про гганок");

inline std::string Times(std::string_view unit, std::size_t count)
{
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
}
