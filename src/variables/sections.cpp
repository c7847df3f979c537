/*
 * Maps each section to its text and back through a name table built from the same W5_SECTIONS list
 * as the enumeration, so both share order and count.
 */
#include "variables/sections.h"

#include <array>

namespace w5 {
namespace {
constexpr std::array<const char*, SectionNameCount> kSectionEnumNames = {
#define W5_NAME_ITEM(n) #n,
    W5_SECTIONS(W5_NAME_ITEM)
#undef W5_NAME_ITEM
};
} // namespace

QString SectionNameText(TSectionName Section) {
    const int i = static_cast<int>(Section);
    if (i <= 0 || i >= SectionNameCount) return {};
    // Adding 2 skips the "sn" prefix.
    return QString::fromLatin1(kSectionEnumNames[i] + 2);
}

std::optional<TSectionName> SectionNameFromText(const QString& Text) {
    for (int i = 0; i < SectionNameCount; ++i)
        if (SectionNameText(static_cast<TSectionName>(i)) == Text) return static_cast<TSectionName>(i);
    return std::nullopt;
}

} // namespace w5
