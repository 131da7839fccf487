#pragma once

#include <QString>

#include <string>

// A file-search pattern matched the way the original file search matches names: without regard
// to case, "*" for any run of characters, "?" for exactly one, and a final ".*" that may also
// match nothing at the end of the name (a missing extension), so "*.*" matches every name, with or without a dot.
class WildcardPattern
{
public:
    explicit WildcardPattern(const QString& pattern);

    bool matches(const QString& name) const;

private:
    static bool matchFolded(std::u32string_view pattern, std::u32string_view name);

    std::u32string m_pattern;
    bool m_matchesEverything = false;
};
