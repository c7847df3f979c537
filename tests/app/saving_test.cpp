// Saving the installer's way: the settings from the launcher's button, a recording and its CSV
// from the recorder window's buttons. Each file dialog offers a name made of the ECU's serial
// number and the day, the file lands where the dialog pointed, and the window in front says so.
// The CSV names its columns as the recorder page does and writes the ECU's state as a word.

#include "user_path_fixture.h"

#include "app/pages/page_recorder.h"
#include "support/screenshots.h"
#include "ui/pages/recorder/recorder_view.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QToolButton>

namespace w5::test {
namespace {

class Saving : public UserPathFixture {
protected:
    // Every file dialog answers `Path` and notes the name it offered.
    void AnswerAndNote(const QString& Path) {
        Ctl->OnFileDialog = [this, Path](const TFileDialogRequest& Request) {
            Offered << Request.FileName;
            return Path;
        };
    }
    // The name the dialogs offer for a file of this ECU saved today.
    QString ExpectedName(const char* Suffix) const {
        const sim::TSimEcuIdentity id = Ecu->Identity();
        return QString::asprintf("%05d-%02d-%02d%02d_", int(id.SerialNumber), int(id.ProductName),
                                 int(id.ProductionMonth), int(id.ProductionYear)) +
               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') +
               QString::fromLatin1(Suffix);
    }
    // The status line of `Window`, when it shows one.
    static QString StatusShown(QWidget* Window) {
        auto* label = Find<QLabel>(Window, "LblStatusMessage");
        return label && label->isVisible() ? label->text() : QString();
    }
    // In the recorder window: records `Samples` with its Start and Stop buttons, then runs `Body`.
    void InRecorder(int Samples, const std::function<void(TBaseWindow*)>& Body) {
        WhilePageShows("ActRecorder", Windows[5].get(), rPageRecorder, [&] {
            TBaseWindow* w = Windows[5].get();
            ClickOn(Find<QWidget>(w, "BtnRecordStart"));
            ASSERT_TRUE(EventsUntil([&] { return Recorder.DataCount() >= Samples; }));
            ClickOn(Find<QWidget>(w, "BtnRecordStop"));
            ASSERT_FALSE(Recorder.Recording());
            Body(w);
        });
    }
    QStringList Offered;
};

TEST_F(Saving, EveryDialogOffersTheSerialAndDayAndTheWindowSaysWhereTheFileWent) {
    ConnectToEcu();
    struct TCase {
        const char* Suffix;
        const char* Button; // clicked in the window that shows
        bool InRecorder;
    };
    const TCase cases[] = {{"ddf", "AdvGwBSaveConfig", false}, {"rec", "BtnRecordSave", true}, {"csv", "BtnExportCsv", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Button);
        Offered.clear();
        const QString path = Folder.filePath(QStringLiteral("chosen.") + QString::fromLatin1(c.Suffix));
        AnswerAndNote(path);
        const QString said = QStringLiteral("Saved to ") + QDir::toNativeSeparators(path);
        if (c.InRecorder) {
            InRecorder(3, [&](TBaseWindow* w) {
                ClickOn(Find<QWidget>(w, c.Button));
                EXPECT_EQ(StatusShown(w).toStdString(), said.toStdString());
                EXPECT_TRUE(w->grab().save(ScreenshotPath(QStringLiteral("saved_%1.png").arg(c.Suffix))));
            });
        } else {
            ClickOn(Find<QWidget>(Main.get(), c.Button));
            EXPECT_EQ(StatusShown(Main.get()).toStdString(), said.toStdString());
            EXPECT_TRUE(Main->grab().save(ScreenshotPath(QStringLiteral("saved_%1.png").arg(c.Suffix))));
        }
        EXPECT_EQ(Offered.join(QLatin1Char('|')).toStdString(), ExpectedName(c.Suffix).toStdString());
        EXPECT_TRUE(QFileInfo(path).size() > 0);
    }
}

// The columns carry the captions and units of the recorder's slots, never a variable's name, and
// the ECU's state is the word the readings show.
TEST_F(Saving, TheCsvNamesColumnsAsThePageAndWritesStatesAsWords) {
    ConnectToEcu();
    const QString path = Folder.filePath(QStringLiteral("drive.csv"));
    AnswerAndNote(path);
    QStringList slotCaptions;
    InRecorder(5, [&](TBaseWindow* w) {
        for (int s = 0; s < RECORDER_VIEW_PANELS; ++s)
            slotCaptions << rPageRecorder->View()->Slot(s).BDesc->text().simplified();
        ClickOn(Find<QWidget>(w, "BtnExportCsv"));
    });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 6);
    const QStringList header = lines[0].split(QLatin1Char(','));
    for (const QString& caption : slotCaptions) EXPECT_TRUE(header.contains(caption)) << caption.toStdString();
    for (const QString& h : header) {
        EXPECT_FALSE(h.startsWith(QStringLiteral("Real"))) << h.toStdString();
        EXPECT_EQ(h.toStdString(), h.simplified().toStdString());
    }
    const int state = int(header.indexOf(QStringLiteral("ECU state")));
    ASSERT_GE(state, 0) << lines[0].toStdString();
    const QStringList words{"OFF", "IGNITION", "MALFUNCTION", "PETROL", "WAIT", "GAS"};
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(words.contains(lines[i].split(QLatin1Char(',')).value(state))) << lines[i].toStdString();
}

} // namespace
} // namespace w5::test
