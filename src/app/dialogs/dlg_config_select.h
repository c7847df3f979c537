#pragma once
// "Select settings": a question with up to two option buttons, each showing the caption part of
// an option ("LPG|&LPG" shows "&LPG"). Only a button closes it; any other way out is refused
// with a beep.

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;

namespace w5 {

class TDlgConfigSelect : public QDialog {
    Q_OBJECT
public:
    static constexpr int OptionButtonCount = 2;
    explicit TDlgConfigSelect(QWidget* Owner = nullptr);

    QStringList Options;
    int SelectedOption() const { return FSelectedOption; }
    QLabel* LblText() const { return FLblText; }
    QPushButton* OptionButton(int Index) const { return FButtons[Index]; }
    // Fills the buttons from Options; raises when there is none. Runs when the dialog shows.
    void PrepareOptions();
    std::function<void()> OnBeep;

    // Esc and the window's close button: refused with a beep.
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    QLabel* FLblText;
    QPushButton* FButtons[OptionButtonCount];
    int FSelectedOption = -1;
    bool FChosen = false;
};

} // namespace w5
