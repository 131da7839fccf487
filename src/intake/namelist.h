#pragma once

#include <QString>

#include <vector>

// The file lister's result: the names of the qualifying files of one folder (no folder part),
// numbered from 1 to upperIndex(). When no file qualifies it holds a single empty name at index
// 0 and upperIndex() is 0, so a caller that runs from 1 to upperIndex() reads nothing.
//
// Each name keeps the attribute value read when the file passed the open test, so the caller's
// attribute rule needs no second look at the file.
class NameList
{
public:
    void append(const QString& name, int attributes);

    bool isPlaceholder() const { return m_entries.empty(); }
    int lowerIndex() const { return isPlaceholder() ? 0 : 1; }
    int upperIndex() const { return static_cast<int>(m_entries.size()); }

    // The name at `index` (lowerIndex() to upperIndex()); index 0 of the placeholder is empty.
    QString at(int index) const;
    int attributesAt(int index) const;

private:
    struct Entry
    {
        QString name;
        int attributes = 0;
    };
    std::vector<Entry> m_entries;
};
