#pragma once
// A small busy indicator: an arc that turns while the widget shows. It says "something is under
// way" without a measure of how far; the turning stops whenever the widget is hidden, so a hidden
// indicator costs nothing.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace w5 {

class TCircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit TCircularProgress(QWidget* Parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }
    void SetColor(const QColor& Value);
    bool Turning() const { return FTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    QTimer FTimer;
    int FAngle = 0;
    QColor FColor = QColor(0x30, 0x60, 0xC0);
};

} // namespace w5
