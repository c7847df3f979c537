// Build tool: scrambles a plain-text language file into the .lng form the program reads.
// Usage: w5-lngcrypt <input> <output>

#include "services/crypt_stream.h"
#include "services/ini_file.h"

#include <QFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <input> <output>\n", argv[0]);
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "w5-lngcrypt: cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray data = in.readAll();
    w5::CryptBytes(data);
    QString error;
    if (!w5::WriteFileAtomically(QFile::decodeName(argv[2]), data, &error)) {
        std::fprintf(stderr, "w5-lngcrypt: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
