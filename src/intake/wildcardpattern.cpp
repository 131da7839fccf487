#include "intake/wildcardpattern.h"

namespace {

// Code points folded to one case, so "?" takes a character outside the Basic Multilingual Plane
// as one character.
std::u32string folded(const QString& text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        out.push_back(QChar::toCaseFolded(c));
    }
    return out;
}

} // namespace

WildcardPattern::WildcardPattern(const QString& pattern)
    : m_pattern(folded(pattern))
{
    m_matchesEverything = m_pattern.find_first_not_of(U'*') == std::u32string::npos && !m_pattern.empty();
    if (m_pattern == U"*.*") {
        m_matchesEverything = true;
    }
}

bool WildcardPattern::matches(const QString& name) const
{
    if (m_matchesEverything) {
        return true;
    }
    const std::u32string text = folded(name);
    if (matchFolded(m_pattern, text)) {
        return true;
    }
    // "name.*" also takes "name": the extension may be missing altogether.
    const std::u32string_view pattern(m_pattern);
    if (pattern.size() >= 2 && pattern.ends_with(U".*")) {
        return matchFolded(pattern.substr(0, pattern.size() - 2), text);
    }
    return false;
}

bool WildcardPattern::matchFolded(std::u32string_view pattern, std::u32string_view name)
{
    // Greedy matching with one backtrack point: the last "*" seen. Linear in practice and never
    // worse than pattern length times name length.
    size_t p = 0;
    size_t n = 0;
    size_t starAt = std::u32string_view::npos;
    size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || (pattern[p] != U'*' && pattern[p] == name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::u32string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') {
        ++p;
    }
    return p == pattern.size();
}
