/*
 * Scrambles and unscrambles language-file bytes with an XOR that depends only on each byte's
 * position inside its block, so the same function serves both directions. The line reader, the
 * in-memory stream variant and the batch writer all pass through CryptBytes, and the batch writer
 * saves through WriteFileAtomically.
 */
#include "services/crypt_stream.h"

#include "services/ini_file.h"

#include <QFile>
#include <QFileInfo>

namespace w5 {

namespace {
constexpr int BlockSize = 1024;
constexpr unsigned char ByteMask = 0xA7;
constexpr int PositionModulus = 251;
} // namespace

void CryptBytes(QByteArray& data) {
    char* p = data.data();
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Positions run from 1 to 1024 and start again at index 1024. After "% 251", positions
        // 251, 502, 753 and 1004 give 0, so those bytes are XORed with the mask alone.
        const int positionInBlock = static_cast<int>(i % BlockSize) + 1;
        p[i] = static_cast<char>(static_cast<unsigned char>(p[i]) ^ ByteMask ^ (positionInBlock % PositionModulus));
    }
}

QStringList ScrambledTextLines(QByteArray data) {
    CryptBytes(data);
    QStringList lines;
    for (QString line : QString::fromUtf8(data).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

void CryptStream(QBuffer& stream) {
    CryptBytes(stream.buffer());
    stream.seek(0);
}

QStringList CryptLangFiles(const QStringList& fileNames) {
    QStringList failed;
    for (const QString& name : fileNames) {
        QFile in(name);
        // A missing file is skipped and does not appear in the returned list.
        if (!in.exists()) continue;
        if (!in.open(QIODevice::ReadOnly)) {
            failed << name;
            continue;
        }
        QByteArray data = in.readAll();
        CryptBytes(data);
        const QFileInfo info(name);
        const QString target = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".lng");
        if (!WriteFileAtomically(target, data)) failed << name;
    }
    return failed;
}

} // namespace w5
