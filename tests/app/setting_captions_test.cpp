// The captions the difference report and `w5-cli diff` give the settings are the captions the
// pages show beside their controls. The table they are taken from is checked here against the
// real pages: a caption changed on a page and not in the table fails, and the test then writes
// the table as it should be (to W5_WRITE_SETTING_CAPTIONS when set) to paste in.

#include "main_window_fixture.h"

#include "files/setting_captions.h"
#include "files/settings_diff.h"
#include "ui/framework/base_page.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>

#include <iostream>

namespace w5::test {
namespace {

QString Plain(QString Text) {
    Text.remove(QLatin1Char('&'));
    Text = Text.trimmed();
    while (Text.endsWith(QLatin1Char(':'))) Text.chop(1);
    return Text.trimmed();
}

class SettingCaptions : public MainWindowFixture {
protected:
    // A page's name as its page button's hint gives it.
    QString PageCaption(QString Page) {
        Page.remove(0, 4);
        if (Page == QLatin1String("AutoSetup")) Page = QStringLiteral("ConfigAutoSetup");
        if (Page == QLatin1String("DiagnosticInjsTest")) Page = QStringLiteral("DiagnosticInjectorsTest");
        QAction* a = Ctl->Action(QStringLiteral("Act") + Page);
        return a ? a->statusTip() : Page;
    }

    SettingCaptions() { WithEngineConfiguration = true; }

    // Every setting a page binds read-write, with the caption the page shows beside it.
    std::map<QString, TSettingCaption> Harvest() {
        std::map<QString, TSettingCaption> out;
        TGlobalUIState* ui = Logic.UIState();
        for (int i = 0; i < ui->VariableCount(); ++i) {
            TVariable* v = ui->Variable(i);
            // A check box shows one bit of an option word: the bit has its own caption.
            QString key = v->Section() + QLatin1Char(':') + v->Name();
            const TVariable* stored = v;
            if (auto* bit = dynamic_cast<TBoolVariable*>(v); bit && bit->Source()) {
                stored = bit->Source();
                key = stored->Section() + QLatin1Char(':') + stored->Name() + QLatin1Char('#') + QString::number(bit->Mask());
            }
            if (!stored->Persistable() || stored->Section() == QLatin1String("Local") || stored->Section().isEmpty())
                continue;
            TVariableBindInfo* info = Logic.Bindings().BindInfo(v);
            if (!info) continue;
            for (int b = 0; b < info->BindingCount(); ++b) {
                TBinding* binding = info->Binding(b);
                QWidget* c = binding->Control();
                if (!c || !binding->Options().Contains(boReadWrite)) continue;
                // The page: the widget of the window's page stack that holds the control.
                QWidget* page = nullptr;
                for (QWidget* w = c; w && !page; w = w->parentWidget())
                    if (qobject_cast<QStackedWidget*>(w->parentWidget()) &&
                        w->parentWidget()->objectName() == QLatin1String("NtBView"))
                        page = w;
                if (!page) continue;
                QString caption;
                if (auto* box = qobject_cast<QAbstractButton*>(c)) caption = box->text();
                if (caption.isEmpty())
                    for (QLabel* l : page->findChildren<QLabel*>())
                        if (l->buddy() == c) caption = l->text();
                QString group;
                for (QWidget* w = c->parentWidget(); w && w != page; w = w->parentWidget())
                    if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty()) {
                        group = g->title();
                        break;
                    }
                // A table's members are one row of the report, named by the table.
                // Where the auto-setup page shows a setting too, the configuration page names it.
                if (out.count(key) && page->objectName() == QLatin1String("PageAutoSetup")) continue;
                if ((out.count(key) && out[key].Page != PageCaption(QStringLiteral("PageConfigAutoSetup"))) ||
                    SettingRowKey(stored->Section(), stored->Name()) !=
                                          stored->Section() + QLatin1Char(':') + stored->Name())
                    continue;
                out[key] = {PageCaption(page->objectName()), Plain(group), Plain(caption)};
            }
        }
        return out;
    }
};

TEST_F(SettingCaptions, TheTableHoldsTheCaptionsThePagesShow) {
    StartProgram(AddPort(true));
    ASSERT_TRUE(ConnectedAndShown());
    const auto shown = Harvest();
    ASSERT_GT(shown.size(), 80u); // the pages were built and bound
    QString table;
    for (const auto& [key, c] : shown) {
        table += key + QLatin1Char('\t') + c.Page + QLatin1Char('\t') + c.Group + QLatin1Char('\t') + c.Caption +
                 QLatin1Char('\n');
        const TSettingCaption* known = FindSettingCaption(key);
        if (!known) {
            ADD_FAILURE() << key.toStdString() << " is shown on a page and missing from the table";
            continue;
        }
        EXPECT_EQ(known->Page, c.Page) << key.toStdString();
        EXPECT_EQ(known->Group, c.Group) << key.toStdString();
        EXPECT_EQ(known->Caption, c.Caption) << key.toStdString();
    }
    if (const QByteArray path = qgetenv("W5_WRITE_SETTING_CAPTIONS"); !path.isEmpty() || HasFailure()) {
        QFile f(path.isEmpty() ? QStringLiteral("setting_captions.inc") : QString::fromLocal8Bit(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("R\"W5CAPTIONS(\n" + table.toUtf8() + ")W5CAPTIONS\"\n");
        std::cout << "the table as the pages show it: " << f.fileName().toStdString() << std::endl;
    }
}

} // namespace
} // namespace w5::test
