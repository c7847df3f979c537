/*
 * Checks that TResizeHelper records a form's designed layout when the form is first shown, then
 * rescales its named children on every resize. Positions and sizes scale by the width and height
 * ratios, and fonts scale by the smaller ratio. Ignored, unnamed and layout-managed controls get
 * special handling, and fixed sizes are kept if the program has set them since. The helper must be
 * built and the form shown before any resize counts. A resize that arrives during an update is
 * dropped.
 */
#include "ui/framework/resize_helper.h"

#include "test_app.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace w5;

namespace {

class Resize : public ::testing::Test {
protected:
    // Members are built in declaration order, so this member creates the QApplication before the
    // QWidget form below is constructed.
    struct TAppFirst {
        TAppFirst() { test::App(); }
    } appFirst;

    // A window designed at 200 x 100 with a button at (10, 20), 50 x 30, in a 12-pixel font.
    void SetUp() override {
        form.setObjectName("FrmTest");
        form.resize(200, 100);
        // Children are parented to the form unless a parent is given, so the form owns and deletes
        // them.
        button = Named<QPushButton>("BtnWrite", QRect(10, 20, 50, 30));
        QFont f = button->font();
        f.setPixelSize(12);
        button->setFont(f);
    }
    template <class W> W* Named(const char* name, QRect geometry, QWidget* parent = nullptr) {
        auto* w = new W(parent ? parent : &form);
        w->setObjectName(name);
        w->setGeometry(geometry);
        return w;
    }

    QWidget form;
    QPushButton* button = nullptr;
};

} // namespace

TEST_F(Resize, ScalesGeometryByWidthAndHeightAndFontsByTheSmaller) {
    TResizeHelper helper(&form);
    form.show(); // recording happens when the window is first prepared for showing
    ASSERT_EQ(helper.Target(), &form);
    // 400 / 200 gives width scale 2 and 150 / 100 gives 1.5. The button (10, 20, 50, 30) becomes
    // (20, 30, 100, 45), and its 12-pixel font becomes 12 x 1.5 = 18.
    form.resize(400, 150);
    EXPECT_DOUBLE_EQ(helper.WidthScale(), 2.0);
    EXPECT_DOUBLE_EQ(helper.HeightScale(), 1.5);
    EXPECT_EQ(button->geometry(), QRect(20, 30, 100, 45));
    EXPECT_EQ(button->font().pixelSize(), 18);

    form.resize(200, 100); // back to the designed size: back to the designed layout
    EXPECT_EQ(button->geometry(), QRect(10, 20, 50, 30));
    EXPECT_EQ(button->font().pixelSize(), 12);
}

TEST_F(Resize, FontHeightsNeverBecomeZero) {
    const std::vector<std::tuple<int, double, int>> cases = {
        {-11, 0.04, -1}, {11, 0.04, 1}, {-12, 1.5, -18}, {-5, 0.5, -2} /* -2.5: halves to even */, {-7, 0.5, -4}};
    for (auto [recorded, scale, expected] : cases)
        EXPECT_EQ(TResizeHelper::ScaledFontHeight(recorded, scale), expected) << recorded << " x " << scale;
}

TEST_F(Resize, RestrictedAlignedAndUnnamedControls) {
    auto* ignored = Named<QPushButton>("BtnIgnored", QRect(100, 10, 40, 20));
    auto* unnamed = new QLabel(&form);
    unnamed->setGeometry(10, 60, 30, 10);
    auto* panel = Named<QWidget>("PnlRow", QRect(0, 70, 200, 30));
    auto* inLayout = new QLabel("x", panel);
    inLayout->setObjectName("LblInLayout");
    auto* row = new QHBoxLayout(panel);
    row->addWidget(inLayout);

    TResizeHelper helper(&form);
    // As the expectations show, its position scales, (100, 10) to (200, 20) at 2 x 2, while its
    // size and font stay.
    helper.AddIgnoredControl(ignored, true, false);
    const int ignoredFont = QFontInfo(ignored->font()).pixelSize();
    form.show();
    form.resize(400, 200);

    EXPECT_EQ(ignored->pos(), QPoint(200, 20)) << "moved";
    EXPECT_EQ(ignored->size(), QSize(40, 20)) << "never resized";
    EXPECT_EQ(QFontInfo(ignored->font()).pixelSize(), ignoredFont) << "its font is not scaled either";
    EXPECT_EQ(unnamed->geometry(), QRect(10, 60, 30, 10)) << "unnamed controls are left alone";
    // Both scales are 2, so (0, 70, 200, 30) becomes (0, 140, 400, 60).
    EXPECT_EQ(panel->geometry(), QRect(0, 140, 400, 60));
    EXPECT_TRUE(helper.GetControlInfo(inLayout)->AutoSize()) << "the layout sizes it";
}

// A layout places its widgets but keeps their fixed sizes: those are designed pixel sizes and
// scale with the window, unless the program has fitted one to something of its own since.
TEST_F(Resize, FixedSizesInALayoutScaleUnlessTheProgramHasSetThemSince) {
    auto* row = Named<QWidget>("PnlRow", QRect(0, 60, 200, 40));
    auto* layout = new QHBoxLayout(row);
    auto* designed = Named<QWidget>("PnlDesigned", QRect(0, 0, 40, 20), row);
    designed->setFixedSize(40, 20);
    layout->addWidget(designed);
    auto* fitted = Named<QWidget>("PnlFitted", QRect(0, 0, 30, 20), row);
    fitted->setFixedWidth(30);
    layout->addWidget(fitted);

    TResizeHelper helper(&form);
    form.show();
    form.resize(400, 200);
    // The designed fixed size 40 x 20 doubles to 80 x 40, both as minimum and maximum.
    EXPECT_EQ(designed->minimumSize(), QSize(80, 40));
    EXPECT_EQ(designed->maximumSize(), QSize(80, 40));
    EXPECT_EQ(fitted->maximumWidth(), 60);
    // The width is set by the program after scaling. The next update keeps 50 instead of scaling
    // the recorded 30.
    fitted->setFixedWidth(50);
    form.resize(200, 100);
    EXPECT_EQ(designed->maximumSize(), QSize(40, 20)) << "back to its designed size";
    EXPECT_EQ(fitted->maximumWidth(), 50) << "the program's own width stays";
}

TEST_F(Resize, AResizeDuringAnUpdateIsIgnored) {
    TResizeHelper helper(&form);
    form.show();
    int nested = 0;
    helper.OnUpdateControlSize = [&](TResizeInfo& info) {
        // The counter lets the nested resize happen only once, on the first call for the button.
        if (info.Control == button && nested++ == 0) form.resize(600, 300); // arrives mid-update
    };
    form.resize(400, 200);
    EXPECT_EQ(nested, 1);
    EXPECT_DOUBLE_EQ(helper.WidthScale(), 2.0) << "the nested resize did not start a second update";
    helper.OnUpdateControlSize = nullptr;
    // The form is now 600 x 300, so the width scale is 3 and the button's designed 50 becomes 150.
    helper.UpdateTarget(); // the window's present size wins on the next update
    EXPECT_EQ(button->width(), 150);
}
