/*
 * Stores names with their attribute values and hands them out by 1-based index, throwing
 * std::out_of_range outside the valid range.
 */
#include "intake/namelist.h"

#include <stdexcept>

void NameList::append(const QString& name, int attributes)
{
    m_entries.push_back({name, attributes});
}

QString NameList::at(int index) const
{
    // Index 0 is readable only while the list is empty, as the placeholder's empty name. On a
    // non-empty list, index 0 falls through and throws.
    if (index == 0 && isPlaceholder()) {
        return QString();
    }
    if (index < 1 || index > upperIndex()) {
        throw std::out_of_range("Subscript out of range");
    }
    // Callers count from 1 and the vector from 0, so index 3 reads element 2.
    return m_entries[static_cast<size_t>(index - 1)].name;
}

int NameList::attributesAt(int index) const
{
    // There is no placeholder case here, so index 0 always throws.
    if (index < 1 || index > upperIndex()) {
        throw std::out_of_range("Subscript out of range");
    }
    return m_entries[static_cast<size_t>(index - 1)].attributes;
}
