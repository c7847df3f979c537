// A value in a cell of fixed size is drawn whole: a text too wide for the label's font is drawn in
// a smaller one that fits, a text that fits keeps the label's font.

#include "ui/test_app.h"
#include "ui/widgets/fit_label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

using namespace w5;
using w5::test::App;

namespace {

struct TFitCase {
    const char* Text;
    int Width;
    bool Smaller; // drawn in a smaller font than the label's
};

TEST(FitLabel, ATextTooWideIsDrawnSmallerAndWhole) {
    App();
    for (const TFitCase& c : {TFitCase{"0.52", 60, false}, TFitCase{"-128.00", 60, true}, TFitCase{"-----", 60, false},
                              TFitCase{"-32768.000", 50, true}}) {
        SCOPED_TRACE(c.Text);
        TFitLabel label(QString::fromLatin1(c.Text));
        QFont f(QStringLiteral("Verdana"));
        f.setPointSize(11);
        f.setBold(true);
        label.setFont(f);
        label.setAlignment(Qt::AlignCenter);
        label.setFixedSize(c.Width, 18);
        const QFont fitted = label.FittedFont();
        EXPECT_EQ(fitted.pointSizeF() < f.pointSizeF(), c.Smaller) << fitted.pointSizeF();
        EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(label.text()), label.contentsRect().width());
        EXPECT_FALSE(label.grab().isNull()); // drawn through the fitted font without trouble
    }
}

} // namespace
