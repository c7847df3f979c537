/*
 * Builds a hash from the embedded tab-separated caption table on first use and answers lookups
 * from it: one key's caption, or every bit caption stored as "Key#mask". The table lives in a
 * function-local static, so it is built once, even with concurrent first calls, and returned
 * pointers stay valid.
 */
#include "files/setting_captions.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace w5 {

namespace {

// Key, page, group, caption; one line per setting, as the pages show them.
const char* const kCaptions =
#include "files/setting_captions.inc"
    ;

const QHash<QString, TSettingCaption>& Captions() {
    static const QHash<QString, TSettingCaption> table = [] {
        QHash<QString, TSettingCaption> t;
        for (const QString& line : QString::fromUtf8(kCaptions).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            // Lines without exactly four fields are dropped; a repeated key keeps its last line,
            // since insert replaces.
            if (f.size() == 4) t.insert(f[0], {f[1], f[2], f[3]});
        }
        return t;
    }();
    return table;
}

} // namespace

const TSettingCaption* FindSettingCaption(const QString& Key) {
    const auto& t = Captions();
    const auto it = t.constFind(Key);
    return it == t.constEnd() ? nullptr : &*it;
}

std::vector<std::pair<uint16_t, const TSettingCaption*>> FindBitCaptions(const QString& Key) {
    std::vector<std::pair<uint16_t, const TSettingCaption*>> bits;
    const QString prefix = Key + QLatin1Char('#');
    const auto& t = Captions();
    for (auto it = t.constBegin(); it != t.constEnd(); ++it)
        if (it.key().startsWith(prefix)) bits.emplace_back(uint16_t(it.key().mid(prefix.size()).toUInt()), &it.value());
    // The hash has no order, so this sort puts the lowest mask first.
    std::sort(bits.begin(), bits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return bits;
}

} // namespace w5
