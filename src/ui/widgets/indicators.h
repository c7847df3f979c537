#pragma once
// Small display widgets for live readings: a round gauge, a horizontal bar with its value written
// on it, a seven-segment display and an expander panel that collapses to its header. Each takes
// its value through a Qt property so the binding engine can reach it by name; none reads a
// variable itself.

#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace w5 {

class TElidedLabel;

// A dial from Minimum to Maximum with Divisions numbered ticks, a needle, the dial text and the
// value in the middle, printed with ValueFormat's number of digits ("0000": four, zero-padded).
class TGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(QColor InnerColor READ InnerColor WRITE SetInnerColor)
public:
    explicit TGauge(QWidget* Parent = nullptr);
    double Value() const { return FValue; }
    void SetValue(double Value);
    // No value to show: no needle, and dashes where the value is written. SetValue shows one again.
    void SetNoValue();
    bool HasValue() const { return FHasValue; }
    double Minimum() const { return FMinimum; }
    double Maximum() const { return FMaximum; }
    void SetRange(double Minimum, double Maximum);
    void SetDivisions(int Value) { FDivisions = Value; update(); }
    void SetDialText(const QString& Value) { FDialText = Value; update(); }
    void SetValueFormat(const QString& Value) { FValueFormat = Value; update(); }
    QString ValueText() const;
    QColor InnerColor() const { return FInnerColor; }
    void SetInnerColor(const QColor& Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    double FValue = 0, FMinimum = 0, FMaximum = 100;
    bool FHasValue = true;
    int FDivisions = 8;
    QString FDialText, FValueFormat = QStringLiteral("0");
    QColor FInnerColor = Qt::white;
};

// A horizontal bar filled to Position of Maximum, the value printed over it ("%.01f").
class TBarIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double Position READ Position WRITE SetPosition)
public:
    explicit TBarIndicator(QWidget* Parent = nullptr);
    double Position() const { return FPosition; }
    void SetPosition(double Value);
    // No value to show: an empty bar with dashes on it. SetPosition shows one again.
    void SetNoValue();
    bool HasValue() const { return FHasValue; }
    // Greyed: the value shown is not a live one.
    void SetDimmed(bool Value);
    double Maximum() const { return FMaximum; }
    void SetMaximum(double Value) { FMaximum = Value; update(); }
    void SetFillColor(const QColor& Value) { FFill = Value; update(); }
    QString Text() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    double FPosition = 0, FMaximum = 50;
    bool FHasValue = true, FDimmed = false;
    QColor FFill = Qt::red;
};

// Digits, a decimal point and a minus sign drawn as seven segments; other characters as blanks.
class TDigitalDisplay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit TDigitalDisplay(QWidget* Parent = nullptr);
    QString Text() const { return FText; }
    void SetText(const QString& Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& Value);
    QSize sizeHint() const override { return {90, 30}; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FText;
    QColor FColor = Qt::yellow;
};

// A panel with a caption header; a click on the header collapses it to the header or expands it
// again. Collapsible off: a single line whose header also carries a value (HeaderValue).
class TExpanderPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
public:
    TExpanderPanel(const QString& Name, const QString& Caption, bool Collapsible, QWidget* Parent = nullptr);
    QWidget* Group() const { return FGroup; }
    QVBoxLayout* Rows() const { return FRows; }
    bool Collapsible() const { return FCollapsible; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    void SetCaption(const QString& Value);
    QString Caption() const { return FCaption; }
    QWidget* Header() const { return FHeader; }
    // The header's row: a single-line panel puts its value here, beside the caption.
    QHBoxLayout* HeaderLayout() const { return FHeaderLayout; }
    void SetHeaderColor(const QColor& Value);

signals:
    void ExpandedChanged(bool Expanded);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QString FCaption;
    bool FCollapsible;
    bool FExpanded = true;
    QWidget* FHeader;
    QHBoxLayout* FHeaderLayout;
    TElidedLabel* FHeaderLabel;
    QLabel* FExpanderMark;
    QWidget* FGroup;
    QVBoxLayout* FRows;
};

} // namespace w5
