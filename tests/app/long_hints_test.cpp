// "Long descriptions of options", switched the way the installer switches it (Help >
// Documentation in the menu bar): every setting of the configuration pages then shows its long
// description as the hint of its control and of its caption, and shows it no longer once off.

#include "user_path_fixture.h"

#include "support/screenshots.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace w5::test {
namespace {

struct TLongHintPage {
    const char* Button;
    const char* Page;
    int Settings;  // read-write controls with a description, at least
    int Captioned; // captions beside them that show it too, at least (a check box is its own caption)
};

class LongHints : public UserPathFixture, public ::testing::WithParamInterface<TLongHintPage> {
protected:
    void ClickLongDescriptions() {
        ClickDocumentationItem("ActShowExtraHints");
        QMenu* help = Main->findChild<QMenu*>(QStringLiteral("MnuHelp"));
        EventsUntil([&] { return !help->isVisible(); }, 3000);
    }

    struct TSetting {
        QWidget* Control;
        TVariable* Variable;
    };
    // The controls of the page the user edits: bound read-write, on the page's panel.
    std::vector<TSetting> Settings(QWidget* Panel) {
        std::vector<TSetting> out;
        TGlobalUIState* ui = Logic.UIState();
        for (int i = 0; i < ui->VariableCount(); ++i) {
            TVariable* v = ui->Variable(i);
            TVariableBindInfo* info = Logic.Bindings().BindInfo(v);
            if (!info) continue;
            for (int b = 0; b < info->BindingCount(); ++b) {
                TBinding* binding = info->Binding(b);
                if (binding->Control() && binding->Options().Contains(boReadWrite) &&
                    Panel->isAncestorOf(binding->Control()))
                    out.push_back({binding->Control(), v});
            }
        }
        return out;
    }
    static std::vector<QLabel*> CaptionsOf(QWidget* Control) {
        std::vector<QLabel*> out;
        for (QLabel* l : Control->window()->findChildren<QLabel*>())
            if (l->buddy() == Control) out.push_back(l);
        return out;
    }
};

TEST_P(LongHints, EverySettingShowsItsLongDescriptionWhileTheOptionIsOn) {
    const TLongHintPage& c = GetParam();
    ConnectToEcu();
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        if (Ctl->Action(QStringLiteral("ActShowExtraHints"))->isChecked() != on) ClickLongDescriptions();
        ASSERT_EQ(Ctl->Action(QStringLiteral("ActShowExtraHints"))->isChecked(), on);
        ASSERT_EQ(Config.ShowExtraHints(), on);
        InWindow("AdvGwBConfiguration", c.Button, [&](TBaseWindow* Window) {
            TBasePage* page = Logic.ActivePage();
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(page->PageName(), QString::fromLatin1(c.Page));
            const std::vector<TSetting> settings = Settings(page->PnlPage());
            EXPECT_GE(int(settings.size()), c.Settings);
            int captioned = 0;
            for (const TSetting& s : settings) {
                const QString name = s.Control->objectName();
                const QString extra = s.Variable->VarExtra();
                EXPECT_GT(extra.size(), 40) << "no description: " << name.toStdString() << " " << s.Variable->Name().toStdString();
                // A control the ECU's release does not support says so instead.
                if (!s.Control->isEnabled()) continue;
                EXPECT_EQ(s.Control->toolTip() == extra, on) << name.toStdString();
                for (QLabel* caption : CaptionsOf(s.Control)) {
                    EXPECT_EQ(caption->toolTip() == extra, on) << caption->text().toStdString();
                    ++captioned;
                }
            }
            EXPECT_GE(captioned, c.Captioned) << "the captions show the description too";
            if (on) {
                EventsUntil([] { return false; }, 300); // the page's rows settle into their lines
                EXPECT_TRUE(Window->grab().save(ScreenshotPath(QStringLiteral("long_hints_%1.png").arg(QLatin1String(c.Page)))));
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(ConfigurationPages, LongHints,
                         ::testing::Values(TLongHintPage{"BtnConfigBasic", "PageConfigBasic", 24, 13},
                                           TLongHintPage{"BtnConfigSwitch", "PageConfigSwitch", 18, 5},
                                           TLongHintPage{"BtnConfigStrategies", "PageConfigStrategies", 28, 15}),
                         [](const auto& Info) { return std::string(Info.param.Page); });

} // namespace
} // namespace w5::test
