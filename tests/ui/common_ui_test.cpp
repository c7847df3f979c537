/*
 * Tests the shared UI helpers of TCommonUI. They cover the colour rule and painting of correction
 * cells, the sizing of table columns, rows and font to the visible area, and file-dialog filter
 * selection. They also cover hint overlays over disabled controls, the modification mark on
 * buttons, centering, and tab switches that a TTabChanging hook can veto. Many helpers are called
 * statically on bare widgets, while overlays and the modification mark need the fixture's
 * instance, built on TCommon after the application exists. TTabs sets up a four-page tab widget
 * whose hook records each asked index and refuses page 2.
 */
#include "services/common.h"
#include "support/qt_printers.h"
#include "ui/framework/common_ui.h"
#include "ui/test_app.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <climits>
#include <memory>
#include <numeric>

using namespace w5;
using w5::test::App;

namespace {

class CommonUITest : public ::testing::Test {
protected:
    // The application must exist before the members below.
    QApplication& FApp = App();
    TCommon FCommon;
    // FUI is constructed from FCommon, which is declared before it and so is built first.
    TCommonUI FUI{FCommon};
};

// Sums the widths of only the first count columns, so columns beyond a fitted range can be left
// out.
int SumOfColumns(const QTableWidget& grid, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += grid.columnWidth(i);
    return sum;
}

int SumOfRows(const QTableWidget& grid) {
    int sum = 0;
    for (int i = 0; i < grid.rowCount(); ++i) sum += grid.rowHeight(i);
    return sum;
}

} // namespace

// ---------------------------------------------------------------- correction colours

TEST(CorrectionColor, FollowsTheByteRule) {
    // The expected colours follow one byte rule. For c of zero or more, green is 255 minus the low
    // byte of 2c, e.g. 64 gives 255 - 128 = 127. For a negative c, red is 255 minus the low byte
    // of -2c - 2, e.g. -65 gives 255 - 128 = 127. The other channel of red and green stays 255 and
    // blue stays 0.
    struct Case { int c; int r, g, b; };
    const Case cases[] = {
        {0, 255, 255, 0},       {1, 255, 253, 0},     {64, 255, 127, 0},   {127, 255, 1, 0},
        {128, 255, 255, 0},     // 2c = 256 wraps to 0
        {200, 255, 111, 0},     // 400 as a byte = 144
        {-1, 255, 255, 0},      {-2, 253, 255, 0},    {-65, 127, 255, 0},  {-128, 1, 255, 0},
        {-129, 255, 255, 0},    // -2c - 2 = 256 wraps to 0
        {INT_MAX, 255, 1, 0},   {INT_MIN, 1, 255, 0},
    };
    for (const Case& c : cases) {
        const QColor color = TCommonUI::StringGridCorrectionColor(c.c);
        // The channels are streamed so a failing case shows the colour it produced.
        EXPECT_EQ(color, QColor(c.r, c.g, c.b)) << c.c << " gave " << color.red() << "," << color.green() << ","
                                                << color.blue();
    }
}

TEST(CorrectionColor, DrawFillsTheCellAndWritesTheTextInsetByTwo) {
    App();
    QTableWidget grid(1, 1);
    grid.setItem(0, 0, new QTableWidgetItem("88"));
    // The fill comes from correction times scaling, rounded half to even. For example, 10 × 2.5 =
    // 25 gives green 255 - 50 = 205, and -3 × 10 = -30 gives red 255 - 58 = 197.
    struct Case { double correction, scaling; QColor fill; };
    const Case cases[] = {
        {10, 2.5, QColor(255, 205, 0)},  // 25
        {0.5, 1, QColor(255, 255, 0)},   // rounds to even: 0
        {1.5, 1, QColor(255, 251, 0)},   // 2
        {-3, 10, QColor(197, 255, 0)},   // -30: a = 58
    };
    const QRect cell(10, 5, 60, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.correction * c.scaling);
        // A fresh white image for each case, so any pixel not painted stays white.
        QImage image(100, 50, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        TCommonUI::DrawStringGridCorrection(painter, &grid, 0, 0, cell, c.correction, c.scaling);
        painter.end();
        // The cell's bottom-right pixel has to be filled, so the fill covers the rect through its
        // last row and column.
        EXPECT_EQ(QColor(image.pixel(cell.right(), cell.bottom())), c.fill);
        EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::white));  // outside the cell
        int textPixels = 0;
        int textLeft = INT_MAX, textTop = INT_MAX;
        // Any pixel of the cell that differs from the fill is taken as text; the leftmost and
        // topmost found show where the text starts.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (QColor(image.pixel(x, y)) != c.fill) {
                    ++textPixels;
                    textLeft = std::min(textLeft, x);
                    textTop = std::min(textTop, y);
                }
        EXPECT_GT(textPixels, 10);
        EXPECT_GE(textLeft, cell.left() + 2);
        EXPECT_GE(textTop, cell.top() + 2);
        EXPECT_LT(textLeft, cell.left() + 12);  // written at the left, not centred
    }
}

// ---------------------------------------------------------------- grid sizing

TEST(GridResize, ColumnsAndRowsFillTheVisibleArea) {
    App();
    for (QSize size : {QSize(333, 217), QSize(300, 200), QSize(157, 61)}) {
        SCOPED_TRACE(size.width());
        QTableWidget grid(7, 5);
        // Without scroll bars the viewport size does not depend on the contents, so the expected
        // sums are fixed once the grid shows.
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(size);
        grid.show();
        const int width = grid.viewport()->width();
        const int height = grid.viewport()->height();

        TCommonUI::ResizeStringGridColumnsEqual(&grid);
        // The columns sum exactly to the viewport width while each stays within one pixel of width
        // / 5, so the remainder is absorbed by some columns.
        EXPECT_EQ(SumOfColumns(grid, 5), width);
        for (int i = 0; i < 5; ++i) EXPECT_LE(std::abs(grid.columnWidth(i) - width / 5), 1);

        // Three of five columns fill the width; the other two are as wide and lie beyond it.
        TCommonUI::ResizeStringGridColumnsEqual(&grid, 3);
        EXPECT_EQ(SumOfColumns(grid, 3), width);
        // The column beyond the three gets width / 3 by integer division.
        EXPECT_EQ(grid.columnWidth(4), width / 3);

        TCommonUI::ResizeStringGridRowsEqual(&grid);
        EXPECT_EQ(SumOfRows(grid), height);

        // The percentages add up to 100, and the widths still sum exactly to the width despite
        // rounding.
        TCommonUI::ResizeStringGridColumnsPercent(&grid, {33.3, 33.3, 16.7, 8.35, 8.35});
        EXPECT_EQ(SumOfColumns(grid, 5), width);
        EXPECT_NEAR(grid.columnWidth(0), width * 0.333, 1.0);
        EXPECT_NEAR(grid.columnWidth(3), width * 0.0835, 1.0);
    }
}

TEST(GridResize, RowsEqualFontFitsTheFontToTheRows) {
    App();
    QTableWidget grid(4, 2);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.resize(200, 170);
    grid.show();
    // With a margin of 6, the rows are expected to fill the viewport height and the font's pixel
    // size to be the smallest row height minus 6.
    TCommonUI::ResizeStringGridRowsEqualFont(&grid, 6);
    EXPECT_EQ(SumOfRows(grid), grid.viewport()->height());
    int smallest = INT_MAX;
    for (int i = 0; i < 4; ++i) smallest = std::min(smallest, grid.rowHeight(i));
    EXPECT_EQ(grid.font().pixelSize(), smallest - 6);
}

// ---------------------------------------------------------------- file filters

TEST(FileFilter, SelectsTheFilterOfTheExtensionAndSetsTheSuffix) {
    App();
    QFileDialog dialog;
    // The Qt dialog is used instead of the platform one, so the selected filter can be read back.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = {"Configuration files (*.ddf)", "Recordings (*.rec *.reca)", "All files (*)"};
    dialog.setNameFilters(filters);
    struct Case { const char* extension; bool found; int filter; const char* suffix; };
    const Case cases[] = {
        {"rec", true, 1, "rec"},  {"*.ddf", true, 0, "ddf"}, {".reca", true, 1, "reca"},
        {"DDF", true, 0, "DDF"},  {"txt", false, 0, "txt"},  {"re", false, 0, "re"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // Each case starts from the catch-all filter, so a miss shows as that filter staying
        // selected.
        dialog.selectNameFilter(filters[2]);
        EXPECT_EQ(TCommonUI::SelectDefaultFileFilter(&dialog, c.extension), c.found);
        EXPECT_EQ(dialog.selectedNameFilter(), c.found ? filters[c.filter] : filters[2]);
        // The suffix is set even on a miss, without the "*." or "." and in the case given.
        EXPECT_EQ(dialog.defaultSuffix(), c.suffix);
    }
}

// ---------------------------------------------------------------- overlays

TEST_F(CommonUITest, DisablingLaysAHintOverlayThatFollowsAndGoes) {
    QWidget panel;
    panel.resize(300, 200);
    auto* button = new QPushButton("Write", &panel);
    button->setObjectName("BtnWrite");
    button->setGeometry(10, 10, 80, 30);
    panel.show();

    // Disabling with a hint lays a label over the button, parented to the button's parent and
    // given the same geometry.
    FUI.EnableControls(button, false, false, "Available from version: C");
    EXPECT_FALSE(button->isEnabled());
    QPointer<QLabel> overlay = FUI.ControlOverlay(button);
    ASSERT_FALSE(overlay.isNull());
    EXPECT_EQ(overlay->toolTip(), "Available from version: C");
    EXPECT_EQ(overlay->parentWidget(), &panel);
    EXPECT_EQ(overlay->geometry(), button->geometry());
    EXPECT_TRUE(overlay->isEnabled());  // so that its hint shows
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(panel.childAt(30, 20), overlay.data());  // lies over the button

    // Disabling again only changes the hint.
    FUI.EnableControls(button, false, false, "Available from version: D");
    // The same overlay is reused, so a control has at most one.
    EXPECT_EQ(FUI.ControlOverlay(button), overlay.data());
    EXPECT_EQ(FUI.ControlOverlayCount(), 1);
    EXPECT_EQ(overlay->toolTip(), "Available from version: D");

    // It follows the button.
    button->setGeometry(50, 60, 100, 40);
    EXPECT_EQ(overlay->geometry(), button->geometry());
    // Hiding the button hides the overlay, and showing it shows the overlay again.
    button->hide();
    EXPECT_FALSE(overlay->isVisible());
    button->show();
    EXPECT_TRUE(overlay->isVisible());

    // Enabling removes and frees it.
    FUI.EnableControls(button, true, false);
    EXPECT_TRUE(button->isEnabled());
    // The QPointer going null shows the overlay was deleted, not merely hidden.
    EXPECT_TRUE(overlay.isNull());
    EXPECT_EQ(FUI.ControlOverlay(button), nullptr);
    EXPECT_EQ(FUI.ControlOverlayCount(), 0);
}

TEST_F(CommonUITest, ResizeControlOverlaysCatchesUpWithMovesMadeWhileHidden) {
    QWidget panel;
    auto* button = new QPushButton("Write", &panel);
    button->setGeometry(10, 10, 80, 30);
    FUI.EnableControls(button, false, false, "hint");
    button->setGeometry(40, 70, 90, 20);  // hidden parent: no move event yet
    // ResizeControlOverlays brings the overlay's geometry up to the control's current one.
    FUI.ResizeControlOverlays();
    EXPECT_EQ(FUI.ControlOverlay(button)->geometry(), QRect(40, 70, 90, 20));
}

TEST_F(CommonUITest, EnablingChildrenSetsEachChildAndLaysNoOverlay) {
    QWidget panel;
    auto* a = new QCheckBox(&panel);
    auto* b = new QPushButton(&panel);
    // With children, each child of the panel is disabled explicitly, and no overlay is laid even
    // though a hint is given.
    FUI.EnableControls(&panel, false, true, "hint");
    EXPECT_EQ(FUI.ControlOverlayCount(), 0);
    EXPECT_TRUE(a->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(b->testAttribute(Qt::WA_ForceDisabled));
    // Enabling the panel alone leaves its explicitly disabled children disabled ...
    FUI.EnableControls(&panel, true, false);
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_FALSE(a->isEnabled());
    // ... enabling with children enables them too.
    FUI.EnableControls(&panel, true, true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(b->isEnabled());
}

TEST_F(CommonUITest, RemoveControlOverlaysForgetsOnlyThoseInsideTheParent) {
    QWidget window;
    auto* pageA = new QWidget(&window);
    auto* inA1 = new QPushButton(pageA);
    auto* inA2 = new QPushButton(pageA);
    auto* elsewhere = new QPushButton(&window);
    for (QWidget* w : {static_cast<QWidget*>(inA1), static_cast<QWidget*>(inA2), static_cast<QWidget*>(elsewhere)})
        FUI.EnableControls(w, false, false, "hint");
    EXPECT_EQ(FUI.ControlOverlayCount(), 3);
    QPointer<QLabel> a1 = FUI.ControlOverlay(inA1);
    // RemoveControlOverlays drops the overlays of controls inside pageA from the count but leaves
    // the labels alive.
    FUI.RemoveControlOverlays(pageA);
    EXPECT_EQ(FUI.ControlOverlayCount(), 1);
    EXPECT_FALSE(a1.isNull());  // forgotten, not freed: the page frees it
    EXPECT_NE(FUI.ControlOverlay(elsewhere), nullptr);
    // Deleting the page deletes the label, which is parented inside it.
    delete pageA;
    EXPECT_TRUE(a1.isNull());
    // Enabling a control whose overlay was forgotten is harmless.
    FUI.EnableControls(elsewhere, true, false);
    EXPECT_EQ(FUI.ControlOverlayCount(), 0);
}

// ---------------------------------------------------------------- modification mark

TEST_F(CommonUITest, ModificationStatusMarksAndUnmarksTheButton) {
    QWidget parent;
    QFont parentFont = parent.font();
    parentFont.setPointSize(13);
    parent.setFont(parentFont);
    auto* button = new QPushButton("Engine", &parent);
    const QColor plainText = button->palette().color(QPalette::ButtonText);
    ASSERT_NE(plainText, QColor(Qt::red));

    // Marking makes the caption bold and red and sets the shared ImgModified image, the same
    // pixmap by cache key.
    FUI.SetModificationStatus(button, true, true);
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->icon().cacheKey(), FUI.ImLShared().at(ImgModified).cacheKey());

    // Unmarking restores the parent's font size of 13 and the palette's text colour, and clears
    // the icon.
    FUI.SetModificationStatus(button, false, true);
    EXPECT_FALSE(button->font().bold());
    EXPECT_EQ(button->font().pointSize(), 13);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), plainText);
    EXPECT_TRUE(button->icon().isNull());

    // Without the image only the caption changes.
    FUI.SetModificationStatus(button, true, false);
    EXPECT_TRUE(button->font().bold());
    EXPECT_TRUE(button->icon().isNull());
}

TEST_F(CommonUITest, SafeSetCheckedRunsNoHandler) {
    QCheckBox box;
    int handled = 0;
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++handled; });
    // The check state changes without the toggled handler running.
    TCommonUI::SafeSetChecked(&box, true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(handled, 0);
}

TEST_F(CommonUITest, CenteringHelpers) {
    QWidget parent;
    parent.resize(300, 200);
    auto* control = new QWidget(&parent);
    control->setGeometry(0, 0, 50, 20);
    // Centred at ((300 - 50) / 2, (200 - 20) / 2) = (125, 90), with the size kept.
    TCommonUI::CenterControlInParent(control, false);
    EXPECT_EQ(control->geometry(), QRect(125, 90, 50, 20));
    // With true the control becomes a 200 by 200 square, as tall as the parent, centred across at
    // (300 - 200) / 2 = 50.
    TCommonUI::CenterControlInParent(control, true);
    EXPECT_EQ(control->geometry(), QRect(50, 0, 200, 200));

    auto* b1 = new QWidget(&parent);
    auto* b2 = new QWidget(&parent);
    b1->setGeometry(10, 150, 60, 25);
    b2->setGeometry(80, 160, 40, 25);  // span 10..120
    // The two are moved as one group. Their span 10..120 is 110 wide, so it starts at (300 - 110)
    // / 2 = 95, which shifts both by 85; their tops stay.
    TCommonUI::CenterControlsHorizInParent(&parent, {b1, b2});
    EXPECT_EQ(b1->geometry(), QRect(95, 150, 60, 25));
    EXPECT_EQ(b2->geometry(), QRect(165, 160, 40, 25));
}

// ---------------------------------------------------------------- tab switches

namespace {
struct TTabs {
    QTabWidget Tabs;
    QWidget* Pages[4];
    int Changes = 0;
    std::vector<int> Asked;
    TTabs() {
        for (int i = 0; i < 4; ++i) Tabs.addTab(Pages[i] = new QWidget, QString("Page %1").arg(i));
        Tabs.resize(400, 300);
        Tabs.show();
        // Counts currentChanged so a case can tell an announced switch from a silent one.
        QObject::connect(&Tabs, &QTabWidget::currentChanged, [this] { ++Changes; });
        // Page 2 refuses to be entered (e.g. its data is still being read).
        TTabChanging::Install(&Tabs, [this](int index, bool& allow) {
            Asked.push_back(index);
            allow = index != 2;
        });
    }
    // Sends a press and a release at the tab's centre, as a mouse click would reach the bar.
    void Click(int index) {
        QTabBar* bar = Tabs.tabBar();
        const QPoint at = bar->tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
    }
    void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Only a key press is sent, with no release.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
    }
};
} // namespace

TEST_F(CommonUITest, SafeSwitchTabHonoursTheVeto) {
    TTabs t;
    struct Case { int index; bool notify; bool result; int current; int changes; };
    // The cases run in order on one widget, so each starts from the tab the previous case left
    // current.
    const Case cases[] = {
        {2, true, false, 0, 0},  // refused
        {1, true, true, 1, 1},   // announced
        {3, false, true, 3, 0},  // silent
        {2, false, false, 3, 0}, // refused, also silently
        {7, true, false, 3, 0},  // no such tab
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        t.Changes = 0;
        EXPECT_EQ(TCommonUI::SafeSwitchTab(&t.Tabs, c.index, c.notify), c.result);
        EXPECT_EQ(t.Tabs.currentIndex(), c.current);
        EXPECT_EQ(t.Tabs.currentWidget(), t.Pages[c.current]);  // the page really shows
        EXPECT_EQ(t.Changes, c.changes);
    }
    // The hook was asked for each valid index, even for silent switches, but not for 7, which is
    // beyond the tabs.
    EXPECT_EQ(t.Asked, (std::vector<int>{2, 1, 3, 2}));
}

TEST_F(CommonUITest, ClicksAndKeysAskTheSameHook) {
    TTabs t;
    // A click on page 2 is vetoed by the hook, so page 0 stays current.
    t.Click(2);
    EXPECT_EQ(t.Tabs.currentIndex(), 0);
    t.Click(1);
    EXPECT_EQ(t.Tabs.currentIndex(), 1);
    EXPECT_EQ(t.Changes, 1);
    t.Key(t.Tabs.tabBar(), Qt::Key_Right);  // would enter page 2
    EXPECT_EQ(t.Tabs.currentIndex(), 1);
    // Ctrl+Tab on the widget would also move from 1 to 2 and is vetoed in the same way.
    t.Key(&t.Tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(t.Tabs.currentIndex(), 1);
    t.Key(t.Tabs.tabBar(), Qt::Key_Left);
    EXPECT_EQ(t.Tabs.currentIndex(), 0);
    // Each route asked the hook with its target: the clicks for 2 and 1, Right and Ctrl+Tab for 2,
    // and Left for 0.
    EXPECT_EQ(t.Asked, (std::vector<int>{2, 1, 2, 2, 0}));
}

TEST_F(CommonUITest, SafeSwitchActivePageSkipsHiddenPages) {
    TTabs t;
    t.Tabs.setTabVisible(3, false);
    // A hidden page is refused before the hook is asked.
    EXPECT_FALSE(TCommonUI::SafeSwitchActivePage(&t.Tabs, t.Pages[3], true));
    EXPECT_TRUE(t.Asked.empty());
    // Page 2 is vetoed; page 1 switches and is announced once.
    EXPECT_FALSE(TCommonUI::SafeSwitchActivePage(&t.Tabs, t.Pages[2], true));
    EXPECT_TRUE(TCommonUI::SafeSwitchActivePage(&t.Tabs, t.Pages[1], true));
    EXPECT_EQ(t.Tabs.currentWidget(), t.Pages[1]);
    EXPECT_EQ(t.Changes, 1);
}

TEST_F(CommonUITest, SafeSwitchTabOnABareTabBar) {
    QTabBar bar;
    for (int i = 0; i < 3; ++i) bar.addTab(QString::number(i));
    int changes = 0;
    QObject::connect(&bar, &QTabBar::currentChanged, [&] { ++changes; });
    // Without an installed hook the switch is allowed, and the silent switch emits nothing.
    EXPECT_TRUE(TCommonUI::SafeSwitchTab(&bar, 1, false));
    EXPECT_EQ(changes, 0);
    TTabChanging::Install(&bar, [](int, bool& allow) { allow = false; });
    EXPECT_FALSE(TCommonUI::SafeSwitchTab(&bar, 2, true));
    EXPECT_EQ(bar.currentIndex(), 1);
    TTabChanging::Install(&bar, [](int, bool& allow) { allow = true; });  // replaces the hook
    EXPECT_TRUE(TCommonUI::SafeSwitchTab(&bar, 2, true));
    // Only the last switch was announced.
    EXPECT_EQ(changes, 1);
}
