#pragma once
// Puts the program back into English when a test that switches languages ends, passed or failed,
// so that the next test starts in the language it expects.

#include "services/common.h"

namespace w5::test {

struct TBackToEnglish {
    TBackToEnglish() = default;
    TBackToEnglish(const TBackToEnglish&) = delete;
    TBackToEnglish& operator=(const TBackToEnglish&) = delete;
    ~TBackToEnglish() {
        if (Common) Common->SetLanguage(QStringLiteral("en"));
    }
};

} // namespace w5::test
