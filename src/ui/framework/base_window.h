#pragma once
// The base of the task windows: page buttons on top, the notebook of pages NtBView (whose first
// page "Default" is fixed) in PnlView, and the readings column on the right. A window registers
// with the logic before its own constructor creates its pages, so that the pages find it; the
// index it gets is its view index.
//
// This is the frame the logic needs; the page-button grid and action bars come with the windows.

#include <QDialog>

class QStackedWidget;

namespace w5 {

class TResizeHelper;

class TBaseWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1016;
    static constexpr int DesignHeight = 529;

    explicit TBaseWindow(QWidget* Parent, const QString& Name, const QString& Caption);

    int ViewIndex() const { return FViewIndex; }
    QWidget* PnlView() const { return FPnlView; }
    QStackedWidget* NtBView() const { return FNtBView; }
    QWidget* MainPanelReadings() const { return FMainPanelReadings; }
    QWidget* PnlButtons() const { return FPnlButtons; }
    TResizeHelper* ResizeHelperWindow() const { return FResizeHelperWindow; }

    // Shows the action-button group of the active page.
    virtual void UpdatePageActions() {}

protected:
    void hideEvent(QHideEvent* Event) override;

private:
    QWidget* FPnlWindow;
    QWidget* FMainPanelReadings;
    QWidget* FPnlButtons;
    QWidget* FPnlView;
    QStackedWidget* FNtBView;
    TResizeHelper* FResizeHelperWindow;
    int FViewIndex = -1;
};

} // namespace w5
