/*
 * Keeps recorded samples in memory and hands copies of them to views. Blocks store samples in
 * order and keep, for each chunk of 64, the smallest and the largest value of each column; sets
 * own blocks and a column list copied from the current variables; the buffer owns the sets in
 * sample order. The recorder guards the buffer, the current list and FPosition with one recursive
 * lock, so its methods can call each other while holding it. AddSample stores a sample at
 * FPosition, either replacing a recorded one or appending, and then advances the position. Views
 * are registered by pointer and refreshed outside the lock, and they read the buffer through
 * CopyWindow and SampleAt.
 */
#include "recorder/data_recorder.h"

#include "framework/manager.h"
#include "services/common.h"
#include "text/translation.h"
#include "variables/errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace w5 {

// Each constructor sets this, and the destructor clears it only while it still points at the
// object being destroyed.
TDataRecorder* DataRecorder = nullptr;

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// ---------------------------------------------------------------- blocks, sets, buffer

void TRecorderBlock::Append(TRecDataArray Sample) {
    // The new sample's index is taken before the push; for example, index 64 starts chunk 1.
    const int index = DataCount();
    const int chunk = index / ChunkSize;
    FDataList.push_back(std::move(Sample));
    const std::vector<double>& v = FDataList.back().Values;
    // The first sample of a chunk seeds both its minimum and its maximum.
    if (chunk >= static_cast<int>(FChunks.size())) {
        FChunks.push_back({v, v});
        return;
    }
    TChunk& c = FChunks[static_cast<size_t>(chunk)];
    // Only columns present in both the sample and the chunk are widened; extra columns on either
    // side are left as they are.
    const size_t n = std::min(v.size(), c.Min.size());
    for (size_t i = 0; i < n; ++i) {
        c.Min[i] = std::min(c.Min[i], v[i]);
        c.Max[i] = std::max(c.Max[i], v[i]);
    }
}

void TRecorderBlock::Replace(int Index, TRecDataArray Sample) {
    FDataList.at(static_cast<size_t>(Index)) = std::move(Sample);
    // at() throws std::out_of_range for an index outside the block, before any summary is touched.
    Summarise(Index / ChunkSize); // an overwritten value may have been the chunk's extreme
}

// Rebuilds one chunk from its samples, because widening cannot shrink an extreme. For a block of
// 70 samples, chunk 1 covers samples 64 to 69.
void TRecorderBlock::Summarise(int Chunk) {
    TChunk& c = FChunks.at(static_cast<size_t>(Chunk));
    const int first = Chunk * ChunkSize;
    const int last = std::min(DataCount(), first + ChunkSize);
    // The chunk's column count follows its first sample.
    c.Min = c.Max = FDataList[static_cast<size_t>(first)].Values;
    for (int k = first + 1; k < last; ++k) {
        const std::vector<double>& v = FDataList[static_cast<size_t>(k)].Values;
        const size_t n = std::min(v.size(), c.Min.size());
        for (size_t i = 0; i < n; ++i) {
            c.Min[i] = std::min(c.Min[i], v[i]);
            c.Max[i] = std::max(c.Max[i], v[i]);
        }
    }
}

double TRecorderBlock::ChunkMin(int Chunk, int Column) const {
    const auto& m = FChunks.at(static_cast<size_t>(Chunk)).Min;
    // A column outside the summary gives 0.0, not NaN; a chunk out of range throws.
    return Column >= 0 && Column < static_cast<int>(m.size()) ? m[static_cast<size_t>(Column)] : 0.0;
}

double TRecorderBlock::ChunkMax(int Chunk, int Column) const {
    const auto& m = FChunks.at(static_cast<size_t>(Chunk)).Max;
    return Column >= 0 && Column < static_cast<int>(m.size()) ? m[static_cast<size_t>(Column)] : 0.0;
}

TRecorderBlock* TRecorderSet::AddBlock(int StartIndex) {
    // Blocks are held through unique_ptr, so the returned pointer survives later additions and
    // lasts until the set is cleared.
    FBlocks.push_back(std::make_unique<TRecorderBlock>(this, StartIndex));
    return FBlocks.back().get();
}

int TRecorderSet::DataCount() const {
    int n = 0;
    for (const auto& b : FBlocks) n += b->DataCount();
    return n;
}

// An empty name never matches, and entries without a Source are skipped. When a name appears
// twice, the first column wins.
int TRecorderSet::ColumnOf(const QString& Name) const {
    if (Name.isEmpty()) return -1;
    for (int i = 0; i < FRecList.Count(); ++i)
        if (FRecList[i].Source && FRecList[i].Source->Name() == Name) return i;
    return -1;
}

TRecorderSet* TRecorderBuffer::AddSet(bool UseCurrentVariables) {
    auto set = std::make_unique<TRecorderSet>();
    if (UseCurrentVariables) {
        set->RecList().Assign(&FCurrentVariables);
        set->RecList().Changed(); // a fresh copy is no change
    }
    // The set is held through unique_ptr, so the returned pointer stays valid until Clear.
    FSets.push_back(std::move(set));
    return FSets.back().get();
}

int TRecorderBuffer::DataCount() const {
    int n = 0;
    for (const auto& s : FSets) n += s->DataCount();
    return n;
}

// ---------------------------------------------------------------- the recorder

TDataRecorder::TDataRecorder(TManager* AManager) : FManager(AManager) {
    // Without a manager, FChannels stays empty and PrepareSettings leaves the master list empty.
    if (AManager) FChannels = [AManager](TVariableRecList& List) { AManager->AddRecorderVariables(List); };
    DataRecorder = this;
}

TDataRecorder::TDataRecorder(TChannelSource Channels) : FChannels(std::move(Channels)) { DataRecorder = this; }

TDataRecorder::~TDataRecorder() {
    if (DataRecorder == this) DataRecorder = nullptr;
}

void TDataRecorder::PrepareSettings() {
    {
        std::lock_guard lock(FLock);
        FAllVariables.Clear();
        if (FChannels) FChannels(FAllVariables);
        TVariableRecList defaults;
        // GetDefaultRecList takes FLock again; the recursive mutex allows this.
        GetDefaultRecList(defaults);
        FBuffer.CurrentVariables().Assign(&defaults);
    }
}

void TDataRecorder::ResetSettings() {
    PrepareSettings();
    // A full clear follows, so the buffer starts with one set built from the new defaults.
    ClearBuffer(true);
}

// Works in two passes: first the permanent entries in master-list order, then every other recorded
// entry whose name is not yet in List. Names already in List before the call count as well. A
// permanent entry that is not Recorded throws EError.
void TDataRecorder::GetDefaultRecList(TVariableRecList& List) const {
    std::lock_guard lock(FLock);
    for (int i = 0; i < FAllVariables.Count(); ++i) {
        const TVariableRec& rec = FAllVariables[i];
        if (!rec.Permanent) continue;
        if (!rec.Recorded)
            throw EError(Gettext("Programming error, variable %s must have Recorded set to True")
                             .replace(QStringLiteral("%s"), rec.Source ? rec.Source->Name() : QString())
                             );
        List.Add(std::make_unique<TVariableRec>(rec));
    }
    for (int i = 0; i < FAllVariables.Count(); ++i) {
        const TVariableRec& rec = FAllVariables[i];
        if (!rec.Recorded || !rec.Source || List.Contains(rec.Source->Name())) continue;
        List.Add(std::make_unique<TVariableRec>(rec));
    }
}

TVariableRecList TDataRecorder::CurrentVariables() const {
    std::lock_guard lock(FLock);
    TVariableRecList copy;
    // The buffer's accessor is non-const, and the lock is held, so reading through const_cast is
    // confined to this copy.
    copy.Assign(&const_cast<TRecorderBuffer&>(FBuffer).CurrentVariables());
    copy.Changed();
    return copy;
}

void TDataRecorder::SetCurrentVariables(const TVariableRecList& List) {
    std::lock_guard lock(FLock);
    // Sets that already exist keep their own copy; StartRecording adds a new set when the list
    // reports a change.
    FBuffer.CurrentVariables().Assign(&List);
}

void TDataRecorder::SetCurrentVariableVisible(int Index, bool Visible) {
    std::lock_guard lock(FLock);
    TVariableRecList& list = FBuffer.CurrentVariables();
    // An index out of range is ignored.
    if (Index >= 0 && Index < list.Count()) list[Index].Visible = Visible;
}

bool TDataRecorder::IsVariableRecordable(TVariable* Variable) const {
    // Without a manager, every variable counts as recordable.
    return !FManager || FManager->IsVariableRecordable(Variable);
}

void TDataRecorder::ClearBuffer(bool FullClear) {
    {
        std::lock_guard lock(FLock);
        FBuffer.Clear();
        FPosition = 0;
        FFilePath.clear();
        // A full clear leaves one set with the current columns, so recording can start at once.
        if (FullClear) FBuffer.AddSet(true);
    }
    if (FullClear) {
        FClearing = true;
        struct TClearingReset {
            std::atomic<bool>& Flag;
            ~TClearingReset() { Flag = false; }
        } reset{FClearing};
        // Views are refreshed after the lock is released, so they may take it themselves.
        RefreshAllViews(true, true, false);
    }
}

// Callers hold FLock.
TRecorderSet* TDataRecorder::EnsureSet() {
    // A failed load can leave the buffer without any set; a new run must not assume one.
    if (!FBuffer.LastSet()) FBuffer.AddSet(true);
    return FBuffer.LastSet();
}

TRecorderBlock* TDataRecorder::NewBlock() {
    // A new run starts at the end of the buffer, so that sample numbers stay unique even when the
    // position was moved back into recorded data (the samples from there on are overwritten by
    // AddSample, which finds them in their own block).
    TRecorderSet* set = EnsureSet();
    TRecorderBlock* last = set->LastBlock();
    const int start = FBuffer.DataCount();
    // Reusing an empty last block keeps repeated pauses or starts without samples from piling up
    // empty blocks.
    if (last && last->DataCount() == 0 && last->StartIndex() == start) return last; // still empty
    return set->AddBlock(start);
}

void TDataRecorder::StartRecording() {
    {
        std::lock_guard lock(FLock);
        // A new set is made when the channel list changed, so each set's columns match its
        // samples.
        if (FBuffer.CurrentVariables().Changed() || !FBuffer.LastSet()) FBuffer.AddSet(true);
        NewBlock();
        FRecording = true;
    }
    // The refresh runs outside the lock.
    RefreshAllViews(true, true, false);
}

void TDataRecorder::StopRecording() {
    // Only the flag changes. The next StartRecording opens a new block, so samples after it form a
    // separate run.
    FRecording = false;
    RefreshAllViews(true, true, false);
}

void TDataRecorder::SetPaused(bool Value) {
    std::lock_guard lock(FLock);
    if (FPaused == Value) return;
    FPaused = Value;
    // Pausing during a recording opens a new block at the buffer's end, so later samples start a
    // new run; unpausing opens none.
    if (Value && FRecording) NewBlock();
}

int TDataRecorder::Position() const {
    std::lock_guard lock(FLock);
    return FPosition;
}

void TDataRecorder::SetPosition(int Value) {
    std::lock_guard lock(FLock);
    if (Value == FPosition) return;
    // The pause and restore happen under the same recursive lock. When recording and not paused, a
    // new block is opened at the end before the position moves; when already paused, none is.
    const bool paused = FPaused;
    SetPaused(true);
    // DataCount is allowed and means "at the end": the next sample appends.
    FPosition = std::clamp(Value, 0, FBuffer.DataCount());
    SetPaused(paused);
}

int TDataRecorder::DataCount() const {
    std::lock_guard lock(FLock);
    return FBuffer.DataCount();
}

int TDataRecorder::SetsCount() const {
    std::lock_guard lock(FLock);
    return FBuffer.SetsCount();
}

int TDataRecorder::BlocksCount() const {
    std::lock_guard lock(FLock);
    int n = 0;
    // Counts blocks across all sets.
    for (int s = 0; s < FBuffer.SetsCount(); ++s) n += FBuffer.Set(s)->BlocksCount();
    return n;
}

TRecorderBlock* TDataRecorder::TargetBlock() {
    int s = -1, b = -1;
    // A position inside a block means the next sample replaces the one there.
    if (FindBlockLocked(FPosition, &s, &b)) return FBuffer.Set(s)->Block(b);
    // The position is at the end: the last run goes on.
    TRecorderSet* set = EnsureSet();
    TRecorderBlock* block = set->LastBlock();
    if (!block) block = set->AddBlock(FBuffer.DataCount());
    // For a last block starting at 100 with 20 samples, the position becomes 120.
    FPosition = block->StartIndex() + block->DataCount();
    return block;
}

void TDataRecorder::AddSample() {
    // The sources are read outside the recorder's lock: the variable lock is never taken while
    // holding it, so a painter holding it never waits for the worker's variable copies. Each set
    // keeps its own columns, so a sample stored into an older set (the position was moved back
    // into it) takes that set's layout.
    std::vector<TVariable*> sources;
    {
        std::lock_guard lock(FLock);
        const TVariableRecList& list = TargetBlock()->Owner()->RecList();
        sources.reserve(static_cast<size_t>(list.Count()));
        for (int i = 0; i < list.Count(); ++i) sources.push_back(list[i].Source);
    }
    TRecDataArray sample;
    // Columns without a Source stay 0.
    sample.Values.assign(sources.size(), 0.0);
    {
        std::lock_guard lock(TVariable::AtomicSection());
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i]) sample.Values[i] = sources[i]->DoubleValue();
    }
    sample.When = QDateTime::currentDateTime();

    std::lock_guard lock(FLock);
    TRecorderBlock* block = TargetBlock(); // the buffer may have been cleared meanwhile
    // Pads with zeros, or cuts, to the target set's column count, which may differ from the one
    // read in the first phase.
    sample.Values.resize(static_cast<size_t>(block->Owner()->RecList().Count()), 0.0);
    // TargetBlock leaves FPosition inside the block or at its end, so offset runs from 0 to
    // DataCount.
    const int offset = FPosition - block->StartIndex();
    if (offset < block->DataCount()) {
        block->Replace(offset, std::move(sample));
    } else {
        block->Append(std::move(sample));
    }
    // For a block starting at 100 with 20 samples and position 105, sample 5 of the block is
    // replaced and the position becomes 106.
    FPosition = block->StartIndex() + offset + 1;
}

// A linear scan under the caller's lock. The end position, or a position in no block, gives false
// and leaves the outputs untouched; empty blocks never match.
bool TDataRecorder::FindBlockLocked(int Position, int* SetIndex, int* BlockIndex) const {
    for (int s = 0; s < FBuffer.SetsCount(); ++s) {
        const TRecorderSet* set = FBuffer.Set(s);
        for (int b = 0; b < set->BlocksCount(); ++b) {
            const TRecorderBlock* block = set->Block(b);
            if (Position >= block->StartIndex() && Position < block->StartIndex() + block->DataCount()) {
                if (SetIndex) *SetIndex = s;
                if (BlockIndex) *BlockIndex = b;
                return true;
            }
        }
    }
    return false;
}

bool TDataRecorder::FindBlock(int Position, int* SetIndex, int* BlockIndex) const {
    std::lock_guard lock(FLock);
    return FindBlockLocked(Position, SetIndex, BlockIndex);
}

// ---------------------------------------------------------------- copies for the view

void TDataRecorder::CopyWindow(int First, int Last, const QStringList& Names, int MaxBuckets,
                               TRecorderWindow& Out) const {
    std::lock_guard lock(FLock);
    const int count = FBuffer.DataCount();
    Out.DataCount = count;
    First = std::max(0, First);
    // An empty buffer or a range outside it leaves Last below First; the window then has no
    // buckets, and each channel gets empty vectors.
    Last = std::min(Last, count - 1);
    Out.First = First;
    Out.X.clear();
    Out.Gas.clear();
    Out.BlockStarts.clear();
    const size_t channels = static_cast<size_t>(Names.size());
    Out.Min.assign(channels, {});
    Out.Max.assign(channels, {});
    if (Last < First) return;

    const int span = Last - First + 1;
    MaxBuckets = std::max(1, MaxBuckets);
    // The bucket width is the span divided by MaxBuckets, rounded up.
    int bucket = (span + MaxBuckets - 1) / MaxBuckets;
    // Whole chunks fit into a bucket only when it is at least a chunk wide.
    if (bucket > TRecorderBlock::ChunkSize) bucket = (bucket + TRecorderBlock::ChunkSize - 1) / TRecorderBlock::ChunkSize * TRecorderBlock::ChunkSize;
    Out.BucketSize = bucket;
    // For example, 100000 samples at 256 per bucket give 391 buckets, the last of them partial.
    const size_t buckets = static_cast<size_t>((span + bucket - 1) / bucket);
    Out.X.resize(buckets);
    for (size_t k = 0; k < buckets; ++k) Out.X[k] = First + static_cast<double>(k) * bucket;
    Out.Gas.assign(buckets, false);
    for (size_t c = 0; c < channels; ++c) {
        Out.Min[c].assign(buckets, NaN);
        Out.Max[c].assign(buckets, NaN);
    }
    // A NaN slot takes the first value it is given.
    auto widen = [](double& lo, double& hi, double vlo, double vhi) {
        if (std::isnan(lo) || vlo < lo) lo = vlo;
        if (std::isnan(hi) || vhi > hi) hi = vhi;
    };

    std::vector<int> columns(channels);
    for (int s = 0; s < FBuffer.SetsCount(); ++s) {
        const TRecorderSet* set = FBuffer.Set(s);
        // Columns are resolved per set because each set has its own layout; -1 leaves the channel
        // NaN for that set's samples.
        for (size_t c = 0; c < channels; ++c) columns[c] = set->ColumnOf(Names[static_cast<int>(c)]);
        for (int b = 0; b < set->BlocksCount(); ++b) {
            const TRecorderBlock* block = set->Block(b);
            const int start = block->StartIndex();
            const int end = start + block->DataCount() - 1;
            if (end < First || start > Last) continue;
            // Marks the first index of each non-empty block that starts after First.
            if (start > First && block->DataCount() > 0) Out.BlockStarts.push_back(start);
            int i = std::max(First, start);
            const int stop = std::min(Last, end);
            while (i <= stop) {
                const int local = i - start;
                const size_t k = static_cast<size_t>((i - First) / bucket);
                const int bucketEnd = First + static_cast<int>(k + 1) * bucket - 1;
                const int chunk = local / TRecorderBlock::ChunkSize;
                // A chunk summary is used only at a chunk boundary of the block, and only when the
                // whole chunk lies inside the range and the current bucket; otherwise samples are
                // taken one by one. With 256-sample buckets and a block starting at 10, the chunk
                // covering 202 to 265 crosses bucket end 255, so its samples are read singly.
                if (local % TRecorderBlock::ChunkSize == 0 && i + TRecorderBlock::ChunkSize - 1 <= std::min(stop, bucketEnd)) {
                    for (size_t c = 0; c < channels; ++c)
                        if (columns[c] >= 0)
                            widen(Out.Min[c][k], Out.Max[c][k], block->ChunkMin(chunk, columns[c]),
                                  block->ChunkMax(chunk, columns[c]));
                    // Column 0 of the set is read as the system state; this path tests only its
                    // chunk maximum, rounded.
                    if (std::lround(block->ChunkMax(chunk, 0)) == 5) Out.Gas[k] = true;
                    i += TRecorderBlock::ChunkSize;
                    continue;
                }
                const std::vector<double>& v = block->Data(local).Values;
                for (size_t c = 0; c < channels; ++c) {
                    const int col = columns[c];
                    if (col >= 0 && col < static_cast<int>(v.size()))
                        widen(Out.Min[c][k], Out.Max[c][k], v[static_cast<size_t>(col)], v[static_cast<size_t>(col)]);
                }
                // Single samples test their own column 0, rounded.
                if (!v.empty() && std::lround(v[0]) == 5) Out.Gas[k] = true;
                ++i;
            }
        }
    }
}

bool TDataRecorder::SampleAt(int Index, const QStringList& Names, TRecorderSample& Out) const {
    std::lock_guard lock(FLock);
    int s = -1, b = -1;
    // False for the end position or for any index in no block.
    if (!FindBlockLocked(Index, &s, &b)) return false;
    const TRecorderSet* set = FBuffer.Set(s);
    const TRecorderBlock* block = set->Block(b);
    const TRecDataArray& data = block->Data(Index - block->StartIndex());
    // Names that the sample's set does not record stay NaN.
    Out.Values.assign(static_cast<size_t>(Names.size()), NaN);
    for (int c = 0; c < Names.size(); ++c) {
        const int col = set->ColumnOf(Names[c]);
        if (col >= 0 && col < static_cast<int>(data.Values.size()))
            Out.Values[static_cast<size_t>(c)] = data.Values[static_cast<size_t>(col)];
    }
    Out.When = data.When;
    Out.FirstWhen = data.When;
    // FirstWhen falls back to the sample's own time when index 0 lies in no block.
    if (FindBlockLocked(0, &s, &b)) Out.FirstWhen = FBuffer.Set(s)->Block(b)->Data(0).When;
    return true;
}

// ---------------------------------------------------------------- views

void TDataRecorder::RegisterView(IRecorderView* View) {
    // Null pointers and views already registered are ignored.
    if (View && std::find(FViews.begin(), FViews.end(), View) == FViews.end()) FViews.push_back(View);
}

// Removes every occurrence of the view.
void TDataRecorder::UnregisterView(IRecorderView* View) { std::erase(FViews, View); }

void TDataRecorder::RefreshAllViews(bool FullRepaint, bool MayChangePosition, bool ForceValues) {
    bool changed = false;
    {
        std::lock_guard lock(FLock);
        // The flag is read under the lock, but the views are called without it.
        changed = FBuffer.CurrentVariables().Changed();
    }
    const std::vector<IRecorderView*> views = FViews; // a view may unregister while refreshed
    for (IRecorderView* view : views) {
        // Values are refreshed only when forced or when the channel list reports a change; the
        // view itself is always refreshed.
        if (ForceValues || changed) view->RefreshValues();
        view->RefreshView(FullRepaint, MayChangePosition);
    }
}

void TDataRecorder::RefreshRequired() {
    // Only flags each view; nothing is redrawn here.
    for (IRecorderView* view : FViews) view->RequireRefresh();
}

void TDataRecorder::GetVariablesOrder(TRecorderOrder& Order) {
    // Only the first registered view holds the order; with no view, Order is left as it is.
    if (!FViews.empty()) FViews.front()->GetVariablesOrder(Order);
}

void TDataRecorder::SetVariablesOrder(const TRecorderOrder& Order) {
    // With no registered view, the order is dropped.
    if (!FViews.empty()) FViews.front()->SetVariablesOrder(Order);
}

} // namespace w5
