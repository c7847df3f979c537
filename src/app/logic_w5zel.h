#pragma once
// The logic of this product: the family's logic plus the registry of the six task windows. Each
// window registers itself before creating its pages; its index in the registry is its view
// index. A page change that needs another window is postponed in ChangePageInfo until the
// window now showing has closed.

#include "app/logic.h"

class QStackedWidget;

namespace w5 {

class TBaseWindow;

struct TBaseWindowInfo {
    TBaseWindow* Window = nullptr;
    QWidget* View = nullptr;
    QStackedWidget* Notebook = nullptr;
};

struct TChangePageInfo {
    QWidget* TargetWindow = nullptr;
    QString PageName;
    int ViewIndex = -1;
    QAction* Action = nullptr;
};

class TLogicW5Zel : public TLogic {
    Q_OBJECT
public:
    TLogicW5Zel(TManager& AManager, TConfig& AConfig, QObject* Parent = nullptr);
    ~TLogicW5Zel() override;

    void Create() override;

    int CreateBaseWindow(QObject* Sender) override;
    bool ChangeWindow(int ViewIndex) override;
    void AllPagesPrepareControls(TResizeHelper* AHelper) override;

    int BaseWindowCount() const { return int(FBaseWindowInfo.size()); }
    const TBaseWindowInfo& BaseWindowInfo(int ViewIndex) const { return FBaseWindowInfo.at(size_t(ViewIndex)); }
    const TBaseWindowInfo& BaseWindowCurrent() const { return FBaseWindowCurrent; }
    int BasePagesCount() const { return int(FBasePages.size()); }
    TChangePageInfo* ChangePageInfo() const { return FChangePageInfo.get(); }

protected:
    int ProductVersion() const override;

private:
    std::vector<TBaseWindowInfo> FBaseWindowInfo;
    TBaseWindowInfo FBaseWindowCurrent;
    std::unique_ptr<TChangePageInfo> FChangePageInfo;
};

// The program's logic, set while one exists.
extern TLogicW5Zel* LogicW5Zel;

} // namespace w5
