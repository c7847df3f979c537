#pragma once
// The data recorder: a time series of device readings kept in memory while the installer drives
// the car, saved to and loaded from a text file (".rec", ".reca"), drawn by recorder views.
//
// The buffer is sets -> blocks -> samples. A set has one column layout (a copy of the channel
// list at the time), a block is one uninterrupted run of samples. Samples are numbered across the
// whole buffer in order of sets and blocks.
//
// Threads: the worker adds samples (AddSample) while the user-interface thread paints, saves,
// loads and searches. Every access to the buffer and to the current channel list holds the
// recorder's lock; readers copy what they need under it (CopyWindow, SampleAt) and never keep
// references into the buffer. The lock is never held while the variable lock is taken.

#include "framework/logic_interface.h"
#include "variables/variable_rec.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace w5 {

class TManager;

// The number of value slots of a recorder view; the channel order has one name per slot.
constexpr int RECORDER_VIEW_PANELS = 8;
using TRecorderOrder = std::array<QString, RECORDER_VIEW_PANELS>;

struct TRecDataArray {
    std::vector<double> Values; // one per column of the set
    QDateTime When;             // local time
};

class TRecorderSet;

class TRecorderBlock {
public:
    // Samples are summarised in chunks of this many, so an hour-long recording draws from the
    // chunks' minimum and maximum instead of every sample.
    static constexpr int ChunkSize = 64;

    TRecorderBlock(TRecorderSet* Owner, int StartIndex) : FOwner(Owner), FStartIndex(StartIndex) {}
    TRecorderSet* Owner() const { return FOwner; }
    int StartIndex() const { return FStartIndex; }
    int DataCount() const { return static_cast<int>(FDataList.size()); }
    const TRecDataArray& Data(int Index) const { return FDataList.at(static_cast<size_t>(Index)); }
    void Append(TRecDataArray Sample);
    void Replace(int Index, TRecDataArray Sample);

    // The smallest and largest value of column `Column` over chunk `Chunk` (samples
    // Chunk * ChunkSize ... of this block).
    double ChunkMin(int Chunk, int Column) const;
    double ChunkMax(int Chunk, int Column) const;

private:
    void Summarise(int Chunk);
    struct TChunk {
        std::vector<double> Min, Max;
    };
    TRecorderSet* FOwner;
    std::vector<TRecDataArray> FDataList;
    std::vector<TChunk> FChunks;
    int FStartIndex;
};

class TRecorderSet {
public:
    TRecorderSet() = default;
    TVariableRecList& RecList() { return FRecList; }
    const TVariableRecList& RecList() const { return FRecList; }
    TRecorderBlock* AddBlock(int StartIndex);
    TRecorderBlock* LastBlock() const { return FBlocks.empty() ? nullptr : FBlocks.back().get(); }
    int BlocksCount() const { return static_cast<int>(FBlocks.size()); }
    TRecorderBlock* Block(int Index) const { return FBlocks.at(static_cast<size_t>(Index)).get(); }
    int DataCount() const;
    void Clear() { FBlocks.clear(); }
    // The column of the variable called `Name`, or -1.
    int ColumnOf(const QString& Name) const;

private:
    TVariableRecList FRecList;
    std::vector<std::unique_ptr<TRecorderBlock>> FBlocks;
};

class TRecorderBuffer {
public:
    TVariableRecList& CurrentVariables() { return FCurrentVariables; }
    // A set whose columns are a copy of the current variables, or an empty list.
    TRecorderSet* AddSet(bool UseCurrentVariables);
    TRecorderSet* LastSet() const { return FSets.empty() ? nullptr : FSets.back().get(); }
    int SetsCount() const { return static_cast<int>(FSets.size()); }
    TRecorderSet* Set(int Index) const { return FSets.at(static_cast<size_t>(Index)).get(); }
    int DataCount() const;
    void Clear() { FSets.clear(); }

private:
    std::vector<std::unique_ptr<TRecorderSet>> FSets;
    TVariableRecList FCurrentVariables;
};

// What the recorder needs of a view: told when to redraw and asked for its channel order.
class IRecorderView {
public:
    virtual ~IRecorderView() = default;
    virtual void RefreshView(bool FullRepaint, bool MayChangePosition) = 0;
    virtual void RefreshValues() = 0;
    virtual void RequireRefresh() = 0;
    virtual void GetVariablesOrder(TRecorderOrder& Order) = 0;
    virtual void SetVariablesOrder(const TRecorderOrder& Order) = 0;
};

// A copy of part of the buffer for drawing: per bucket of samples the smallest and the largest
// value of each requested channel (equal when a bucket holds one sample). NaN where a channel is
// not recorded or the buffer has no sample.
struct TRecorderWindow {
    int First = 0;          // index of the first sample
    int BucketSize = 1;     // samples per bucket
    std::vector<double> X;  // the first sample index of each bucket
    std::vector<std::vector<double>> Min, Max; // [channel][bucket]
    std::vector<bool> Gas;  // a sample of the bucket ran on gas (system state 5)
    std::vector<int> BlockStarts; // first indexes of blocks inside the window, the first excepted
    int DataCount = 0;      // samples in the buffer when copied
};

// The values of some channels at one sample.
struct TRecorderSample {
    std::vector<double> Values; // NaN where the sample's set does not record the channel
    QDateTime When;
    QDateTime FirstWhen;        // the buffer's first sample
};

class TDataRecorder : public IRecorderSink {
public:
    // The channels the modules offer (the master list) are asked for by PrepareSettings.
    using TChannelSource = std::function<void(TVariableRecList&)>;
    explicit TDataRecorder(TManager* AManager);
    explicit TDataRecorder(TChannelSource Channels);
    ~TDataRecorder() override;
    TDataRecorder(const TDataRecorder&) = delete;
    TDataRecorder& operator=(const TDataRecorder&) = delete;

    // --- channel lists
    void PrepareSettings();
    void ResetSettings();
    // Appends the permanent variables of the master list, then every other recorded one.
    void GetDefaultRecList(TVariableRecList& List) const;
    const TVariableRecList& AllVariables() const { return FAllVariables; }
    // A copy of the channel list with which new samples are taken.
    TVariableRecList CurrentVariables() const;
    void SetCurrentVariables(const TVariableRecList& List);
    // Changes the Visible flag of one current variable (the view's channel menu).
    void SetCurrentVariableVisible(int Index, bool Visible);
    bool IsVariableRecordable(TVariable* Variable) const;

    // --- recording
    void ClearBuffer(bool FullClear);
    void StartRecording();
    void StopRecording();
    void AddSample() override;
    bool Recording() const override { return FRecording.load(); }
    bool Paused() const { return FPaused.load(); }
    void SetPaused(bool Value);
    bool Clearing() const { return FClearing.load(); }
    bool Replaying() const { return FReplaying.load(); }
    void PlayReplay() {}
    void PauseReplay() {}
    int Position() const;
    void SetPosition(int Value);
    int DataCount() const;
    int SetsCount() const;
    int BlocksCount() const;

    // --- reading the buffer (copies, taken under the lock)
    // The block holding sample `Position`: its set and block numbers, false when none.
    bool FindBlock(int Position, int* SetIndex = nullptr, int* BlockIndex = nullptr) const;
    void CopyWindow(int First, int Last, const QStringList& Names, int MaxBuckets, TRecorderWindow& Out) const;
    bool SampleAt(int Index, const QStringList& Names, TRecorderSample& Out) const;
    // Calls Visit(set index, block index, set, block) for each block, in order, under the lock.
    template <typename F> void ForEachBlock(F&& Visit) const {
        std::lock_guard lock(FLock);
        for (int s = 0; s < FBuffer.SetsCount(); ++s) {
            const TRecorderSet* set = FBuffer.Set(s);
            for (int b = 0; b < set->BlocksCount(); ++b) Visit(s, b, *set, *set->Block(b));
        }
    }

    // --- files
    // Writes through a temporary file: a failed save leaves the previous file. False with the
    // reason in Error.
    bool SaveBuffer(const QString& Path, const TRecorderOrder& Order, QString* Error = nullptr);
    // Loads a file; fills Order from it. On an error the samples read before it stay, the
    // warning is shown through the common services (when there are any) and given in Error. A
    // file cut off in its last line loads its whole lines, with a warning saying what was left out.
    bool ReadBuffer(const QString& Path, TRecorderOrder& Order, QString* Error = nullptr);
    // The file the buffer was last loaded from or saved to; empty after a clear.
    QString FilePath() const;
    // How the CSV heads a channel's column and writes its values. The recorder knows only the
    // device's variables; the program gives the captions and state words its pages show.
    struct TCsvColumns {
        // The column's heading, "Gas pressure [bar]"; unset or empty: the channel's name and unit.
        std::function<QString(const TVariable* Channel)> Caption;
        // A value as a word (a state); unset or empty: the number.
        std::function<QString(const TVariable* Channel, double Value)> Text;
    };
    // Samples First ... Last (all when Last < 0) as comma-separated values: a header row of
    // channel captions with units, one row per sample; channels are those of every set in the
    // range, in order of first appearance, empty where a set does not record one.
    bool ExportCsv(const QString& Path, int First = 0, int Last = -1, QString* Error = nullptr,
                   const TCsvColumns& Columns = {}) const;
    QByteArray CsvText(int First = 0, int Last = -1, const TCsvColumns& Columns = {}) const;

    // --- views
    void RegisterView(IRecorderView* View);
    void UnregisterView(IRecorderView* View);
    void RefreshAllViews(bool FullRepaint, bool MayChangePosition, bool ForceValues);
    void RefreshRequired();
    void GetVariablesOrder(TRecorderOrder& Order);
    void SetVariablesOrder(const TRecorderOrder& Order);

private:
    TRecorderSet* EnsureSet();
    TRecorderBlock* NewBlock();
    // The block the next sample goes into (moves the position to the end of the last run when it
    // lies in no block).
    TRecorderBlock* TargetBlock();
    bool FindBlockLocked(int Position, int* SetIndex, int* BlockIndex) const;
    QByteArray FileText(const TRecorderOrder& Order) const;
    // The number of bytes of an unfinished last line left out (0: the file ended whole).
    int ParseFile(const QByteArray& Data, TRecorderOrder& Order);

    TManager* FManager = nullptr;
    TChannelSource FChannels;
    mutable std::recursive_mutex FLock;
    TVariableRecList FAllVariables;
    TRecorderBuffer FBuffer;
    std::vector<IRecorderView*> FViews;
    std::atomic<bool> FClearing{false};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FRecording{false};
    std::atomic<bool> FReplaying{false};
    int FPosition = 0;
    QString FFilePath;
};

// Stops a running recording for its lifetime and starts it again afterwards (a new run), on
// every way out: saving and clearing must not race the worker's samples.
class TRecordingSuspended {
public:
    explicit TRecordingSuspended(TDataRecorder* Recorder)
        : FRecorder(Recorder), FWasRecording(Recorder && Recorder->Recording()) {
        if (FWasRecording) FRecorder->StopRecording();
    }
    ~TRecordingSuspended() {
        if (FWasRecording) FRecorder->StartRecording();
    }
    TRecordingSuspended(const TRecordingSuspended&) = delete;
    TRecordingSuspended& operator=(const TRecordingSuspended&) = delete;

private:
    TDataRecorder* FRecorder;
    bool FWasRecording;
};

// The program's one recorder, set while one exists.
extern TDataRecorder* DataRecorder;

} // namespace w5
