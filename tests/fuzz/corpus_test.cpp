// Every seed and every input a fuzz campaign ever found trouble with, run through the fuzz
// targets' own entry points under the sanitizers of the test build: an input that once crashed,
// hung, leaked or broke an invariant must stay harmless.

#include "fuzz/entry_points.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

namespace w5::fuzz {
namespace {

struct TInput {
    std::string Target;
    QString Path;
};

// The files of corpus/<target> and regressions/<target> for every target.
std::vector<TInput> Inputs(const char* Kind) {
    std::vector<TInput> inputs;
    const QDir root(QStringLiteral(W5_FUZZ_SOURCE_DIR "/") + QString::fromLatin1(Kind));
    for (const TFuzzTarget& t : Targets()) {
        const QDir dir(root.filePath(QString::fromLatin1(t.Name)));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) inputs.push_back({t.Name, dir.filePath(name)});
    }
    return inputs;
}

void RunAll(const std::vector<TInput>& Inputs) {
    for (const TInput& input : Inputs) {
        SCOPED_TRACE(input.Path.toStdString());
        QFile f(input.Path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const TFuzzTarget* target = FindTarget(input.Target);
        ASSERT_NE(target, nullptr);
        EXPECT_NO_THROW(target->Run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    }
}

TEST(FuzzCorpus, EveryTargetHasSeeds) {
    const std::vector<TInput> seeds = Inputs("corpus");
    for (const TFuzzTarget& t : Targets()) {
        int count = 0;
        for (const TInput& s : seeds) count += s.Target == t.Name;
        EXPECT_GE(count, 2) << t.Name;
    }
}

TEST(FuzzCorpus, SeedsRunCleanly) { RunAll(Inputs("corpus")); }

TEST(FuzzCorpus, RegressionsRunCleanly) { RunAll(Inputs("regressions")); }

} // namespace
} // namespace w5::fuzz
