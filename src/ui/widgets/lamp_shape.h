#pragma once
// A round lamp drawn in one colour, the shape the driver's switch shows for its gas-level and
// state lamps. A press on it emits `clicked` (a form may let the user pick the lamp's meaning by
// clicking it).

#include <QColor>
#include <QWidget>

namespace w5 {

class TLampShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit TLampShape(const QColor& Color, QWidget* Parent = nullptr);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& Value);
    QSize sizeHint() const override { return {18, 18}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QColor FColor;
};

} // namespace w5
