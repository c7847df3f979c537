/*
 * Builds firmware versions from identity bytes or from shown text, leaving unknown any part it
 * cannot read. It compares two versions part by part and skips any part that either side lacks.
 */
#include "framework/firmware_version.h"

#include <QRegularExpression>

namespace w5 {

TFirmwareVersion TFirmwareVersion::FromBytes(int MainVersion, int Release, int Revision) {
    TFirmwareVersion v;
    v.Major = (MainVersion >> 4) & 0x0F;
    v.Minor = MainVersion & 0x0F;
    // Only codes 1 to 127 become a letter, upper-cased, so 'e' gives E; 0 leaves none.
    if (Release > 0 && Release < 128) v.Release = char(QChar::fromLatin1(char(Release)).toUpper().toLatin1());
    v.Revision = Revision;
    return v;
}

TFirmwareVersion TFirmwareVersion::Parse(const QString& Text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(\d+)\.(\d+))?\s*([A-Za-z])?(?:\s*[rR]\s*(\d+))?\s*$)"));
    TFirmwareVersion v;
    const QRegularExpressionMatch m = pattern.match(Text);
    // A text the pattern rejects, such as a bare 2, gives an all-unknown version.
    if (!m.hasMatch()) return v;
    if (m.capturedLength(1)) {
        v.Major = m.captured(1).toInt();
        v.Minor = m.captured(2).toInt();
    }
    if (m.capturedLength(3)) v.Release = char(m.captured(3).toUpper().at(0).toLatin1());
    if (m.capturedLength(4)) v.Revision = m.captured(4).toInt();
    return v;
}

int CompareFirmwareVersions(const TFirmwareVersion& A, const TFirmwareVersion& B) {
    // An unknown side makes a part equal, so E against 2.1E r9 compares equal.
    const auto part = [](int a, int b) { return a < 0 || b < 0 || a == b ? 0 : (a < b ? -1 : 1); };
    if (const int c = part(A.Major, B.Major)) return c;
    if (const int c = part(A.Minor, B.Minor)) return c;
    if (const int c = part(A.Release ? A.Release : -1, B.Release ? B.Release : -1)) return c;
    return part(A.Revision, B.Revision);
}

} // namespace w5
