#pragma once
// The scrambling of the program's language files (the trouble-code texts). It keeps casual
// readers and editors out of the shipped texts; it is not encryption. Applying it twice gives
// the original bytes back.

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

namespace w5 {

// Scrambles or unscrambles `data` in place, block by block of 1024 bytes: each byte is XORed with
// a fixed mask and with its 1-based position inside its block modulo a fixed number.
void CryptBytes(QByteArray& data);

// The lines of a scrambled text file's content (UTF-8 once unscrambled, LF or CRLF line ends),
// empty lines left out: how the program reads its language files.
QStringList ScrambledTextLines(QByteArray data);
// The same over the whole of a memory stream; its position is 0 afterwards.
void CryptStream(QBuffer& stream);

// For each existing file, writes its scrambled content to the same name with the extension
// ".lng". Returns the names that could not be written.
QStringList CryptLangFiles(const QStringList& fileNames);

} // namespace w5
