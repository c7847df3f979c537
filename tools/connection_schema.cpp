// Build tool: draws the connection schema the Schemas command opens, one A4 page as PDF.
// Usage: w5-schema ecu|adapter <output.pdf>
//   ecu      the gas ECU with the OBD adapter beside it (_<language>_schema.pdf)
//   adapter  the OBD adapter on its own, without a gas ECU (_<language>_schemaAdapter.pdf)
//
// The page shows what the installer plugs where: the PC, the interface cable, the serial line
// the gas ECU and the OBD adapter share, the adapter's internal link to the ECU and its wires to
// the car's diagnostic socket, then the steps and the line settings the program uses.

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cstdio>
#include <cstring>

namespace {

// Drawing units are tenths of a millimetre on an A4 landscape page.
constexpr double PageWidth = 2970, PageHeight = 2100, Margin = 150;

struct TBox {
    QRectF Rect;
    const char* Title;
    const char* Text;
    QColor Fill;
};

// A wire through `Points`, its label centred on `LabelAt` (above a horizontal stretch, beside a
// vertical one).
struct TWire {
    QList<QPointF> Points;
    const char* Label;
    QPointF LabelAt;
    bool Dashed = false;
};

struct TSchema {
    const char* Title;
    const char* Subtitle;
    QList<TBox> Boxes;
    QList<TWire> Wires;
    QStringList Steps;
    const char* Notes;
    double StepsTop = 1380; // below the lowest box on the left
};

const QColor Ink(0x20, 0x20, 0x20);
const QColor Pc(0xe3, 0xec, 0xf7), Cable(0xfd, 0xf1, 0xd8), Ecu(0xdf, 0xf1, 0xe0), Adapter(0xf3, 0xe3, 0xf3),
    Car(0xee, 0xee, 0xee);

QFont Font(double Height, bool Bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(Height));
    f.setBold(Bold);
    return f;
}

// The boxes every schema starts with, left to right: the PC and the interface cable.
const TBox PcBox{{Margin, 600, 410, 330}, "PC (laptop)", "W5 Workshop\nUSB port", Pc};
const TBox CableBox{{700, 600, 500, 330},
                    "Interface cable",
                    "USB serial adapter:\n/dev/ttyUSB0 or\n/dev/ttyACM0 (COMn)",
                    Cable};
const TWire UsbWire{{{Margin + 410, 765}, {700, 765}}, "USB", {630, 765}};

const QStringList FirstStep{
    "Plug the interface cable into the laptop's USB port. It appears as a serial port (/dev/ttyUSB0 or "
    "/dev/ttyACM0); w5-cli ports lists it with the COM number the program gives it."};
const char* const LineNotes = "Serial line: 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control.\n"
                              "Your user must be a member of the dialout group to open the port.";

TSchema EcuSchema() {
    const double bus = 1330, device = 1450, deviceWidth = 550, car = 2400,
                 carWidth = PageWidth - Margin - car;
    const double ecuMiddle = 585, adapterMiddle = 1140, down = device + deviceWidth / 2;
    TSchema s{"Connection schema", "W5 gas ECU with the OBD adapter", {}, {}, {}, LineNotes};
    s.Boxes = {
        PcBox,
        CableBox,
        {{device, 420, deviceWidth, 330},
         "W5 gas ECU",
         "LPG/CNG injection controller;\nthe cable goes to its\ndiagnostic connector",
         Ecu},
        {{device, 960, deviceWidth, 360},
         "OBD adapter",
         "where the car has one;\nhosts the OBD and IN/OUT\nfunctions",
         Adapter},
        {{car, 960, carWidth, 360}, "Car", "diagnostic socket\n(OBD)", Car},
        {{car, 1480, carWidth, 330}, "Car wiring", "lambda probes,\nlambda inputs of\nthe car's ECU", Car},
    };
    s.Wires = {
        UsbWire,
        {{{1200, 765}, {bus, 765}}, "", {}},
        {{{bus, ecuMiddle}, {bus, adapterMiddle}}, "serial line", {bus, 1000}},
        {{{bus, ecuMiddle}, {device, ecuMiddle}}, "", {}},
        {{{bus, adapterMiddle}, {device, adapterMiddle}}, "", {}},
        {{{down, 750}, {down, 960}}, "internal link", {down + 150, 855}, true},
        {{{device + deviceWidth, adapterMiddle}, {car, adapterMiddle}}, "K-line, L-line,\nCAN", {2200, 1070}},
        {{{down, 1320}, {down, 1645}, {car, 1645}},
         "IN/OUT wires:\nanalog inputs 1-4,\nanalog outputs 1-2\n(lambda emulation),\n12 V output",
         {1480, 1560}},
    };
    s.Steps = FirstStep;
    s.Steps
        << "Plug its other end into the diagnostic connector of the gas installation. The OBD adapter, where "
           "the car has one, is on the same serial line."
        << "Switch the ignition on: the gas ECU answers only when it has power."
        << "Start W5 Workshop: it searches every serial port for the gas ECU, the port that worked last time "
           "first.";
    return s;
}

TSchema AdapterSchema() {
    const double device = 1450, deviceWidth = 550, car = 2400, carWidth = PageWidth - Margin - car;
    TSchema s{"Connection schema", "OBD adapter without a gas ECU", {}, {}, {}, LineNotes};
    s.Boxes = {
        PcBox,
        CableBox,
        {{device, 600, deviceWidth, 330},
         "OBD adapter",
         "alone on the serial line:\nthe program talks to\nthe adapter",
         Adapter},
        {{car, 600, carWidth, 330}, "Car", "diagnostic socket\n(OBD)", Car},
    };
    s.Wires = {
        UsbWire,
        {{{1200, 765}, {device, 765}}, "serial line", {1325, 705}},
        {{{device + deviceWidth, 765}, {car, 765}}, "K-line, L-line,\nCAN", {2200, 690}},
    };
    s.StepsTop = 1150;
    s.Steps = FirstStep;
    s.Steps << "Plug its other end into the OBD adapter; no gas ECU is on the line."
            << "Connect the OBD adapter to the car's diagnostic socket and switch the ignition on."
            << "Start W5 Workshop: it searches every serial port for the adapter.";
    return s;
}

void DrawBox(QPainter& P, const TBox& B) {
    P.setPen(QPen(Ink, 6));
    P.setBrush(B.Fill);
    P.drawRoundedRect(B.Rect, 30, 30);
    const QRectF inner = B.Rect.adjusted(30, 25, -30, -25);
    P.setFont(Font(48, true));
    const QRectF title =
        P.boundingRect(inner, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(B.Title));
    P.drawText(inner, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(B.Title));
    P.setFont(Font(36));
    P.drawText(inner.adjusted(0, title.height() + 20, 0, 0),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(B.Text));
}

void DrawWire(QPainter& P, const TWire& W) {
    QPen pen(Ink, 12);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (W.Dashed) pen.setStyle(Qt::DashLine);
    P.setPen(pen);
    P.setBrush(Qt::NoBrush);
    QPainterPath path(W.Points.front());
    for (qsizetype k = 1; k < W.Points.size(); ++k)
        path.lineTo(W.Points[k]);
    P.drawPath(path);
}

// On a white patch, so that the wire under it does not run through the words.
void DrawLabel(QPainter& P, const TWire& W) {
    if (!*W.Label) return;
    P.setPen(Ink);
    P.setFont(Font(34));
    const QString label = QString::fromUtf8(W.Label);
    const QRectF around(W.LabelAt.x() - 400, W.LabelAt.y() - 200, 800, 400);
    const QRectF r = P.boundingRect(around, Qt::AlignCenter, label).adjusted(-12, -6, 12, 6);
    P.fillRect(r, Qt::white);
    P.drawText(r, Qt::AlignCenter, label);
}

void Draw(QPainter& P, const TSchema& S) {
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Ink);
    P.setFont(Font(80, true));
    P.drawText(QRectF(Margin, Margin, PageWidth - 2 * Margin, 100), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(S.Title));
    P.setFont(Font(50));
    P.drawText(QRectF(Margin, Margin + 110, PageWidth - 2 * Margin, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(S.Subtitle));
    P.setPen(QPen(Ink, 4));
    P.drawLine(QPointF(Margin, Margin + 210), QPointF(PageWidth - Margin, Margin + 210));

    for (const TWire& w : S.Wires)
        DrawWire(P, w);
    for (const TBox& b : S.Boxes)
        DrawBox(P, b);
    for (const TWire& w : S.Wires)
        DrawLabel(P, w);

    const double top = S.StepsTop, width = 1150;
    P.setPen(Ink);
    P.setFont(Font(42, true));
    P.drawText(QRectF(Margin, top, width, 60), Qt::AlignLeft, QStringLiteral("Connecting"));
    P.setFont(Font(34));
    double y = top + 80;
    for (qsizetype k = 0; k < S.Steps.size(); ++k) {
        const QRectF number(Margin, y, 60, 200), text(Margin + 60, y, width - 60, 400);
        P.drawText(number, Qt::AlignLeft | Qt::AlignTop, QString::number(k + 1) + QLatin1Char('.'));
        const QRectF used = P.boundingRect(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, S.Steps[k]);
        P.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, S.Steps[k]);
        y += used.height() + 18;
    }
    P.drawText(QRectF(Margin, y + 20, width, 200), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromUtf8(S.Notes));
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 || (std::strcmp(argv[1], "ecu") != 0 && std::strcmp(argv[1], "adapter") != 0)) {
        std::fprintf(stderr, "usage: %s ecu|adapter <output.pdf>\n", argv[0]);
        return 2;
    }
    // Fonts need a GUI application; the build has no display to give it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const TSchema schema = std::strcmp(argv[1], "ecu") == 0 ? EcuSchema() : AdapterSchema();

    QPdfWriter pdf(QFile::decodeName(argv[2]));
    pdf.setTitle(QString::fromUtf8(schema.Title) + QStringLiteral(": ") + QString::fromUtf8(schema.Subtitle));
    pdf.setCreator(QStringLiteral("W5 Workshop"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(254); // one device pixel per drawing unit
    QPainter painter;
    if (!painter.begin(&pdf)) {
        std::fprintf(stderr, "w5-schema: cannot write %s\n", argv[2]);
        return 1;
    }
    Draw(painter, schema);
    return painter.end() ? 0 : 1;
}
