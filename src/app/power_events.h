#pragma once
// The computer going to sleep, from the login manager's PrepareForSleep signal on the system
// D-Bus. Where there is no system bus (a container, a test) nothing is ever reported.

#include <QObject>

namespace w5 {

class TPowerEvents : public QObject {
    Q_OBJECT
public:
    explicit TPowerEvents(QObject* Parent = nullptr);
    bool Listening() const { return FListening; }

signals:
    void Suspending();

private slots:
    void PrepareForSleep(bool Start);

private:
    bool FListening = false;
};

} // namespace w5
